// Patches of a shown board: the rows a check run's readings changed, compared
// with the shown board's own, and the overview's counts moved by those rows
// alone (a copy or a whole count of a 500 x 52 board on every reading cost
// more than the reading itself).
#include <algorithm>
#include <map>

#include "stillbrook/board/BoardAssembly.h"
#include "stillbrook/board/Competitors.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/model/CheckRecord.h"

namespace stillbrook {

namespace {

// What a cell's newest reading gives the list of rivals ahead: the first
// page's apps above the app's rank, and the phrase they are ahead on.
bool sameAhead(const BoardRow& row, const std::optional<CheckRecord>& check,
               const std::optional<CheckRecord>& other) {
    auto ahead = [&](const std::optional<CheckRecord>& c) {
        std::vector<const StoreApp*> apps;
        if (!c) return apps;
        const int ours = c->rank.value_or(Competitors::unrankedForAhead);
        for (std::size_t i = 0; i < c->topApps.size() && i < 10; ++i)
            if (int(i) + 1 < ours) apps.push_back(&c->topApps[i]);
        return apps;
    };
    const auto a = ahead(check), b = ahead(other);
    if (a.empty() && b.empty()) return true;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(*a[i] == *b[i])) return false;
    auto phrase = [&](const CheckRecord& c) { return c.term.empty() ? row.keyword.label : c.term; };
    return phrase(*check) == phrase(*other);
}

// Whether replacing the row moves any cell's rivals ahead.
bool aheadMoves(const BoardRow& before, const BoardRow& after) {
    if (!(before.keyword == after.keyword)) return true;
    static const std::optional<CheckRecord> none;
    for (const auto& [market, cell] : after.cells) {
        auto old = before.cells.find(market);
        if (!sameAhead(after, old == before.cells.end() ? none : old->second.check, cell.check)) return true;
    }
    for (const auto& [market, cell] : before.cells)
        if (!after.cells.contains(market) && !sameAhead(before, cell.check, none)) return true;
    return false;
}

std::map<std::int64_t, std::size_t> rowPlaces(const Board& board) {
    std::map<std::int64_t, std::size_t> places;
    for (std::size_t i = 0; i < board.rows.size(); ++i) places.emplace(board.rows[i].keyword.id, i);
    return places;
}

// The counts of the shown board with the patch's rows in their places: only
// those rows are counted (the held counts, else the board's once).
void countPatch(BoardPatch& patch, const Board& shown, const Board::OverviewTally* tally) {
    if (patch.rows.empty()) return;
    Board::OverviewTally counts = tally ? *tally : Board::OverviewTally(shown);
    for (const auto& [index, row] : patch.rows) {
        counts.remove(shown.rows[index]);
        counts.add(row);
    }
    patch.tally = std::move(counts);
}

// The patch of rows read as stored now: each row the shown board holds that
// differs from it; a row it lacks makes no patch.
BoardPatch patchOfRows(std::int64_t appId, const std::string& store, std::vector<BoardRow> rows,
                       const Board& shown, const Board::OverviewTally* tally) {
    BoardPatch patch{.appId = appId, .store = store};
    if (rows.empty()) return patch;
    const auto places = rowPlaces(shown);
    for (auto& row : rows) {
        auto it = places.find(row.keyword.id);
        if (it == places.end()) {
            patch.whole = true;
            patch.rows.clear();
            return patch;
        }
        patch.seen.push_back(row.keyword.id);
        const BoardRow& before = shown.rows[it->second];
        if (before == row) continue;
        if (aheadMoves(before, row)) patch.aheadMoved = true;
        patch.rows.emplace_back(it->second, std::move(row));
    }
    countPatch(patch, shown, tally);
    return patch;
}

}  // namespace

BoardPatch ReportWork::boardPatchSince(std::int64_t appId, const std::string& store, bool includeHidden,
                                       const std::string& since,
                                       const std::optional<std::vector<std::int64_t>>& keywords,
                                       const std::optional<std::vector<std::string>>& storefronts,
                                       const Board& shown, const Board::OverviewTally* tally) {
    auto readings = boardReadingsSince(appId, store, includeHidden, since, keywords, storefronts, &shown);
    BoardPatch patch = patchOfRows(appId, store, std::move(readings.rows), shown, tally);
    patch.newest = std::move(readings.newest);
    return patch;
}

BoardPatch ReportWork::boardPatchOf(std::int64_t appId, const std::string& store, bool includeHidden,
                                    const std::vector<std::int64_t>& keywords, const Board& shown,
                                    const Board::OverviewTally* tally) {
    return patchOfRows(appId, store, boardRowsOf(appId, store, includeHidden, keywords), shown, tally);
}

BoardPatch ReportWork::boardPatchWith(std::int64_t appId, const std::string& store, const Board& shown,
                                      const Board::OverviewTally* tally,
                                      const std::vector<CheckRecord>& readings) {
    BoardPatch patch{.appId = appId, .store = store};
    const auto places = rowPlaces(shown);
    std::map<std::size_t, BoardRow> placed;
    std::vector<std::int64_t> unplaced;
    for (const auto& reading : readings) {
        auto it = places.find(reading.keywordId);
        std::optional<BoardRow> row;
        if (it != places.end()) {
            auto done = placed.find(it->second);
            row = Boards::withReading(done != placed.end() ? done->second : shown.rows[it->second], reading);
        }
        // A row the board lacks, or a cell its row cannot tell: read again.
        if (row)
            placed.insert_or_assign(it->second, std::move(*row));
        else if (std::find(unplaced.begin(), unplaced.end(), reading.keywordId) == unplaced.end())
            unplaced.push_back(reading.keywordId);
    }
    for (auto& [index, row] : placed) {
        // A row read again is shown as read, not as placed.
        if (std::find(unplaced.begin(), unplaced.end(), row.keyword.id) != unplaced.end()) continue;
        if (row == shown.rows[index]) continue;
        patch.seen.push_back(row.keyword.id);
        if (aheadMoves(shown.rows[index], row)) patch.aheadMoved = true;
        patch.rows.emplace_back(index, std::move(row));
    }
    patch.unplaced = std::move(unplaced);
    countPatch(patch, shown, tally);
    return patch;
}

BoardPatch ReportWork::boardHeadPatch(std::int64_t appId, const std::string& store) {
    return BoardPatch{.appId = appId, .store = store, .head = boardHead(appId, store)};
}

}  // namespace stillbrook
