// The board, its opportunities, the competitors ahead and the board context.
#include <algorithm>
#include <iterator>
#include <map>
#include <set>

#include "stillbrook/board/BoardAssembly.h"
#include "stillbrook/board/Competitors.h"
#include "stillbrook/board/Opportunities.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/searchads/Revenue.h"

namespace stillbrook {

// The braced list fills the members by position, so its order must follow the declaration of
// Boards::Stores.
Boards::Stores ReportWork::boardStores() const {
    return {appRows_, keywordRows_, readingRows_, listingRows_, settingRows_, auditRows_, funnelRows_};
}

Competitors::Stores ReportWork::competitorStores() const {
    return {appRows_, keywordRows_, readingRows_};
}

Board ReportWork::board(std::int64_t appId, const std::string& store, bool includeHidden, bool withTopApps) {
    return Boards::board(boardStores(), appId, store, includeHidden, withTopApps);
}

Board ReportWork::boardRows(std::int64_t appId, const std::string& store, bool includeHidden,
                            bool withTopApps, const std::function<void(const Board&, BoardRow&&)>& visit,
                            const std::optional<std::vector<std::string>>& shownMarkets, bool countOthers) {
    return Boards::eachRow(boardStores(), appId, store, includeHidden, withTopApps, visit, shownMarkets,
                           countOthers);
}

// Works in three steps: find the cells stored since the moment, group them by keyword, then
// rebuild each such row, from the shown row where possible and otherwise whole.
ReportWork::BoardReadings ReportWork::boardReadingsSince(
    std::int64_t appId, const std::string& store, bool includeHidden, const std::string& since,
    const std::optional<std::vector<std::int64_t>>& keywords,
    const std::optional<std::vector<std::string>>& storefronts, const Board* shown) {
    BoardReadings out;
    auto app = appRows_.app(appId);
    if (!app) throw RefusalError("No app " + std::to_string(appId));
    // A copy is narrowed, because the app itself is handed on below with its full list of markets.
    std::vector<std::string> markets = app->markets;
    // An empty list restricts nothing, just like no list. Otherwise only markets in both remain:
    // us, de and fr against de and jp leave de.
    if (storefronts && !storefronts->empty())
        std::erase_if(markets, [&](const std::string& market) {
            return std::find(storefronts->begin(), storefronts->end(), market) == storefronts->end();
        });
    // Grouping gives a keyword with several new cells one entry, so its row is built once.
    std::map<std::int64_t, std::vector<std::string>> changed;
    for (auto& cell : readingRows_.cellsStoredSince(appId, store, markets, includeHidden, keywords,
                                                    Clock::today(), since)) {
        changed[cell.keyword].push_back(cell.storefront);
        // The moment is moved out of the cell, so this must stay the last use of it.
        if (!out.newest || cell.checkedAt > *out.newest) out.newest = std::move(cell.checkedAt);
    }
    // Nothing was stored, so no row is read and the newest moment stays empty.
    if (changed.empty()) return out;
    std::vector<std::int64_t> whole;
    if (shown) {
        // A reading moves one cell of a row of 52 markets: only its cells
        // are read, the row's other cells are the shown ones.
        std::map<std::int64_t, const BoardRow*> rowOf;
        // The map points into the shown board's rows, which are not touched here; if an id came
        // twice, the first row would stand.
        for (const auto& row : shown->rows) rowOf.emplace(row.keyword.id, &row);
        for (const auto& [keyword, cells] : changed) {
            auto it = rowOf.find(keyword);
            std::optional<BoardRow> row;
            if (it != rowOf.end())
                row = Boards::withCellsRead(boardStores(), *app, store, includeHidden, *it->second, cells);
            // A keyword ends up in the whole reads either because the shown board has no row for
            // it or because withCellsRead gave none.
            if (row)
                out.rows.push_back(std::move(*row));
            else
                whole.push_back(keyword);
        }
    } else {
        for (const auto& [keyword, cells] : changed) whole.push_back(keyword);
    }
    if (whole.empty()) return out;
    auto rows = Boards::rowsOf(boardStores(), *app, store, includeHidden, whole);
    // Rows read whole follow those built from shown ones, so with a shown board the result is not
    // in board order; callers must match rows by keyword.
    out.rows.insert(out.rows.end(), std::make_move_iterator(rows.begin()),
                    std::make_move_iterator(rows.end()));
    return out;
}

std::vector<BoardRow> ReportWork::boardRowsOf(std::int64_t appId, const std::string& store,
                                              bool includeHidden, const std::vector<std::int64_t>& keywords) {
    auto app = appRows_.app(appId);
    // Tested before the empty list, so an unknown app is refused even when no keywords are asked
    // for.
    if (!app) throw RefusalError("No app " + std::to_string(appId));
    if (keywords.empty()) return {};
    return Boards::rowsOf(boardStores(), *app, store, includeHidden, keywords);
}

Board ReportWork::boardHead(std::int64_t appId, const std::string& store) {
    return Boards::head(boardStores(), appId, store);
}

std::vector<Opportunity> ReportWork::opportunities(const Board& board) {
    // The revenue share is read for the board's own app, so the two inputs cannot belong to
    // different apps.
    return Boards::opportunities(board, Revenue::share(funnelRows_, board.app.id));
}

std::vector<Opportunity> ReportWork::opportunities(std::int64_t appId) {
    // Builds the iOS board without hidden keywords, with top apps by default, and passes it to the
    // overload above. A caller already holding a board saves that read by using the other
    // overload.
    return opportunities(board(appId, "ios", false));
}

std::vector<LosingTo> ReportWork::losingTo(std::int64_t appId, const std::string& store) {
    return Competitors::losingTo(competitorStores(), appId, store);
}

std::vector<Gap> ReportWork::gaps(const std::string& competitorStoreId, std::int64_t mine,
                                  const std::string& store) {
    return Competitors::gaps(competitorStores(), competitorStoreId, mine, store);
}

std::vector<std::string> ReportWork::brandWords(std::optional<std::int64_t> excluding) {
    // The stores are passed singly because competitorStores() carries neither the listing nor the
    // audit rows.
    return Competitors::brandWords(appRows_, listingRows_, auditRows_, excluding);
}

std::string ReportWork::boardContext(std::int64_t appId) {
    // Reads the whole iOS board on each call, hidden keywords left out, so the text covers no Play
    // rows.
    return Boards::context(board(appId, "ios", false));
}

}  // namespace stillbrook
