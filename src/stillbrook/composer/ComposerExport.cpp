/*
 * Plans, renders and writes a set of store images into a new folder. items lists the files,
 * prepare draws and encodes one in memory, and put writes it and reads it back. run lets several
 * threads prepare items while the calling thread writes them in list order to a hidden folder,
 * which is renamed into place at the end. One mutex guards the state they share. A failed item is
 * noted and the run goes on, whereas a stop that leaves items unbegun discards the folder.
 */
#include "stillbrook/composer/ComposerExport.h"
#include "stillbrook/composer/RenderPace.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "stillbrook/composer/ComposerError.h"
#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/platform/FileError.h"
#include "stillbrook/platform/Files.h"

namespace stillbrook::ComposerExport {

namespace fs = std::filesystem;

// The locale becomes a folder name, so neither dots nor slashes may pass: "en-US" is accepted,
// "../x" is not. The comparisons are plain ASCII and do not depend on the C locale.
bool isSafeLocale(std::string_view locale) {
    if (locale.empty() || locale.size() > 20 || locale.front() == '-') return false;
    return std::all_of(locale.begin(), locale.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

std::string playLocale(const std::string& locale) {
    return Locales::playForm(locale);
}

namespace {

// Counts from 1 and pads to two digits, so index 0 gives "01" and names sort in shot order.
std::string shotNumber(std::int64_t index) {
    return fmt::format("{:02d}", index + 1);
}

// The index may be empty only for a single size; the other branches dereference it unchecked. Shot
// 0 gives "App Store/<locale>/01_<tag>.png" for the App Store, and "01" with the format's
// extension in a folder per size for Play.
std::string pathOf(const ComposerSize& size, const std::string& locale, std::optional<std::int64_t> index) {
    if (size.single) return "Google Play/" + playLocale(locale) + "/" + size.fileTag + ".png";
    if (size.store == ComposerStore::play)
        return "Google Play/" + playLocale(locale) + "/" + size.fileTag + "/" + shotNumber(*index) + "." +
               (size.format == ComposerFormat::jpeg ? "jpg" : "png");
    return "App Store/" + locale + "/" + shotNumber(*index) + "_" + size.fileTag + ".png";
}

bool anyCode(const std::map<std::string, std::vector<ComposerIssue>>& issues,
             std::initializer_list<std::string_view> codes) {
    for (const auto& [path, list] : issues)
        for (const auto& issue : list)
            if (std::find(codes.begin(), codes.end(), issue.code) != codes.end()) return true;
    return false;
}

// The error_code form does not throw on a file system error, so a failed clean-up cannot replace
// the error being reported.
void removeQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

}  // namespace

std::vector<ExportItem> items(const ShotSet& set, const std::vector<std::string>& sizes,
                              const std::vector<std::string>& locales) {
    // Required sizes are added whatever the caller asked for. Ids that match no known size drop
    // out, since the loop below walks the known sizes and not this set.
    std::set<std::string> wanted(sizes.begin(), sizes.end());
    for (const auto& s : ComposerSizes::all())
        if (s.required) wanted.insert(s.id);
    std::vector<ExportItem> out;
    for (const auto& locale : locales) {
        if (!isSafeLocale(locale)) continue;
        for (const auto& size : ComposerSizes::all()) {
            if (!wanted.count(size.id)) continue;
            // One image per language, with no shot index; prepare then draws it from the first
            // shot.
            if (size.single) {
                out.push_back({locale, size.id, std::nullopt, pathOf(size, locale, std::nullopt)});
                continue;
            }
            // Shots beyond the size's limit get no item: 12 shots with a limit of 10 give files 01
            // to 10.
            const auto n = std::min<std::int64_t>(size.maxShots, static_cast<std::int64_t>(set.shots.size()));
            for (std::int64_t i = 0; i < n; ++i) out.push_back({locale, size.id, i, pathOf(size, locale, i)});
        }
    }
    return out;
}

// Only proposes a free name: "<name> screenshots", then the same with " 2", " 3" and so on.
// Another process may still take it before the export ends, which is why run refuses to replace an
// existing folder.
fs::path folder(const fs::path& parent, std::string_view appName) {
    std::string base = ComposerJobs::shortName(appName) + " screenshots";
    std::replace(base.begin(), base.end(), '/', '-');
    // "." and ".." are no folder names of their own.
    if (base == "." || base == "..") base = "screenshots";
    fs::path candidate = parent / base;
    for (int n = 2; fs::exists(candidate); ++n) candidate = parent / (base + " " + std::to_string(n));
    return candidate;
}

// Builds the checklist from the planned items and the issues found, each line with its verdict
// first. The transparency line is fixed because put rejects any file with an alpha channel.
std::vector<CheckLine> storeLines(const ShotSet& set, const std::vector<ExportItem>& items,
                                  const std::map<std::string, std::vector<ComposerIssue>>& issues) {
    std::vector<CheckLine> lines;
    lines.push_back({true, "No transparency (every image is flattened)"});
    const bool fewShots = set.shots.size() < 11;
    lines.push_back({fewShots, fewShots ? "At most 10 per App Store size"
                                        : "App Store takes 10 per size; shots 11+ are left out"});
    // Counted per language, as every one must have its 2 to 8 shots. Without a phone item the map
    // stays empty and the Play lines are left out.
    std::map<std::string, int> playPhone;
    for (const auto& item : items)
        if (item.sizeId == "play-phone") playPhone[item.locale] += 1;
    if (!playPhone.empty()) {
        const bool counts = std::all_of(playPhone.begin(), playPhone.end(),
                                        [](const auto& e) { return e.second >= 2 && e.second <= 8; });
        lines.push_back(
            {counts, counts ? "Play: 2\u20138 phone shots" : "Play needs 2 to 8 phone shots per language"});
        const bool words = !anyCode(issues, {"play-words"});
        lines.push_back({words, words ? "Play: no \u201C#1\u201D, prices or awards"
                                      : "Play: a caption uses a word Play forbids"});
    }
    // The "fit" code is not in this list, so a caption that merely had to shrink still counts as
    // fitting.
    const bool fits = !anyCode(issues, {"clip", "lines", "safe", "overlap"});
    lines.push_back({fits, fits ? "Every caption fits" : "Some captions do not fit"});
    const bool reads = !anyCode(issues, {"contrast"});
    lines.push_back(
        {reads, reads ? "Every caption reads (4.5:1 or more)" : "Some captions are hard to read"});
    const bool screens = !anyCode(issues, {"screen"});
    lines.push_back({screens, screens ? "Every shot has a screen" : "Some shots have no screen yet"});
    return lines;
}

namespace {

// One item drawn and encoded, not yet written.
struct Prepared {
    fs::path relative;
    std::string bytes;
    std::vector<ComposerIssue> issues;
};

// The drawing half of writing an item: safe to run for several items at once.
Prepared prepare(const ExportItem& item, const ShotSet& set, const ComposerContext& ctx,
                 ComposerRenderer& renderer) {
    const auto size = ComposerSizes::byId(item.sizeId);
    if (!size) throw ComposerError("Unknown size " + item.sizeId);
    const std::int64_t index = item.shotIndex.value_or(0);
    if (index < 0 || index >= static_cast<std::int64_t>(set.shots.size()))
        throw ComposerError("No such shot in the set");
    // Paths come from items() for this set, but a stored locale or a file tag
    // must never lead out of the export folder.
    const fs::path relative = fs::path(item.path).lexically_normal();
    // After normalising, a path that climbs out starts with "..": "a/../../b" becomes "../b". The
    // empty test comes first, as an empty path has no first element to read.
    if (item.path.empty() || relative.is_absolute() || *relative.begin() == "..")
        throw ComposerError("Unsafe file name " + item.path);
    auto planned = ComposerJobs::plan(set, set.shots[static_cast<std::size_t>(index)], item.locale, *size,
                                      ctx, std::nullopt, true);
    if (!planned) throw ComposerError("No template");
    // A single size is always PNG, matching the .png name that pathOf gives it.
    const auto format = size->single ? ComposerFormat::png : size->format;
    // A PNG file can take the browser's own picture as it is, when it holds
    // the page's pixels already: then nothing is decoded or encoded again.
    planned->job.pngFile = format == ComposerFormat::png;
    auto out = renderer.render(planned->job);
    std::optional<std::string> bytes;
    // Here only the picture's header is read to confirm its size; the bytes then go to the file
    // unchanged.
    if (out.png) {
        const auto info = ComposerImageIO::infoOf(*out.png);
        if (!info || info->width != size->width || info->height != size->height)
            throw ComposerError(fmt::format("rendered {}\u00D7{}, expected {}\u00D7{}",
                                            info ? info->width : 0, info ? info->height : 0, size->width,
                                            size->height));
        bytes = std::move(out.png);
    } else {
        if (out.image.width != size->width || out.image.height != size->height)
            throw ComposerError(fmt::format("rendered {}\u00D7{}, expected {}\u00D7{}", out.image.width,
                                            out.image.height, size->width, size->height));
        bytes = ComposerImageIO::encode(out.image, format);
    }
    if (!bytes) throw ComposerError("could not encode the image");
    // The planner's notes come first, then what the renderer found on the page.
    auto issues = planned->notes;
    issues.insert(issues.end(), out.issues.begin(), out.issues.end());
    return {relative, std::move(*bytes), std::move(issues)};
}

// The writing half: the file below root, read back.
std::vector<ComposerIssue> put(Prepared prepared, const fs::path& root) {
    const fs::path destination = root / prepared.relative;
    fs::create_directories(destination.parent_path());
    // Made to be shared: readable as the user's other files are.
    platform::writeFileAtomically(destination, prepared.bytes, platform::FileMode::shared);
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
    return std::move(prepared.issues);
}

// What became of one item: its drawing (or the sentence of its failure).
using Drawn = std::variant<Prepared, std::string>;

// Runs the body and returns its result at index 0, or the sentence for a std::exception at index
// 1. The body must not return a std::string itself, as the two alternatives could not be told
// apart.
template <typename Body>
auto sentenceOf(Body&& body) -> std::variant<std::invoke_result_t<Body>, std::string> {
    try {
        return body();
    } catch (const std::exception& e) {
        return PlainError::describe(e);
    }
}

}  // namespace

// For one item alone: a failure reaches the caller as an exception, not as a sentence in a
// summary.
std::vector<ComposerIssue> write(const ExportItem& item, const ShotSet& set, const ComposerContext& ctx,
                                 const fs::path& root, ComposerRenderer& renderer) {
    return put(prepare(item, set, ctx, renderer), root);
}

ExportSummary run(const ShotSet& set, const std::vector<ExportItem>& items, const ComposerContext& ctx,
                  const fs::path& into, const std::function<void(int, int)>& progress, std::stop_token stop,
                  ComposerRenderer& renderer) {
    const auto start = std::chrono::steady_clock::now();
    // Placed beside the target so that the final rename stays within one directory. The random tag
    // keeps two exports to the same target apart.
    const fs::path partial = into.parent_path() / ("." + into.filename().string() + ".partial-" +
                                                   platform::randomTag().substr(0, 6));
    fs::create_directories(partial);
    ExportSummary summary;
    const std::size_t total = items.size();
    if (progress) progress(0, static_cast<int>(total));

    // The renderer's views draw items side by side, each taking the next item
    // in the list; this thread writes the files in the list's order as their
    // drawings come in. There are two drawers for each view, so a view starts
    // its next page while the last one's picture is still being encoded.
    // Drawing runs at most a few items ahead of writing, so only that many
    // encoded pictures wait in memory.
    const std::size_t lanes = static_cast<std::size_t>(std::max(1, renderer.views()));
    // With two views the window is 4: items 0 to 3 may start at once, and item 4 waits until item
    // 0 has been written.
    const std::size_t ahead = 2 * lanes;
    std::vector<std::optional<Drawn>> drawn(total);
    std::mutex lock;
    std::condition_variable changed;
    // next, written, stopped and the drawn slots are touched only under the lock while drawers
    // run. next is the first item not yet taken.
    std::size_t next = 0, written = 0;
    bool stopped = false;
    auto draw = [&] {
        while (true) {
            std::size_t index;
            {
                std::unique_lock guard(lock);
                changed.wait(guard, [&] { return stopped || next >= total || next < written + ahead; });
                if (stopped || next >= total) return;
                // A stop request ends the run before the next item is begun.
                if (stop.stop_requested()) {
                    stopped = true;
                    changed.notify_all();
                    return;
                }
                index = next++;
            }
            // Runs without the lock; holding it here would make the drawings take turns.
            Drawn result = sentenceOf([&] { return prepare(items[index], set, ctx, renderer); });
            std::lock_guard guard(lock);
            drawn[index] = std::move(result);
            changed.notify_all();
        }
    };
    // Declared after the state the threads refer to, so that on leaving the scope they are joined
    // before that state is destroyed.
    std::vector<std::jthread> drawers;
    auto finish = [&] {
        {
            std::lock_guard guard(lock);
            // The drawers do not watch the stop token of their jthread, so this flag is what wakes
            // those waiting for room. Without it the join below could wait forever.
            stopped = true;
        }
        changed.notify_all();
        drawers.clear();  // joins: no drawing outlives the run
    };
    auto writeInOrder = [&] {
        for (std::size_t index = 0; index < total; ++index) {
            Drawn result;
            {
                std::unique_lock guard(lock);
                // An item that was begun is always waited for, even after a stop. Only an index no
                // drawer has taken ends the wait empty-handed.
                changed.wait(guard, [&] { return drawn[index].has_value() || (stopped && index >= next); });
                if (!drawn[index]) break;  // stopped before this item was begun
                result = std::move(*drawn[index]);
                // Empties the slot, so the list does not hold on to pictures that have been handed
                // over.
                drawn[index].reset();
            }
            const auto& item = items[index];
            // A failed drawing passes its sentence straight on; a good one is written, and that
            // can still fail.
            auto outcome = result.index() == 0
                               ? sentenceOf([&] { return put(std::move(std::get<0>(result)), partial); })
                               : std::variant<std::vector<ComposerIssue>, std::string>(std::get<1>(result));
            if (outcome.index() == 0) {
                summary.written += 1;
                auto& found = std::get<0>(outcome);
                if (!found.empty()) summary.issues[item.path] = std::move(found);
            } else {
                summary.failed.push_back(item.path + ": " + std::get<1>(outcome));
            }
            {
                std::lock_guard guard(lock);
                // Raised for failed items too; otherwise the window would stop moving and the
                // drawers would wait for good.
                written = index + 1;
            }
            changed.notify_all();
            // Called on the run's own thread and outside the lock, so a slow callback does not
            // block drawers from storing results.
            if (progress) progress(static_cast<int>(index + 1), static_cast<int>(total));
        }
    };
    try {
        // Never more threads than items, and none for an empty list.
        for (std::size_t i = 0; i < std::min(2 * lanes, total); ++i) drawers.emplace_back(draw);
        writeInOrder();
    } catch (...) {
        finish();
        removeQuietly(partial);
        throw;
    }
    finish();
    // Each handled item is either written or failed, so a smaller sum means a stop left items out.
    // Failures alone do not lead here.
    if (summary.written + static_cast<std::int64_t>(summary.failed.size()) <
        static_cast<std::int64_t>(total)) {
        removeQuietly(partial);
        throw CancellationError();
    }
    // Never over a folder that appeared meanwhile, even an empty one.
    if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, into.c_str(), RENAME_NOREPLACE) != 0)
        throw FileError::cannot("move the export into place at", into,
                                std::error_code(errno, std::generic_category()));
    summary.folder = into;
    // Judged from the issues of the files that were written; a failed item has none recorded.
    summary.lines = storeLines(set, items, summary.issues);
    Log::info(fmt::format("composer export: {} files, {} failed, {} with notes", summary.written,
                          summary.failed.size(), summary.issues.size()));
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The count includes failed items, and the time covers the whole run from its first line.
    RenderPace::noteExport(static_cast<std::int64_t>(items.size()), summary.seconds);
    return summary;
}

ExportSummary run(const ShotSet& set, const std::vector<ExportItem>& items, const ComposerContext& ctx,
                  const fs::path& into, const std::function<void(int, int)>& progress, std::stop_token stop) {
    return run(set, items, ctx, into, progress, stop, ComposerRenderer::shared());
}

}  // namespace stillbrook::ComposerExport
