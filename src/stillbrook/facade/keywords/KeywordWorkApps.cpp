// Adding apps (by link, id or name) and brainstorm entries.
#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/ai/AIText.h"
#include "stillbrook/ai/Prompts.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Denylist.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/ShownText.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/Parsers.h"
#include "stillbrook/store/SearchTerm.h"
#include "stillbrook/store/StoreClient.h"

namespace stillbrook {

namespace {

constexpr std::size_t sessionNameChars = 28;

std::vector<std::string> cleanMarkets(const std::vector<std::string>& markets) {
    std::vector<std::string> out;
    for (const auto& code : markets) {
        std::string normal = Markets::normalize(code);
        if (Markets::find(normal)) out.push_back(normal);
    }
    return out;
}

// The two-letter country of an App Store link ("…apps.apple.com/jp/app/…"),
// found without regard to case and taken as written.
std::optional<std::string> linkCountry(const std::string& input) {
    std::string base = Hosts::current().appStoreWeb;
    auto scheme = base.find("://");
    std::string marker =
        TextTools::asciiLower(scheme == std::string::npos ? base : base.substr(scheme + 3)) + "/";
    auto at = TextTools::asciiLower(input).find(marker);
    if (at == std::string::npos) return std::nullopt;
    auto start = at + marker.size();
    auto end = input.find('/', start);
    std::string piece = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (piece.size() != 2) return std::nullopt;
    return piece;
}

}  // namespace

std::int64_t KeywordWork::addApp(const std::string& input, AppKind kind,
                                 const std::optional<std::vector<std::string>>& markets,
                                 const std::string& brief, std::optional<std::int64_t> folderId, bool fetch,
                                 std::stop_token stop) {
    auto cleaned = cleanMarkets(markets ? *markets : settingRows_.settingsOrDefaults().defaultMarkets);
    // A brief of blanks alone is no brief.
    if (!brief.empty() && !TextTools::hasVisible(brief))
        return addApp(input, kind, cleaned, std::string(), folderId, fetch, stop);
    std::string firstMarket = cleaned.empty() ? "us" : cleaned.front();
    auto id = Parsers::appId(input);
    if (!id) {
        // Nothing one can see names no app: the store would be searched for
        // seconds for nothing.
        ShownText::require(input, ShownText::appToAdd);
        // Turned away before the store is asked: it would answer a request
        // far past a search's length with an error that blames the network.
        if (!SearchTerm::fits(input))
            throw RefusalError(SearchTerm::tooLong(input) + " Nothing was changed.");
        auto found = store_->storeSearch(input, firstMarket, stop);
        if (found.empty()) throw RefusalError("No app found for \"" + input + "\"");
        return addApp(found.front().id, kind, cleaned, brief, folderId, fetch, stop);
    }
    if (appRows_.neverTrack().isDenied(std::nullopt, *id, std::nullopt, std::nullopt)) Denylist::refuse();
    if (auto existing = appRows_.app(*id)) {
        // Adding an app already tracked is asking for it as that kind: the
        // row takes the kind asked for, and keeps everything else.
        appRows_.updateApp(existing->id, {.kind = kind});
        return existing->id;
    }
    std::string country = linkCountry(input).value_or(firstMarket);
    auto looked = store_->lookup({*id}, country, stop);
    std::optional<LookupInfo> info;
    if (!looked.empty()) info = looked.front();
    if (info &&
        appRows_.neverTrack().isDenied(info->app.name, std::nullopt, info->app.bundleId, std::nullopt))
        Denylist::refuse();

    std::vector<std::string> stored = cleaned.empty() ? std::vector<std::string>{"us"} : cleaned;
    // The store was asked for seconds, in which another process (a second
    // window, an agent) may have added the same app: the look and the insert
    // share one write transaction, so one store app is one row, whoever adds
    // it, and the later add takes the row that is there as an add of an
    // app already tracked does.
    bool inserted = false;
    const std::int64_t appId = db_->transaction([&]() -> std::int64_t {
        if (auto existing = appRows_.app(*id)) {
            appRows_.updateApp(existing->id, {.kind = kind});
            return existing->id;
        }
        inserted = true;
        std::int64_t made;
        if (info) {
            const StoreApp& a = info->app;
            made = appRows_.insertApp(a.name, *id, kind, stored, brief, folderId, std::nullopt, a.developer,
                                      a.iconURL, a.ratingCount, a.rating, a.genre, a.bundleId);
        } else {
            made = appRows_.insertApp("App " + *id, *id, kind, stored, brief, folderId);
        }
        if (info && info->genreId) appRows_.updateApp(made, {.genreId = std::int64_t(*info->genreId)});
        return made;
    });
    if (!inserted) return appId;
    if (fetch) {
        background_.startJob(
            appId, "fetch", 0, std::string("Reading the listing"), std::nullopt,
            [this, appId](std::int64_t jobId, std::stop_token token) -> std::optional<std::string> {
                fetchListing(appId, token, jobId);
                return "Listing read";
            });
    }
    return appId;
}

std::int64_t KeywordWork::createSession(const std::string& brief,
                                        const std::optional<std::vector<std::string>>& markets,
                                        const std::optional<std::string>& name, std::stop_token stop) {
    ShownText::require(brief, ShownText::brainstormTopic);
    std::string title = name.value_or("");
    // A name given blank is no name: the entry is named as if none were given.
    if (!TextTools::hasVisible(title)) title.clear();
    if (title.empty()) {
        try {
            auto [provider, model] = setup_.aiRoute();
            auto answer =
                ai_->runJSON(Prompts::brainstormSessionName(brief), provider, model, std::nullopt, stop);
            if (answer.is_object() && answer.contains("name") && answer["name"].is_string())
                title = answer["name"].get<std::string>();
        } catch (const std::exception&) {
            // The brief's start names the entry instead.
        }
        if (!TextTools::hasVisible(title)) title = AIText::prefixCharacters(brief, sessionNameChars);
        // The topic's start may be all invisible characters, the rest not.
        if (!TextTools::hasVisible(title)) title = brief;
    }
    return appRows_.insertApp(title, std::nullopt, AppKind::brainstorm,
                              markets ? *markets : settingRows_.settingsOrDefaults().defaultMarkets, brief);
}

std::vector<std::int64_t> KeywordWork::rebuildFromListing(std::int64_t appId,
                                                          std::optional<std::int64_t> jobId,
                                                          std::stop_token stop) {
    return buildStarters(appId, jobId, stop);
}

}  // namespace stillbrook
