// Adds the Japanese storefront to a demo app for the search-result preview
// screens. Every write is an upsert or an update, so a second run leaves the
// same rows; the steps run without one transaction, as the other seeds do.
#include <algorithm>

#include "stillbrook/composer/ShotSet.h"
#include "stillbrook/demo/DemoPreview.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/composer/ComposerWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/values/SQLValue.h"

namespace stillbrook::DemoPreview {

namespace {

// One search phrase of the demo: the label finds the seeded keyword, jp becomes its Japanese term,
// and the numbers feed the stored checks. The views point at string literals, so a row never
// outlives its text.
struct PreviewTerm {
    std::string_view label;
    std::string_view jp;
    std::optional<int> rank;  // on the later day
    int demand;
    int difficulty;
};

// A label must equal the stored keyword's label exactly, because seed() passes over a row it
// cannot match. The ranks cover the branches of verdictFor() and topApps(): near the top, on the
// first page, past it, and not ranked.
const std::array<PreviewTerm, 7> previewTerms{{
    {"habit tracker", "習慣トラッカー", 2, 46, 40},
    {"streak tracker", "連続記録", 6, 31, 28},
    {"habit calendar", "習慣 カレンダー", 3, 22, 18},
    {"goal tracker", "目標管理", 11, 38, 44},
    {"routine planner", "ルーティン", 9, 27, 30},
    {"daily planner", "毎日 プランナー", 24, 41, 61},
    {"mood tracker", "気分 記録", std::nullopt, 33, 52},
}};

// Kept oldest first: saveChecks() treats index 0 as the earlier day when it works out the rank.
constexpr std::array<std::string_view, 2> checkDays{"2026-10-19", "2026-10-26"};
// How much worse the rank stood on the earlier day.
constexpr int earlierRankGap = 2;
constexpr std::size_t topCount = 10;
// Used when the tracked app has no store id. It must stay different from the pool's ids, since the
// preview source drops a pool app whose id is already in the list.
constexpr std::string_view fallbackStoreId = "1900000101";
constexpr int ownRatingCount = 2180;

// Captions by language, one for each shot position. The keys are bare lowercase language codes
// because languageOf() produces that form for the lookup.
const std::map<std::string, std::array<std::string_view, 6>>& shotLabels() {
    static const std::map<std::string, std::array<std::string_view, 6>> table{
        {"en", {"Today", "Streak", "Calendar", "Month", "Stats", "Today"}},
        {"de", {"Heute", "Serie", "Kalender", "Monat", "Statistik", "Heute"}},
        {"ja", {"今日", "連続記録", "カレンダー", "1か月", "記録", "今日"}},
        {"fr", {"Aujourd’hui", "Série", "Calendrier", "Mois", "Stats", "Aujourd’hui"}},
        {"pt", {"Hoje", "Sequência", "Calendário", "Mês", "Estatísticas", "Hoje"}},
    };
    return table;
}

// The name must stay set, as ownEntry() dereferences it unchecked. The fetch time is a constant
// rather than the current time, so a repeated run stores the same listing.
Listing japaneseListing() {
    Listing listing;
    listing.locale = "ja";
    listing.source = "asc";
    listing.name = "Vaverezed: 習慣トラッカー";
    listing.subtitle = "毎日の目標と連続記録カレンダー";
    listing.keywords = "習慣,目標,記録,カレンダー,ルーティン";
    listing.fetchedAt = "2026-10-26T07:00:00Z";
    return listing;
}

// Builds the app's own search entry from the Japanese listing, so the stored results show the same
// name and subtitle as the listing saved beside them.
StoreApp ownEntry(const TrackedApp& app, const Listing& listing) {
    StoreApp own;
    own.id = app.storeId.value_or(std::string(fallbackStoreId));
    own.name = *listing.name;
    own.subtitle = listing.subtitle;
    own.ratingCount = ownRatingCount;
    return own;
}

// The Japanese pool's first ten, with the app at its rank when that is a
// first-page place.
std::vector<StoreApp> topApps(const std::optional<int>& rank, const StoreApp& own) {
    const auto& pool = jpPool();
    std::vector<StoreApp> top(pool.begin(),
                              pool.begin() + static_cast<std::ptrdiff_t>(std::min(topCount, pool.size())));
    // Rank 2 inserts the app at index 1, which pushes the pool's tenth app to index 10, where the
    // resize cuts it off. Rank 11 or no rank leaves the pool's ten as they are.
    if (rank && *rank >= 1 && static_cast<std::size_t>(*rank) <= topCount) {
        top.insert(top.begin() + (*rank - 1), own);
        top.resize(std::min(top.size(), topCount));
    }
    return top;
}

// Ranks up to 3 win, 4 to 15 are worth a push, and anything lower or unranked is a maybe.
Verdict verdictFor(const std::optional<int>& rank) {
    if (!rank) return Verdict::maybe;
    if (*rank < 4) return Verdict::win;
    if (*rank <= 15) return Verdict::push;
    return Verdict::maybe;
}

// Writes one check per day in checkDays. The term is stored exactly as in the row because the
// preview source compares it with the searched phrase character by character.
void saveChecks(Wrenlow& wrenlow, const Keyword& keyword, const PreviewTerm& row,
                const std::vector<StoreApp>& top) {
    for (std::size_t d = 0; d < checkDays.size(); ++d) {
        CheckRecord check;
        check.keywordId = keyword.id;
        check.storefront = "jp";
        check.store = "ios";
        check.day = std::string(checkDays[d]);
        check.term = std::string(row.jp);
        // A larger number is a worse place: rank 2 on the later day is stored as 4 on the earlier
        // one. A row without a rank leaves both days unranked.
        if (row.rank) check.rank = d == 0 ? *row.rank + earlierRankGap : *row.rank;
        check.resultsSeen = 180;
        check.demand = row.demand;
        check.demandSource = DemandSource::autocomplete;
        check.autocomplete = row.demand;
        // The calibrated estimate is what the board reads the demand from:
        // without it the board works the demand out anew from the raw score
        // and every screen would show another number than the one stored.
        check.autocompleteEstimate = row.demand;
        check.ratingsProxy = 20;
        check.difficulty = row.difficulty;
        // Taken from this day's rank, not the row's, so the verdict can change between days:
        // "habit tracker" goes from push at 4 to win at 2.
        check.verdict = verdictFor(check.rank);
        check.reason = "Demo";
        check.topApps = top;
        wrenlow.checks().saveCheck(check, "check");
    }
}

// "pt-BR" gives "pt"; a locale without a hyphen, such as "ja", is kept whole, because substr
// accepts npos as a length.
std::string languageOf(const std::string& locale) {
    return TextTools::asciiLower(locale.substr(0, locale.find('-')));
}

// Relabels just the first shot set, by shot position. A language missing from the table, or a shot
// past the sixth, has its label cleared instead of keeping an old one.
void labelShots(Wrenlow& wrenlow, std::int64_t appId) {
    auto all = wrenlow.composer().shotSets(appId);
    if (all.empty()) return;
    ShotSet set = std::move(all.front());
    for (std::size_t p = 0; p < set.shots.size(); ++p) {
        for (auto& [locale, text] : set.shots[p].texts) {
            auto labels = shotLabels().find(languageOf(locale));
            if (labels != shotLabels().end() && p < labels->second.size())
                text.label = std::string(labels->second[p]);
            else
                text.label.reset();
        }
    }
    wrenlow.composer().saveShotSet(set);
}

}  // namespace

// Does nothing for an unknown app. Otherwise the market, the listing, the terms with their checks,
// the shot labels and the pictures follow in that order.
void seed(Wrenlow& wrenlow, std::int64_t appId, ComposerRenderer* renderer,
          const std::optional<std::filesystem::path>& pictures) {
    const auto app = wrenlow.keywords().app(appId);
    if (!app) return;

    // The guard keeps a second run from appending "jp" to the market list again.
    if (std::find(app->markets.begin(), app->markets.end(), "jp") == app->markets.end()) {
        auto markets = app->markets;
        markets.push_back("jp");
        wrenlow.keywords().updateApp(appId, {.markets = markets});
    }

    const Listing listing = japaneseListing();
    wrenlow.keywords().saveListing(appId, listing);
    const StoreApp own = ownEntry(*app, listing);

    std::map<std::string, Keyword> byLabel;
    // emplace keeps the first keyword when two share a label, so later ones get neither a term nor
    // checks.
    for (const auto& keyword : wrenlow.keywords().keywords(appId, true))
        byLabel.emplace(keyword.label, keyword);
    for (const auto& row : previewTerms) {
        auto it = byLabel.find(std::string(row.label));
        if (it == byLabel.end()) continue;
        wrenlow.keywords().setTerm(it->second.id, "jp", std::string(row.jp), "ai", std::nullopt);
        saveChecks(wrenlow, it->second, row, topApps(row.rank, own));
    }

    labelShots(wrenlow, appId);
    // The target folder is the one DemoSearchPreviewSource reads its images from.
    drawImages(wrenlow.dataDir() / folder, renderer, pictures);
}

}  // namespace stillbrook::DemoPreview
