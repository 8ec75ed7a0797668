/*
 * Turns a list of export items into a text tree of the folders they would fill, estimates how long
 * an export takes, and gathers issues per locale and shot for the store check lines. The tree is
 * built from item paths and size ids alone; no file is read or written here. Each store's part
 * filters the items by path prefix, takes the language folders from what follows, spells out the
 * first language and shortens the rest. Nothing is kept between calls, so the results depend only
 * on the arguments and on what the issue callback returns.
 */
#include "stillbrook/composer/ExportPreview.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "stillbrook/composer/ComposerJobs.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook::ExportPreview {

namespace {

// The language folders of one store's items, first appearance kept.
std::vector<std::string> languages(const std::vector<const ExportItem*>& items, std::size_t skip) {
    std::vector<std::string> out;
    for (const ExportItem* item : items) {
        // `skip` is the length of the store prefix, so "App Store/de-DE/01.jpg" with 10 leaves
        // "de-DE/01.jpg" and gives "de-DE". The size test matters because substr throws when its
        // start lies past the end.
        std::string rest = item->path.size() > skip ? item->path.substr(skip) : std::string();
        std::string language = rest.substr(0, rest.find('/'));
        if (std::find(out.begin(), out.end(), language) == out.end()) out.push_back(language);
    }
    return out;
}

// The pointers refer into `items`, which must outlive the result and stay unchanged; item order is
// kept. Callers end `head` with a slash, so that "App Store/en/" does not also take in "App
// Store/en-US/".
std::vector<const ExportItem*> under(const std::vector<ExportItem>& items, const std::string& head) {
    std::vector<const ExportItem*> out;
    for (const auto& item : items)
        if (item.path.starts_with(head)) out.push_back(&item);
    return out;
}

// Characters, not bytes: the tree's marks are several bytes each.
std::string padded(const std::string& line, std::size_t width) {
    // Holds the byte offset at which each character starts, not the character itself, so a cut at
    // `width` can't split a multi-byte mark. The lead byte gives the length, which relies on valid
    // UTF-8.
    std::u32string wide;
    for (std::size_t i = 0; i < line.size();) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        wide.push_back(static_cast<char32_t>(i));  // position of the character
        i += n;
    }
    if (wide.size() >= width) {
        return line.substr(0, wide.size() > width ? static_cast<std::size_t>(wide[width]) : line.size());
    }
    return line + std::string(width - wide.size(), ' ');
}

// Shows the first language with its files, up to three more as one line each, then a single line
// for the remainder: six languages end in "2 more languages".
void appStore(const std::vector<ExportItem>& items, std::vector<std::string>& lines) {
    const auto store = under(items, "App Store/");
    if (store.empty()) return;
    lines.push_back("├ App Store/");
    const auto langs = languages(store, 10);
    const bool one = langs.size() == 1;
    for (std::size_t i = 0; i < langs.size(); ++i) {
        const auto files = under(items, "App Store/" + langs[i] + "/");
        const std::string branch = (i + 1 == langs.size()) ? "└" : "├";
        if (i == 0) {
            lines.push_back("│ " + std::string(one ? "└" : "├") + " " + langs[i] + "/");
            const std::string col = one ? " " : "│";
            // The first three files by name, then how many more there are;
            // when none is left over the last one listed closes the branch.
            const std::size_t listed = std::min<std::size_t>(3, files.size());
            for (std::size_t f = 0; f < listed; ++f) {
                const auto& path = files[f]->path;
                // With three files the third gets the closing branch; with five none does, because
                // the "more" line closes it.
                const bool last = f + 1 == listed && listed == files.size();
                lines.push_back("│ " + col + (last ? " └ " : " ├ ") + path.substr(path.rfind('/') + 1));
            }
            if (files.size() > listed)
                lines.push_back("│ " + col + " └ … " +
                                counted(static_cast<std::int64_t>(files.size() - listed), "more file"));
        } else if (i <= 3) {
            lines.push_back(padded("│ " + branch + " " + langs[i] + "/", 16) +
                            fmt::format("{} files", files.size()));
        } else {
            // "more languages" whatever the count, as the sheet has always read.
            lines.push_back(fmt::format("│ └ … {} more languages", langs.size() - 4));
            // That line already covers the languages left, so going on would repeat it for each of
            // them.
            break;
        }
    }
}

void googlePlay(const std::vector<ExportItem>& items, std::vector<std::string>& lines) {
    const auto store = under(items, "Google Play/");
    if (store.empty()) return;
    lines.push_back("└ Google Play/");
    const auto langs = languages(store, 12);
    const bool one = langs.size() == 1;
    const auto files = under(items, "Google Play/" + langs.front() + "/");
    lines.push_back("  " + std::string(one ? "└" : "├") + " " + langs.front() + "/");
    const std::string mark = one ? " " : "│";
    // The phone line is made from this count, not from the file names: 5 gives "01.jpg … 05.jpg".
    auto count = std::count_if(files.begin(), files.end(),
                               [](const ExportItem* i) { return i->sizeId == "play-phone"; });
    if (count > 0) lines.push_back(fmt::format("  {} ├ phone/01.jpg … {:02d}.jpg", mark, count));
    for (std::string name : {"tablet-7", "tablet-10"}) {
        const bool has = std::any_of(files.begin(), files.end(), [&](const ExportItem* i) {
            // The slashes on both sides make the name match a whole folder only.
            return i->path.find("/" + name + "/") != std::string::npos;
        });
        if (has) lines.push_back("  " + mark + " ├ " + name + "/ …");
    }
    if (std::any_of(files.begin(), files.end(),
                    [](const ExportItem* i) { return i->sizeId == "play-feature"; }))
        lines.push_back("  " + mark + " └ feature-graphic.png");
    if (langs.size() > 1)
        lines.push_back("  └ … " + counted(static_cast<std::int64_t>(langs.size() - 1), "more language"));
}

}  // namespace

std::string tree(const std::vector<ExportItem>& items, std::string_view appName) {
    std::vector<std::string> lines{ComposerJobs::shortName(appName) + " screenshots/"};
    // App Store goes first because its heading is drawn with an open branch and Google Play's with
    // the closing one.
    appStore(items, lines);
    googlePlay(items, lines);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

// Assumes four images a second, rounds halves up and never gives less than 1: 10 images give 3,
// none give 1.
std::int64_t estimate(std::int64_t images) {
    return std::max<std::int64_t>(1,
                                  static_cast<std::int64_t>(std::round(static_cast<double>(images) / 4.0)));
}

std::int64_t estimate(std::int64_t images, std::optional<double> secondsPerImage) {
    // A missing, non-finite, zero or negative rate falls back to the fixed one.
    if (!secondsPerImage || !std::isfinite(*secondsPerImage) || *secondsPerImage <= 0)
        return estimate(images);
    const double seconds = static_cast<double>(images) * *secondsPerImage;
    // Bounded: a day is far beyond any export and keeps the cast defined.
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::round(std::min(seconds, 86400.0))), 1,
                                    86400);
}

std::map<std::string, std::vector<ComposerIssue>> findings(const ShotSet& set, const ShotIssues& issues) {
    std::map<std::string, std::vector<ComposerIssue>> out;
    for (const auto& locale : set.locales)
        for (const auto& shot : set.shots) {
            // Runs once for each locale and shot pair, so its cost grows with both. Pairs without
            // issues get no entry; the others are keyed like "de-DE-7".
            auto found = issues(shot, locale);
            if (!found.empty()) out[locale + "-" + std::to_string(shot.id)] = std::move(found);
        }
    return out;
}

// Calls `issues` for the whole set before the lines are made, so it returns only after every shot
// was looked at in every locale.
std::vector<CheckLine> precheck(const ShotSet& set, const std::vector<ExportItem>& items,
                                const ShotIssues& issues) {
    return ComposerExport::storeLines(set, items, findings(set, issues));
}

}  // namespace stillbrook::ExportPreview
