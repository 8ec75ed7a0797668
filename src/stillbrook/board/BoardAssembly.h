#pragma once
// The keyword-by-market board of one tracked app, assembled from stored
// readings on request.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/board/Board.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/model/Keyword.h"

namespace stillbrook {

namespace Boards {

// The stores a board is read from: the app and its keywords, their readings,
// the listings and probes, the push threshold, the competitors' brand words
// and the revenue shares.
struct Stores {
    AppRows& apps;
    KeywordRows& keywords;
    ReadingRows& readings;
    ListingRows& listings;
    SettingRows& settings;
    AuditRows& audits;
    FunnelRows& funnel;
};
// The same stores out of the whole set.
inline Stores storesOf(RowStores& rows) {
    return {rows.apps, rows.keywords, rows.readings, rows.listings, rows.settings, rows.audits, rows.funnel};
}

// A cell shows its last 12 readings; one more than the latest is all the
// movement needs.
inline constexpr int sparklineLength = 12;

// The readings the assembly works from: the newest reading of each keyword
// and storefront, and each cell's readings (day and rank) oldest first, keyed
// by keyword id, "|" and storefront.
struct Readings {
    std::map<std::int64_t, std::map<std::string, CheckRecord>> latest;
    std::map<std::string, std::vector<ReadingRows::RecentRank>> history;
};

// The key of a cell in `history` (model/Keyword.h).
using stillbrook::cellKey;

// The bounded reads of the board: per cell the newest reading and at most its
// last 12 readings, whatever the days kept.
// Without `withTopApps` the newest readings leave their top apps out where the
// board does not need them (see ReadingRows::latestInMarkets).
// With `keywords` only the cells of those keywords are read; with
// `historyMarkets` the rank histories only of those markets.
Readings boundedReadings(const Stores& repo, const TrackedApp& app, const std::string& store,
                         bool includeHidden, bool withTopApps = true,
                         const std::optional<std::vector<std::int64_t>>& keywords = std::nullopt,
                         const std::optional<std::vector<std::string>>& historyMarkets = std::nullopt);

// Builds the board from the readings given (taken over, so that each newest
// reading moves into its cell): any history length gives the same board as its
// last 12 readings do.
Board assemble(const Stores& repo, const TrackedApp& app, const std::string& store, bool includeHidden,
               Readings readings);

// The board of an app. Throws RefusalError "No app <id>" for an unknown app and
// passes storage errors on.
Board board(const Stores& repo, std::int64_t appId, const std::string& store, bool includeHidden,
            bool withTopApps = true);

// The rows of these keywords only, built as board() builds them; a keyword
// that is not the app's (or hidden, unless hidden ones are asked for) has
// none. Rows come in board order. Up to rowsByIdLimit keywords are read one
// by one; more, with all the app's keywords.
inline constexpr std::size_t rowsByIdLimit = 32;
std::vector<BoardRow> rowsOf(const Stores& repo, const TrackedApp& app, const std::string& store,
                             bool includeHidden, const std::vector<std::int64_t>& keywordIds,
                             bool withTopApps = true);

// The row with a reading just stored in one of its cells, built from what
// the row already holds as rowsOf would build it once the reading is stored:
// the cell's phrase, instruments and listing coverage stay, the reading
// becomes its newest (today's replaced, or a new day added to its last 12
// ranks), its movement follows, and the row's counts. The reading's demand
// and verdict are kept as stored: they were judged by the instruments the
// cell shows. None when the row cannot tell the cell: a reading of another
// keyword, market or phrase, an older day than the cell's newest, or a blind
// demand whose chart floor the cell does not show; the caller reads it.
std::optional<BoardRow> withReading(const BoardRow& row, const CheckRecord& reading);

// The row with the cells of these markets read and built again, as rowsOf
// builds them, and its other cells as they stand: a check's few readings of
// a large board's row, whose other markets' cells did not move. None when the
// row's keyword moved meanwhile (it is gone, or its label, section, scope,
// hiding or app changed), or a market is not one of the app's or the row's;
// the caller reads the row.
std::optional<BoardRow> withCellsRead(const Stores& repo, const TrackedApp& app, const std::string& store,
                                      bool includeHidden, const BoardRow& row,
                                      const std::vector<std::string>& markets, bool withTopApps = true);

// How many keywords' readings eachRow holds at once.
inline constexpr std::size_t rowsPerSlice = 16;

// The same board, read and built a slice of keywords at a time: each row goes
// to the visitor as soon as it is built, in board order, and is not kept, so
// the rows and their readings are never held together. The visitor also
// gets the board as far as it is made (its app and markets). The board
// returned has everything but its rows. Rows and parts equal those of board().
// With `shownMarkets`, only the cells of those markets are built whole; the
// others carry their phrase and newest reading (demand scored as on the
// board), so each row's counts and the board's summary stay those of the
// whole board, at a fraction of the work. Without `countOthers` the rows
// have the shown markets' cells alone, and their counts are those of these
// cells: for a caller that kept the whole board's counts. The board's listing
// rows are then those of the shown markets.
// Everything of the board but its rows (its app, markets, hidden count,
// listing rows, last check, waste and revenue shares), as board() makes it
// without the hidden keywords; reads no reading.
Board head(const Stores& repo, std::int64_t appId, const std::string& store);
Board eachRow(const Stores& repo, std::int64_t appId, const std::string& store, bool includeHidden,
              bool withTopApps, const std::function<void(const Board& head, BoardRow&& row)>& visit,
              const std::optional<std::vector<std::string>>& shownMarkets = std::nullopt,
              bool countOthers = true);

// The same, with the stores out of the whole set.
Readings boundedReadings(RowStores& repo, const TrackedApp& app, const std::string& store, bool includeHidden,
                         bool withTopApps = true,
                         const std::optional<std::vector<std::int64_t>>& keywords = std::nullopt,
                         const std::optional<std::vector<std::string>>& historyMarkets = std::nullopt);
Board assemble(RowStores& repo, const TrackedApp& app, const std::string& store, bool includeHidden,
               Readings readings);
Board board(RowStores& repo, std::int64_t appId, const std::string& store, bool includeHidden,
            bool withTopApps = true);
Board head(RowStores& repo, std::int64_t appId, const std::string& store);
std::vector<BoardRow> rowsOf(RowStores& repo, const TrackedApp& app, const std::string& store,
                             bool includeHidden, const std::vector<std::int64_t>& keywordIds,
                             bool withTopApps = true);
std::optional<BoardRow> withCellsRead(RowStores& repo, const TrackedApp& app, const std::string& store,
                                      bool includeHidden, const BoardRow& row,
                                      const std::vector<std::string>& markets, bool withTopApps = true);
Board eachRow(RowStores& repo, std::int64_t appId, const std::string& store, bool includeHidden,
              bool withTopApps, const std::function<void(const Board& head, BoardRow&& row)>& visit,
              const std::optional<std::vector<std::string>>& shownMarkets = std::nullopt,
              bool countOthers = true);

}  // namespace Boards
}  // namespace stillbrook
