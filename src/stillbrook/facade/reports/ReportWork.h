#pragma once
// The facade's part for the board and reports: the keyword board, opportunities and competitors, the keyword
// report and the imports of outside files (the files of this folder).
// Reached as `core.reports()` on the one Wrenlow of the process; the facade builds it from the parts
// below it that it calls and the services it uses (its private members).
// "Blocking" operations run on the caller's thread; a stop of the given token ends them
// with CancellationError.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/facade/Records.h"
#include "stillbrook/facade/reports/ReportData.h"
#include "stillbrook/facade/reports/ReportRecords.h"
#include "stillbrook/imports/ImportSummary.h"

namespace stillbrook {

class Wrenlow;
class BackgroundWork;
class KeywordWork;
class Database;
class AppRows;
class KeywordRows;
class ReadingRows;
class ListingRows;
class AuditRows;
class FunnelRows;
class SettingRows;
struct Board;
struct BoardRow;
struct CheckRecord;
struct Gap;
struct LosingTo;
struct Opportunity;
namespace Boards {
struct Stores;
}
namespace Competitors {
struct Stores;
}
namespace Importers {
struct Stores;
}

class ReportWork final {
public:
    ReportWork(const ReportWork&) = delete;
    ReportWork& operator=(const ReportWork&) = delete;

    // ---- Board, opportunities and competitors (ReportWorkBoard.cpp) --------------

    // Throws RefusalError "No app <id>" for an unknown app; storage errors pass on.
    // Without `withTopApps` the cells' readings carry no top apps (those who
    // only show ranks and scores need not hold them).
    Board board(std::int64_t appId, const std::string& store, bool includeHidden, bool withTopApps = true);
    // The same board read and built a few keywords at a time: each row goes
    // to `visit` in board order as soon as it is built and is not kept, so a
    // large board's rows and readings are never held together; the visitor
    // also gets the board as far as it is made (its app and markets). The
    // board returned has everything but its rows. With `shownMarkets` only
    // the cells of those markets are whole; the others carry what each row's
    // counts and the board's summary read, which stay the whole board's.
    // Without `countOthers` the rows have the shown markets' cells alone (see
    // Boards::eachRow).
    Board boardRows(std::int64_t appId, const std::string& store, bool includeHidden, bool withTopApps,
                    const std::function<void(const Board& head, BoardRow&& row)>& visit,
                    const std::optional<std::vector<std::string>>& shownMarkets = std::nullopt,
                    bool countOthers = true);
    // What a check run stored for the board since a moment: the rows of the
    // keywords with a reading of today stored at or after `since` in the
    // run's cells (its keywords and markets when given, else the board's),
    // built as board() builds them, and the newest such moment (none when
    // nothing was stored). Reads only those cells and rows, not the board.
    // With the board shown, a row it holds has only those cells read again
    // (Boards::withCellsRead), in no set order; the others are read whole.
    struct BoardReadings {
        std::vector<BoardRow> rows;
        std::optional<std::string> newest;
    };
    BoardReadings boardReadingsSince(std::int64_t appId, const std::string& store, bool includeHidden,
                                     const std::string& since,
                                     const std::optional<std::vector<std::int64_t>>& keywords,
                                     const std::optional<std::vector<std::string>>& storefronts,
                                     const Board* shown = nullptr);
    // The rows of these keywords as board() builds them (a keyword not of
    // the app, or hidden unless asked for, has none); reads only those rows.
    std::vector<BoardRow> boardRowsOf(std::int64_t appId, const std::string& store, bool includeHidden,
                                      const std::vector<std::int64_t>& keywords);
    // Everything of board() but its rows; reads no reading.
    Board boardHead(std::int64_t appId, const std::string& store);
    std::vector<Opportunity> opportunities(const Board& board);
    std::vector<Opportunity> opportunities(std::int64_t appId);
    std::vector<LosingTo> losingTo(std::int64_t appId, const std::string& store);
    std::vector<Gap> gaps(const std::string& competitorStoreId, std::int64_t mine, const std::string& store);
    std::vector<std::string> brandWords(std::optional<std::int64_t> excluding);
    std::string boardContext(std::int64_t appId);

    // ---- Patches of a shown board (ReportWorkPatch.cpp) ----------------------------

    // Each is made against `shown`, the board as the window holds it, with
    // its held counts (`tally`, else counted from it once): the rows that
    // differ from its own, and the counts with them (BoardPatch). Only the
    // rows concerned are read, the shown board is only read. A reading of a
    // keyword it has no row of makes no patch (`whole`).
    // What a check run stored since a moment (boardReadingsSince), with its
    // newest storing moment.
    BoardPatch boardPatchSince(std::int64_t appId, const std::string& store, bool includeHidden,
                               const std::string& since,
                               const std::optional<std::vector<std::int64_t>>& keywords,
                               const std::optional<std::vector<std::string>>& storefronts, const Board& shown,
                               const Board::OverviewTally* tally);
    // The rows of these keywords as stored now (boardRowsOf).
    BoardPatch boardPatchOf(std::int64_t appId, const std::string& store, bool includeHidden,
                            const std::vector<std::int64_t>& keywords, const Board& shown,
                            const Board::OverviewTally* tally);
    // Readings handed in (as a check run's sink tells them), placed into
    // their rows from what the shown board holds; reads nothing. A reading
    // its row cannot place is left `unplaced`, and its row is not patched.
    static BoardPatch boardPatchWith(std::int64_t appId, const std::string& store, const Board& shown,
                                     const Board::OverviewTally* tally,
                                     const std::vector<CheckRecord>& readings);
    // The board's head as stored now, for a run's end (its rows stay).
    BoardPatch boardHeadPatch(std::int64_t appId, const std::string& store);

    // ---- Imports and the keyword report (ReportWorkImports.cpp, ReportWorkReport.cpp) --

    // Imports everything the earlier tool's folder holds about the app of that
    // slug: the app file (whose reading error ends the import), the Google
    // Play package, popularity, rank history and change logs (each skipped
    // when its file is missing or unreadable); sets the last check time and
    // queues a listing read for an app with a store id. RefusalError for a bad slug.
    // `admit`, when given, sees every folder and file the import would read
    // before anything is read or written, and again just before each read;
    // it throws to refuse one (an agent's import may not be led through a
    // link into a folder it may not read), which ends the import.
    ImportSummary importASO(const std::string& folder, const std::string& slug,
                            const std::function<void(const std::string& path)>& admit = {});
    // The keyword report of the app in "ios" or "play" since a yyyy-MM-dd day.
    // Reads only; database errors pass on.
    ReportData reportData(std::int64_t appId, const std::string& store, const std::string& since);

    // Outside popularity files (Importers::astro, Importers::appleAdsPopularity).
    ImportSummary importAstro(std::string_view text, const std::string& defaultStorefront,
                              const std::string& day, std::optional<std::int64_t> addToApp, bool preview);
    ImportSummary importAppleAdsPopularity(
        const std::function<void(const std::function<void(std::string_view)>&)>& lines);

private:
    friend class Wrenlow;
    ReportWork(KeywordWork& keywords, BackgroundWork& background, AppRows& appRows, KeywordRows& keywordRows,
               ReadingRows& readingRows, ListingRows& listingRows, AuditRows& auditRows,
               FunnelRows& funnelRows, SettingRows& settingRows, Database& db)
        : keywords_(keywords),
          background_(background),
          appRows_(appRows),
          keywordRows_(keywordRows),
          readingRows_(readingRows),
          listingRows_(listingRows),
          auditRows_(auditRows),
          funnelRows_(funnelRows),
          settingRows_(settingRows),
          db_(db) {}

    // The stores the boards, the competitor views and the importers are
    // handed, out of the ones below.
    Boards::Stores boardStores() const;
    Competitors::Stores competitorStores() const;
    Importers::Stores importStores() const;

    // The parts below this one that it calls.
    KeywordWork& keywords_;
    BackgroundWork& background_;
    // The row stores it reads and writes.
    AppRows& appRows_;
    KeywordRows& keywordRows_;
    ReadingRows& readingRows_;
    ListingRows& listingRows_;
    AuditRows& auditRows_;
    FunnelRows& funnelRows_;
    // Read for the board's push threshold.
    SettingRows& settingRows_;
    // For the importers' transactions.
    Database& db_;
};

}  // namespace stillbrook
