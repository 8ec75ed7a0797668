#include "stillbrook/board/Competitors.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_set>

#include "stillbrook/db/RowStores.h"
#include "stillbrook/model/Records.h"
#include "stillbrook/model/TextLists.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/scoring/Brands.h"

namespace stillbrook {

namespace {

// Only the first page of results counts as being ahead.
constexpr std::size_t firstPage = 10;

// A list in the order first met, without repeats: a rival ahead on a
// whole board meets thousands of phrases, and a search of the list for each
// made the list of rivals take seconds.
struct OnceList {
    std::vector<std::string>& list;
    std::unordered_set<std::string>& seen;
    void add(const std::string& value) {
        if (seen.insert(value).second) list.push_back(value);
    }
};

// What the list of apps ahead needs of a cell's newest reading: its rank,
// phrase and the first page of its results, each result an index into the
// distinct apps seen. A board in every market holds a hundred thousand
// readings, and their top apps whole were half a gigabyte.
struct AheadReading {
    std::optional<int> rank;
    std::string term;
    std::vector<std::uint32_t> firstPage;
};
using AheadReadings = std::map<int64_t, std::map<std::string, AheadReading>>;

// Keywords whose newest readings are held at once: a board in every market
// holds a hundred thousand readings, and even their first pages as indexes
// were tens of megabytes.
constexpr std::size_t keywordsPerRead = 64;

AheadReadings aheadReadings(const Competitors::Stores& repo, std::int64_t appId, const std::string& store,
                            const std::vector<int64_t>& keywords, StoreAppPool& apps) {
    AheadReadings latest;
    repo.readings.eachLatestResults(
        appId, store,
        [&](const ReadingRows::LatestResults& r) {
            AheadReading reading{r.rank, std::string(r.term), {}};
            // Read whole or not at all, as a stored reading's list is: one bad
            // element empties it.
            std::optional<std::vector<std::uint32_t>> list;
            if (const std::string* text = r.topApps ? r.topApps->textPayload() : nullptr)
                list = apps.list(*text, firstPage);
            else if (auto other = r.topApps ? r.topApps->string() : std::nullopt)
                list = apps.list(*other, firstPage);
            if (list) reading.firstPage = std::move(*list);
            latest[r.keywordId].insert_or_assign(std::string(r.storefront), std::move(reading));
        },
        keywords);
    return latest;
}

// The app's markets in its order, then the other markets of a keyword's
// readings (a market no longer tracked) in code order.
std::vector<std::string> marketOrder(const TrackedApp& app,
                                     const std::map<std::string, AheadReading>& byMarket) {
    std::vector<std::string> order = app.markets;
    for (const auto& [market, check] : byMarket)
        if (std::find(app.markets.begin(), app.markets.end(), market) == app.markets.end())
            order.push_back(market);
    return order;
}

void addWords(std::set<std::string>& into, const std::optional<std::string>& text) {
    if (!text) return;
    for (auto& w : TextTools::words(*text)) into.insert(std::move(w));
}

std::set<std::string> ownWords(AppRows& apps, ListingRows& listings, AuditRows& audits, std::int64_t appId) {
    std::set<std::string> own;
    if (auto app = apps.app(appId)) addWords(own, app->name);
    for (const auto& [locale, listing] : listings.listings(appId)) {
        addWords(own, listing.name);
        addWords(own, listing.subtitle);
        addWords(own, listing.keywords);
    }
    for (const auto& change : audits.changes(appId)) {
        if (change.field != "name" && change.field != "subtitle" && change.field != "keywords") continue;
        addWords(own, change.old);
        addWords(own, change.new_);
    }
    return own;
}

}  // namespace

std::vector<LosingTo> Competitors::losingTo(Stores repo, std::int64_t appId, const std::string& store) {
    auto app = repo.apps.app(appId);
    if (!app) return {};
    StoreAppPool apps;
    std::map<int64_t, Keyword> keywords;
    for (auto& k : repo.keywords.keywords(appId, true)) keywords.emplace(k.id, std::move(k));
    std::set<std::string> trackedIds;
    for (const auto& c : repo.apps.apps(AppKind::competitor))
        if (c.storeId) trackedIds.insert(*c.storeId);
    // The user's own apps are no rivals: following one as a competitor would
    // take it out of the user's apps.
    std::set<std::string> ownIds;
    for (const auto& own : repo.apps.apps(AppKind::mine)) {
        if (own.storeId) ownIds.insert(*own.storeId);
        if (own.playPackage && !own.playPackage->empty()) ownIds.insert(*own.playPackage);
    }

    std::map<std::string, LosingTo> entries;
    // Per rival: the markets and phrases already on its lists.
    std::map<std::string, std::pair<std::unordered_set<std::string>, std::unordered_set<std::string>>> listed;
    // Keywords in id order, a few at a time, each in its markets in order.
    std::vector<int64_t> ids;
    for (const auto& [id, keyword] : keywords) ids.push_back(id);
    for (std::size_t first = 0; first < ids.size(); first += keywordsPerRead) {
        const std::vector<int64_t> slice(
            ids.begin() + std::ptrdiff_t(first),
            ids.begin() + std::ptrdiff_t(std::min(ids.size(), first + keywordsPerRead)));
        const AheadReadings latest = aheadReadings(repo, appId, store, slice, apps);
        for (const auto& [keywordId, byMarket] : latest) {
            for (const auto& market : marketOrder(*app, byMarket)) {
                auto it = byMarket.find(market);
                if (it == byMarket.end()) continue;
                const AheadReading& check = it->second;
                int ours = check.rank.value_or(unrankedForAhead);
                std::string phrase = check.term;
                if (phrase.empty()) {
                    auto k = keywords.find(keywordId);
                    phrase = k == keywords.end() ? "" : k->second.label;
                }
                for (std::size_t i = 0; i < check.firstPage.size(); ++i) {
                    const StoreApp& other = apps[check.firstPage[i]];
                    if (app->storeId && other.id == *app->storeId) continue;
                    if (ownIds.count(other.id)) continue;
                    if (int(i) + 1 >= ours) continue;
                    auto [entry, fresh] = entries.try_emplace(other.id);
                    if (fresh) {
                        entry->second.app = other;
                        entry->second.tracked = trackedIds.count(other.id) > 0;
                    }
                    LosingTo& l = entry->second;
                    ++l.beatsUsOn;
                    l.app.ratingCount = std::max(l.app.ratingCount, other.ratingCount);
                    auto& [markets, phrases] = listed[other.id];
                    OnceList{l.markets, markets}.add(market);
                    OnceList{l.phrases, phrases}.add(phrase);
                }
            }
        }
    }
    std::vector<LosingTo> out;
    out.reserve(entries.size());
    for (auto& [id, l] : entries) out.push_back(std::move(l));
    std::stable_sort(out.begin(), out.end(), [](const LosingTo& a, const LosingTo& b) {
        if (a.beatsUsOn != b.beatsUsOn) return a.beatsUsOn > b.beatsUsOn;
        if (a.app.ratingCount != b.app.ratingCount) return a.app.ratingCount > b.app.ratingCount;
        return a.app.id < b.app.id;
    });
    return out;
}

std::vector<Gap> Competitors::gaps(Stores repo, const std::string& competitorStoreId, std::int64_t mine,
                                   const std::string& store) {
    std::vector<Gap> out;
    for (const auto& [keywordId, byMarket] : repo.readings.latestChecks(mine, store)) {
        for (const auto& [market, check] : byMarket) {
            std::size_t count = std::min(firstPage, check.topApps.size());
            for (std::size_t i = 0; i < count; ++i) {
                if (check.topApps[i].id != competitorStoreId) continue;
                int theirs = int(i) + 1;
                if (theirs < check.rank.value_or(unrankedForAhead))
                    out.push_back(Gap{check.term, check.storefront, theirs, check.rank});
                break;
            }
        }
    }
    std::sort(out.begin(), out.end(), [](const Gap& a, const Gap& b) {
        if (a.theirRank != b.theirRank) return a.theirRank < b.theirRank;
        int ao = a.ourRank.value_or(unrankedForAhead), bo = b.ourRank.value_or(unrankedForAhead);
        if (ao != bo) return ao < bo;
        if (a.phrase != b.phrase) return a.phrase < b.phrase;
        return a.storefront < b.storefront;
    });
    return out;
}

std::vector<std::string> Competitors::brandWords(AppRows& apps, ListingRows& listings, AuditRows& audits,
                                                 const std::optional<std::int64_t>& excluding) {
    std::set<std::string> candidates;
    for (const auto& app : apps.apps()) {
        if (app.kind != AppKind::competitor || (excluding && app.id == *excluding)) continue;
        for (auto& w : Brands::fromAppName(app.name)) candidates.insert(std::move(w));
    }
    if (!excluding || candidates.empty()) return {candidates.begin(), candidates.end()};
    std::set<std::string> own = ownWords(apps, listings, audits, *excluding);
    std::vector<std::string> out;
    for (const auto& candidate : candidates) {
        auto words = TextTools::words(candidate);
        bool foreign =
            std::any_of(words.begin(), words.end(), [&own](const std::string& w) { return !own.count(w); });
        if (foreign) out.push_back(candidate);
    }
    return out;
}

std::vector<std::string> Competitors::brandWords(RowStores& rows,
                                                 const std::optional<std::int64_t>& excluding) {
    return brandWords(rows.apps, rows.listings, rows.audits, excluding);
}

std::vector<LosingTo> Competitors::losingTo(RowStores& repo, std::int64_t appId, const std::string& store) {
    return losingTo(Stores{repo.apps, repo.keywords, repo.readings}, appId, store);
}

std::vector<Gap> Competitors::gaps(RowStores& repo, const std::string& competitorStoreId, std::int64_t mine,
                                   const std::string& store) {
    return gaps(Stores{repo.apps, repo.keywords, repo.readings}, competitorStoreId, mine, store);
}

}  // namespace stillbrook
