// Reading an app's public store listing in each of its markets.
#include <set>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/OutsideReadError.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/store/StoreClient.h"

namespace stillbrook {

namespace {

// The first market, then the others without it.
std::vector<std::string> marketOrder(const std::vector<std::string>& markets) {
    std::string first = markets.empty() ? "us" : markets.front();
    std::vector<std::string> order{first};
    for (const auto& code : markets)
        if (code != first) order.push_back(code);
    return order;
}

// A store read that failed for any reason but a stop counts as no answer.
template <typename Read>
auto tryRead(int& answered, Read&& read) -> std::optional<decltype(read())> {
    try {
        auto result = read();
        answered += 1;
        return result;
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        // Not counted as answered: the caller says how many of the reads answered.
        return std::nullopt;
    }
}

// The facts of the app row from the first market's page and lookup.
AppChange appFacts(const std::optional<AppPageInfo>& page, const std::optional<LookupInfo>& info) {
    AppChange facts;
    // The page's fact first, else the lookup's; a field neither knows stays.
    auto pick = [](const std::optional<std::string>& fromPage,
                   const std::optional<std::string>& fromLookup) -> Clearable<std::string> {
        if (fromPage) return *fromPage;
        if (fromLookup) return *fromLookup;
        return {};
    };
    if (page)
        facts.name = page->name;
    else if (info)
        facts.name = info->app.name;
    if (page && page->subtitle) facts.subtitle = *page->subtitle;
    facts.category = pick(page ? page->category : std::nullopt, info ? info->app.genre : std::nullopt);
    facts.iconURL = pick(page ? page->iconURL : std::nullopt, info ? info->app.iconURL : std::nullopt);
    facts.developer = pick(page ? page->developer : std::nullopt, info ? info->app.developer : std::nullopt);
    if (info && info->app.rating) facts.rating = *info->app.rating;
    if (info && info->genreId) facts.genreId = std::int64_t(*info->genreId);
    return facts;
}

}  // namespace

void KeywordWork::fetchListing(std::int64_t appId, std::stop_token stop, std::optional<std::int64_t> jobId) {
    // The job's row is read before each request, as a check run reads it
    // before each cell: a stop or the app's removal in another process ends
    // the read after the request under way.
    auto watchRow = [&] {
        if (jobId && jobRows_.stopRequested(*jobId)) throw CancellationError();
    };
    auto app = appRows_.app(appId);
    if (!app || !app->storeId) return;
    const std::string& storeId = *app->storeId;
    auto order = marketOrder(app->markets);

    std::set<std::string> recorded;
    std::vector<Listing> listings;
    std::optional<AppPageInfo> firstPage;
    int highest = app->ratingCount;
    int asked = 0;
    int answered = 0;

    for (const auto& code : order) {
        auto front = Markets::get(code);
        if (!front) continue;
        asked += 1;
        watchRow();
        auto looked = tryRead(answered, [&] { return store_->lookup({storeId}, code, stop); });
        std::optional<LookupInfo> info;
        if (looked && !looked->empty()) info = looked->front();
        if (info) highest = std::max(highest, info->app.ratingCount);

        for (std::size_t i = 0; i < front->locales.size(); ++i) {
            const std::string& locale = front->locales[i];
            if (recorded.count(locale)) continue;
            asked += 1;
            watchRow();
            auto read = tryRead(answered, [&] {
                return store_->appPage(storeId, code, StoreClient::webLanguage(locale), stop);
            });
            if (!read || !*read) continue;
            const AppPageInfo& page = **read;
            highest = std::max(highest, page.ratingCount);
            if (!firstPage) firstPage = page;
            std::optional<std::string> subtitle = page.subtitle;
            if (subtitle && page.category && *subtitle == *page.category) subtitle.reset();
            // The store shows its default copy for a locale the app lacks.
            bool fallback = !locale.starts_with("en") && locale != app->primaryLocale && !recorded.empty() &&
                            page.name == firstPage->name &&
                            (!subtitle || (firstPage->subtitle && *subtitle == *firstPage->subtitle));
            if (fallback) continue;
            recorded.insert(locale);
            std::optional<std::string> description;
            if (i == 0 && info) description = info->description;
            listings.push_back({locale, "store", page.name, subtitle, std::nullopt, description, std::nullopt,
                                Clock::nowISO()});
        }
        if (code == order.front()) {
            auto facts = appFacts(firstPage, info);
            if (!facts.empty()) appRows_.updateApp(appId, facts);
        }
    }
    // Moving the read time when nothing could be read would hide the failure
    // and delay the next read.
    if (asked > 0 && answered == 0)
        throw OutsideReadError("The App Store could not be read for this app, so nothing was changed.");

    if (!listings.empty()) {
        listingRows_.replaceStoreListings(appId, listings);
    }
    appRows_.updateApp(appId, {.ratingCount = std::int64_t(highest), .lastFetched = Clock::nowISO()});
    if (app->kind == AppKind::mine) {
        watchRow();
        fetchOwnASCListings_(*app, stop);
    }
}

}  // namespace stillbrook
