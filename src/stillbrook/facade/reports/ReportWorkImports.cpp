// The earlier file-based tool's folder: everything it kept about one app.
#include <algorithm>
#include <exception>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "stillbrook/db/AppRows.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/KeywordRows.h"
#include "stillbrook/db/ReadingRows.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/imports/FunnelImport.h"
#include "stillbrook/imports/Importers.h"
#include "stillbrook/imports/SafeFile.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

namespace {

namespace fs = std::filesystem;

// Judges a path before it is read; lets everything through without a judge.
using Admit = std::function<void(const std::string& path)>;

void judge(const Admit& admit, const fs::path& path) {
    if (admit) admit(path.string());
}

// The text of a file the import may skip: none when the reader refuses it.
// The judge sees the file by name, then as opened; its refusal ends the
// import.
std::optional<std::string> textIfReadable(const fs::path& file, const Admit& admit) {
    judge(admit, file);
    std::exception_ptr refused;
    const SafeFile::Judge opened = [&](const std::string& resolved) {
        if (!admit) return;
        try {
            admit(resolved);
        } catch (...) {
            refused = std::current_exception();
            throw;
        }
    };
    try {
        return SafeFile::readText(file.string(), SafeFile::maxBytes, opened);
    } catch (const std::exception&) {
        if (refused) std::rethrow_exception(refused);
        return std::nullopt;  // missing, not a regular file or too large: the step is skipped
    }
}

// The app's Google Play package in config-apps.json; none for any other shape.
std::optional<std::string> playPackageIn(const fs::path& file, const std::string& slug, const Admit& admit) {
    const auto text = textIfReadable(file, admit);
    if (!text) return std::nullopt;
    auto config = JSON::parseOutside(*text, JSON::outsideMaxDepth, std::size_t(SafeFile::maxBytes));
    if (!config || !config->is_object()) return std::nullopt;
    auto apps = config->find("apps");
    if (apps == config->end() || !apps->is_object()) return std::nullopt;
    auto app = apps->find(slug);
    if (app == apps->end() || !app->is_object()) return std::nullopt;
    auto package = app->find("play_package");
    if (package == app->end() || !package->is_string()) return std::nullopt;
    return package->get<std::string>();
}

// The names in a folder, sorted; an unlistable folder has none.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The lines of a file that passes SafeFile's refusals; none when it does not,
// so the step is skipped. The judge sees the file by name now and again as
// opened when its lines are read, where its refusal ends the import.
std::optional<Importers::Lines> linesIfReadable(const fs::path& file, const Admit& admit) {
    judge(admit, file);
    if (!SafeFile::readable(file.string(), SafeFile::maxBytes)) return std::nullopt;
    return Importers::linesOfFile(file.string(), SafeFile::maxBytes, admit);
}

struct FunnelFile {
    fs::path path;
    std::string day;
    FunnelReport report;
};

// Every file the import may read, found before any is read. The judge sees
// each folder before it is listed and each file before the import starts, so
// a refused one (a link into a folder it may not read) ends the import with
// nothing read from it and nothing written.
struct FolderFiles {
    fs::path appFile, config, popularity, ranks;
    std::vector<fs::path> changelogs;
    std::vector<FunnelFile> funnels;

    FolderFiles(const fs::path& folder, const std::string& slug, const Admit& admit)
        : appFile(folder / "keywords" / (slug + ".json")),
          config(folder / "config-apps.json"),
          popularity(folder / "state" / "appleads" / "popularity.jsonl"),
          ranks(folder / "state" / "ranks.jsonl") {
        for (const auto& file : {appFile, config, popularity, ranks}) judge(admit, file);
        const fs::path state = folder / "state";
        judge(admit, state);
        for (const auto& name : namesIn(state)) {
            if (!name.starts_with("changelog") || !name.ends_with(".jsonl")) continue;
            changelogs.push_back(state / name);
            judge(admit, changelogs.back());
        }
        // Analytics report files of this app: "<slug>-<yyyy-MM-dd>…standard…",
        // never the detailed ones.
        const fs::path asc = folder / "asc";
        judge(admit, asc);
        const std::string prefix = slug + "-";
        for (const auto& name : namesIn(asc)) {
            if (!name.starts_with(prefix)) continue;
            if (name.find("standard") == std::string::npos || name.find("detailed") != std::string::npos)
                continue;
            const std::string day = name.substr(prefix.size(), 10);
            if (!Clock::dayParts(day)) continue;
            auto report = FunnelReports::of(name);
            if (!report) continue;
            funnels.push_back({asc / name, day, *report});
            judge(admit, funnels.back().path);
        }
    }
};

std::optional<std::string> textOf(const SQLValue& value) {
    if (value.isNull()) return std::nullopt;
    if (auto text = value.string()) return text;
    if (auto number = value.int_()) return std::to_string(*number);
    return std::nullopt;
}

}  // namespace

ImportSummary ReportWork::importASO(const std::string& folderPath, const std::string& slug,
                                    const Admit& admit) {
    if (!SafeFile::validSlug(slug))
        throw RefusalError("The app slug may hold only a-z, 0-9, - and _ (like quoravel)");
    const fs::path folder = SafeFile::expand(folderPath);
    const FolderFiles files(folder, slug, admit);
    const Importers::Stores r = importStores();

    // Each file is judged again just before it is read, and once more as
    // opened: a link may have changed since, and may change between the two.
    judge(admit, files.appFile);
    const std::string appFile = SafeFile::readText(files.appFile.string(), SafeFile::maxBytes, admit);
    auto [appId, total] = Importers::asoKeywords(appFile, r, AppKind::mine);

    if (auto package = playPackageIn(files.config, slug, admit); package && !package->empty()) {
        auto app = appRows_.app(appId);
        if (!app || !app->playPackage) {
            appRows_.updateApp(appId, {.playPackage = *package});
            total.notes.push_back("Google Play package " + *package);
        }
    }

    if (auto lines = linesIfReadable(files.popularity, admit)) {
        std::set<std::string> terms;
        for (const auto& keyword : keywordRows_.keywords(appId, true)) terms.insert(keyword.label);
        for (auto& text : keywordRows_.termTextsForApp(appId)) terms.insert(std::move(text));
        total.merge(Importers::appleAdsPopularity(*lines, r, terms));
    }

    if (auto lines = linesIfReadable(files.ranks, admit))
        total.merge(Importers::asoRanks(*lines, r, appId, slug));

    for (const auto& file : files.changelogs) {
        if (auto lines = linesIfReadable(file, admit))
            total.merge(Importers::asoChangelog(*lines, r, appId, slug));
    }

    // A report file that cannot be read is skipped; one whose import fails
    // ends the call, its own transaction rolled back.
    std::int64_t funnelFiles = 0;
    std::int64_t funnelRows = 0;
    for (const auto& funnel : files.funnels) {
        const auto text = textIfReadable(funnel.path, admit);
        if (!text) continue;
        const FunnelImportSummary read =
            Importers::funnelInstance(*text, funnel.report, funnel.day, funnelRows_, appId);
        funnelFiles += 1;
        funnelRows += read.instruments;
        // A report row dated on no store day is a row left out, as in every
        // other file of the folder.
        total.skipped += read.offCalendar;
    }
    if (funnelFiles >= 1)
        total.notes.push_back("funnel: " + counted(funnelFiles, "report day") + ", " +
                              counted(funnelRows, "row"));

    auto lastLive = textOf(readingRows_.lastCheckTime(appId));
    auto lastDay = textOf(readingRows_.lastReadingDay(appId));
    if (auto last = lastLive ? lastLive : lastDay) appRows_.updateApp(appId, {.lastChecked = *last});

    if (auto app = appRows_.app(appId); app && app->storeId) {
        background_.startJob(
            appId, "fetch", 0, std::string("Reading the listing in every market"), std::nullopt,
            [this, app = appId](std::int64_t jobId, std::stop_token stop) -> std::optional<std::string> {
                keywords_.fetchListing(app, stop, jobId);
                return std::string("Listing read");
            });
        total.notes.push_back("listing fetch queued");
    }
    return total;
}

}  // namespace stillbrook
