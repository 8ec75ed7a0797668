// The board, its opportunities, the competitors ahead and the board context.
#include <algorithm>
#include <set>

#include "stillbrook/board/BoardAssembly.h"
#include "stillbrook/board/Competitors.h"
#include "stillbrook/board/Opportunities.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/searchads/Revenue.h"

namespace stillbrook {

// Answers board questions by joining the repository to the Boards, Competitors and Revenue
// helpers, which do the computing. Most methods are single calls; boardReadingsSince is the
// exception, as it first finds which keywords have newly stored cells and then builds rows for
// just those. The opportunities by app id and the board context both start from a fresh board of
// the "ios" store without hidden keywords.
Board Wrenlow::board(std::int64_t appId, const std::string& store, bool includeHidden, bool withTopApps) {
    return Boards::board(repo(), appId, store, includeHidden, withTopApps);
}

Board Wrenlow::boardRows(std::int64_t appId, const std::string& store, bool includeHidden, bool withTopApps,
                         const std::function<void(const Board&, BoardRow&&)>& visit) {
    return Boards::eachRow(repo(), appId, store, includeHidden, withTopApps, visit);
}

Wrenlow::BoardReadings Wrenlow::boardReadingsSince(
    std::int64_t appId, const std::string& store, bool includeHidden, const std::string& since,
    const std::optional<std::vector<std::int64_t>>& keywords,
    const std::optional<std::vector<std::string>>& storefronts) {
    BoardReadings out;
    auto app = repo().app(appId);
    if (!app) throw RefusalError("No app " + std::to_string(appId));
    std::vector<std::string> markets = app->markets;
    // A missing and an empty storefront list both mean no filter. Otherwise the list can only
    // narrow the app's own markets: with markets us and de, asking for de and fr leaves de.
    if (storefronts && !storefronts->empty())
        std::erase_if(markets, [&](const std::string& market) {
            return std::find(storefronts->begin(), storefronts->end(), market) == storefronts->end();
        });
    // A set, so a keyword with new cells in three markets yields one row, not three.
    std::set<std::int64_t> changed;
    for (auto& cell :
         repo().cellsStoredSince(appId, store, markets, includeHidden, keywords, Clock::today(), since)) {
        changed.insert(cell.keyword);
        if (!out.newest || cell.checkedAt > *out.newest) out.newest = std::move(cell.checkedAt);
    }
    // No changed keyword means no cell was read, so rows is empty and newest stays unset.
    if (changed.empty()) return out;
    // Gets the app as stored, not the narrowed markets: the storefront filter decides which
    // keywords count as changed, not which markets their rows cover.
    out.rows = Boards::rowsOf(repo(), *app, store, includeHidden, {changed.begin(), changed.end()});
    return out;
}

// The board is used as given, while the revenue share is read anew for its app.
std::vector<Opportunity> Wrenlow::opportunities(const Board& board) {
    return Boards::opportunities(board, revenueShare(board.app.id));
}

std::vector<Opportunity> Wrenlow::opportunities(std::int64_t appId) {
    return opportunities(board(appId, "ios", false));
}

std::vector<LosingTo> Wrenlow::losingTo(std::int64_t appId, const std::string& store) {
    return Competitors::losingTo(repo(), appId, store);
}

std::vector<Gap> Wrenlow::gaps(const std::string& competitorStoreId, std::int64_t mine,
                               const std::string& store) {
    return Competitors::gaps(repo(), competitorStoreId, mine, store);
}

std::vector<std::string> Wrenlow::brandWords(std::optional<std::int64_t> excluding) {
    return Competitors::brandWords(repo(), excluding);
}

std::string Wrenlow::boardContext(std::int64_t appId) {
    return Boards::context(board(appId, "ios", false));
}

std::map<std::string, double> Wrenlow::revenueShare(std::int64_t appId) {
    return Revenue::share(repo(), appId);
}

}  // namespace stillbrook
