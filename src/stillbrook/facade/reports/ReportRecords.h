#pragma once
// The records the board and reports part hands out besides the board itself.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "stillbrook/board/Board.h"

namespace stillbrook {

// What changed in a board shown since it was read, to be put into it in
// place instead of reading it whole: made against that board (ReportWork's
// boardPatch... functions), from the readings a check run stored since,
// whoever brings them (the run's own sink, a poll, the run's end).
struct BoardPatch {
    // The app and store of the board it was made against; it goes into no
    // other board.
    std::int64_t appId = 0;
    std::string store{};
    // The rows that differ from that board's, by their place in it.
    std::vector<std::pair<std::size_t, BoardRow>> rows{};
    // The overview's counts the board has with those rows; set with them.
    std::optional<Board::OverviewTally> tally{};
    // The board's new head (everything but its rows), when the patch has one.
    std::optional<Board> head{};
    // No patch could be made: a reading of a keyword the board has no row
    // of, or a read that failed. The board is read whole instead.
    bool whole = false;
    // The keywords whose rows were looked at, changed or not, and whether a
    // changed row moves some cell's rivals ahead.
    std::vector<std::int64_t> seen{};
    bool aheadMoved = false;
    // The keywords whose readings the board's own rows could not place: their
    // rows are to be read (boardPatchOf).
    std::vector<std::int64_t> unplaced{};
    // The newest storing moment among the readings read (none when nothing
    // was stored, or the readings were handed in).
    std::optional<std::string> newest{};

    bool empty() const { return rows.empty() && !head; }
};

}  // namespace stillbrook
