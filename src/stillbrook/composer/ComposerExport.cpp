#include "stillbrook/composer/ComposerExport.h"
#include "stillbrook/composer/RenderPace.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <variant>
#include <chrono>
#include <fstream>
#include <future>
#include <set>

#include <fmt/format.h>

#include "stillbrook/composer/ComposerError.h"
#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/platform/Files.h"

namespace stillbrook::ComposerExport {

namespace fs = std::filesystem;

bool isSafeLocale(std::string_view locale) {
    if (locale.empty() || locale.size() > 20 || locale.front() == '-') return false;
    return std::all_of(locale.begin(), locale.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

std::string playLocale(const std::string& locale) {
    static const std::map<std::string, std::string> table{
        {"ja", "ja-JP"}, {"ko", "ko-KR"}, {"zh-Hans", "zh-CN"}, {"zh-Hant", "zh-TW"}, {"it", "it-IT"},
        {"ru", "ru-RU"}, {"ar-SA", "ar"}, {"he", "iw-IL"},      {"tr", "tr-TR"},      {"pt-PT", "pt-PT"},
        {"sv", "sv-SE"}, {"da", "da-DK"}, {"fi", "fi-FI"},      {"no", "no-NO"},      {"pl", "pl-PL"},
        {"es-MX", "es-419"}, {"cs", "cs-CZ"}, {"el", "el-GR"},  {"hu", "hu-HU"},      {"id", "id"},
        {"ms", "ms"},    {"th", "th"},    {"uk", "uk"},         {"vi", "vi"},         {"ro", "ro"},
        {"sk", "sk"},    {"hr", "hr"},    {"ca", "ca"},         {"hi", "hi-IN"},      {"nl-NL", "nl-NL"},
    };
    auto it = table.find(locale);
    return it != table.end() ? it->second : locale;
}

namespace {

std::string shotNumber(std::int64_t index) { return fmt::format("{:02d}", index + 1); }

std::string pathOf(const ComposerSize& size, const std::string& locale, std::optional<std::int64_t> index) {
    if (size.single) return "Google Play/" + playLocale(locale) + "/" + size.fileTag + ".png";
    if (size.store == ComposerStore::play)
        return "Google Play/" + playLocale(locale) + "/" + size.fileTag + "/" + shotNumber(*index) + "." +
               (size.format == ComposerFormat::jpeg ? "jpg" : "png");
    return "App Store/" + locale + "/" + shotNumber(*index) + "_" + size.fileTag + ".png";
}

bool anyCode(const std::map<std::string, std::vector<ComposerIssue>>& issues, std::initializer_list<std::string_view> codes) {
    for (const auto& [path, list] : issues)
        for (const auto& issue : list)
            if (std::find(codes.begin(), codes.end(), issue.code) != codes.end()) return true;
    return false;
}

void removeQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

}  // namespace

std::vector<ExportItem> items(const ShotSet& set, const std::vector<std::string>& sizes,
                              const std::vector<std::string>& locales) {
    std::set<std::string> wanted(sizes.begin(), sizes.end());
    for (const auto& s : ComposerSizes::all())
        if (s.required) wanted.insert(s.id);
    std::vector<ExportItem> out;
    for (const auto& locale : locales) {
        if (!isSafeLocale(locale)) continue;
        for (const auto& size : ComposerSizes::all()) {
            if (!wanted.count(size.id)) continue;
            if (size.single) {
                out.push_back({locale, size.id, std::nullopt, pathOf(size, locale, std::nullopt)});
                continue;
            }
            const auto n = std::min<std::int64_t>(size.maxShots, static_cast<std::int64_t>(set.shots.size()));
            for (std::int64_t i = 0; i < n; ++i) out.push_back({locale, size.id, i, pathOf(size, locale, i)});
        }
    }
    return out;
}

fs::path folder(const fs::path& parent, std::string_view appName) {
    std::string base = ComposerJobs::shortName(appName) + " screenshots";
    std::replace(base.begin(), base.end(), '/', '-');
    // "." and ".." are no folder names of their own.
    if (base == "." || base == "..") base = "screenshots";
    fs::path candidate = parent / base;
    for (int n = 2; fs::exists(candidate); ++n) candidate = parent / (base + " " + std::to_string(n));
    return candidate;
}

std::vector<CheckLine> storeLines(const ShotSet& set, const std::vector<ExportItem>& items,
                                  const std::map<std::string, std::vector<ComposerIssue>>& issues) {
    std::vector<CheckLine> lines;
    lines.push_back({true, "No transparency (every image is flattened)"});
    const bool fewShots = set.shots.size() < 11;
    lines.push_back({fewShots, fewShots ? "At most 10 per App Store size" : "App Store takes 10 per size; shots 11+ are left out"});
    std::map<std::string, int> playPhone;
    for (const auto& item : items)
        if (item.sizeId == "play-phone") playPhone[item.locale] += 1;
    if (!playPhone.empty()) {
        const bool counts = std::all_of(playPhone.begin(), playPhone.end(), [](const auto& e) { return e.second >= 2 && e.second <= 8; });
        lines.push_back({counts, counts ? "Play: 2\u20138 phone shots" : "Play needs 2 to 8 phone shots per language"});
        const bool words = !anyCode(issues, {"play-words"});
        lines.push_back({words, words ? "Play: no \u201C#1\u201D, prices or awards" : "Play: a caption uses a word Play forbids"});
    }
    const bool fits = !anyCode(issues, {"clip", "lines", "safe", "overlap"});
    lines.push_back({fits, fits ? "Every caption fits" : "Some captions do not fit"});
    const bool reads = !anyCode(issues, {"contrast"});
    lines.push_back({reads, reads ? "Every caption reads (4.5:1 or more)" : "Some captions are hard to read"});
    const bool screens = !anyCode(issues, {"screen"});
    lines.push_back({screens, screens ? "Every shot has a screen" : "Some shots have no screen yet"});
    return lines;
}

std::vector<ComposerIssue> write(const ExportItem& item, const ShotSet& set, const ComposerContext& ctx,
                                 const fs::path& root, ComposerRenderer& renderer) {
    const auto size = ComposerSizes::byId(item.sizeId);
    if (!size) throw ComposerError("Unknown size " + item.sizeId);
    const std::int64_t index = item.shotIndex.value_or(0);
    if (index < 0 || index >= static_cast<std::int64_t>(set.shots.size())) throw ComposerError("No such shot in the set");
    // Paths come from items() for this set, but a stored locale or a file tag
    // must never lead out of the export folder.
    const fs::path relative = fs::path(item.path).lexically_normal();
    if (item.path.empty() || relative.is_absolute() || *relative.begin() == "..")
        throw ComposerError("Unsafe file name " + item.path);
    auto planned = ComposerJobs::plan(set, set.shots[static_cast<std::size_t>(index)], item.locale, *size, ctx,
                                      std::nullopt, true);
    if (!planned) throw ComposerError("No template");
    const auto out = renderer.render(planned->job);
    if (out.image.width != size->width || out.image.height != size->height)
        throw ComposerError(fmt::format("rendered {}\u00D7{}, expected {}\u00D7{}", out.image.width, out.image.height,
                                        size->width, size->height));
    const auto bytes = ComposerImageIO::encode(out.image, size->single ? ComposerFormat::png : size->format);
    if (!bytes) throw ComposerError("could not encode the image");
    const fs::path destination = root / relative;
    fs::create_directories(destination.parent_path());
    {
        std::ofstream file(destination, std::ios::binary | std::ios::trunc);
        file.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
        file.close();
        if (!file) {
            removeQuietly(destination);
            throw fs::filesystem_error("could not write the image", destination, std::make_error_code(std::errc::io_error));
        }
    }
    // A file whose header cannot be read back, or that carries transparency,
    // is no store-ready file: it fails and does not stay in the export.
    const auto info = ComposerImageIO::info(destination);
    if (!info) {
        removeQuietly(destination);
        throw ComposerError("the written image cannot be read back");
    }
    if (info->alpha) {
        removeQuietly(destination);
        throw ComposerError("the written image has transparency");
    }
    auto issues = planned->notes;
    issues.insert(issues.end(), out.issues.begin(), out.issues.end());
    return issues;
}

ExportSummary run(const ShotSet& set, const std::vector<ExportItem>& items, const ComposerContext& ctx,
                  const fs::path& into, const std::function<void(int, int)>& progress, std::stop_token stop,
                  ComposerRenderer& renderer) {
    const auto start = std::chrono::steady_clock::now();
    const fs::path partial =
        into.parent_path() / ("." + into.filename().string() + ".partial-" + platform::randomTag().substr(0, 6));
    fs::create_directories(partial);
    ExportSummary summary;
    const int total = static_cast<int>(items.size());
    int finished = 0;
    if (progress) progress(0, total);
    using Attempt = std::pair<bool, std::variant<std::vector<ComposerIssue>, std::string>>;
    auto attempt = [&](const ExportItem& item) -> Attempt {
        try {
            return {true, write(item, set, ctx, partial, renderer)};
        } catch (const std::exception& e) {
            return {false, PlainError::describe(e)};
        }
    };
    for (std::size_t i = 0; i < items.size(); i += 2) {
        if (stop.stop_requested()) {
            removeQuietly(partial);
            throw CancellationError();
        }
        auto first = std::async(std::launch::async, attempt, std::cref(items[i]));
        std::optional<std::future<Attempt>> second;
        if (i + 1 < items.size()) second = std::async(std::launch::async, attempt, std::cref(items[i + 1]));
        std::vector<std::pair<const ExportItem*, Attempt>> results;
        results.emplace_back(&items[i], first.get());
        if (second) results.emplace_back(&items[i + 1], second->get());
        for (auto& [item, result] : results) {
            if (result.first) {
                summary.written += 1;
                auto& found = std::get<0>(result.second);
                if (!found.empty()) summary.issues[item->path] = std::move(found);
            } else {
                summary.failed.push_back(item->path + ": " + std::get<1>(result.second));
            }
            if (progress) progress(++finished, total);
        }
    }
    // Never over a folder that appeared meanwhile, even an empty one.
    if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, into.c_str(), RENAME_NOREPLACE) != 0)
        throw fs::filesystem_error("could not move the export into place", partial, into,
                                   std::error_code(errno, std::generic_category()));
    summary.folder = into;
    summary.lines = storeLines(set, items, summary.issues);
    Log::info(fmt::format("composer export: {} files, {} failed, {} with notes", summary.written, summary.failed.size(),
                          summary.issues.size()));
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RenderPace::noteExport(static_cast<std::int64_t>(items.size()), summary.seconds);
    return summary;
}

ExportSummary run(const ShotSet& set, const std::vector<ExportItem>& items, const ComposerContext& ctx,
                  const fs::path& into, const std::function<void(int, int)>& progress, std::stop_token stop) {
    return run(set, items, ctx, into, progress, stop, ComposerRenderer::shared());
}

}  // namespace stillbrook::ComposerExport
