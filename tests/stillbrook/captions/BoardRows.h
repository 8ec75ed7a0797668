#pragma once
// One keyword of a board with its latest reading in one market, for the
// caption tests of the core and of the captions page.
#include <optional>
#include <string>

#include "stillbrook/board/Board.h"

namespace captionfixtures {

inline stillbrook::BoardRow boardRow(std::int64_t id, const std::string& phrase, std::optional<int> rank,
                                     std::optional<int> demand, const std::string& market = "us",
                                     bool hidden = false) {
    stillbrook::BoardRow row;
    row.keyword.id = id;
    row.keyword.hidden = hidden;
    stillbrook::BoardCell cell;
    cell.storefront = market;
    cell.phrase = phrase;
    stillbrook::CheckRecord check;
    check.rank = rank;
    check.demand = demand;
    check.resultsSeen = 40;
    cell.check = check;
    row.cells[market] = cell;
    return row;
}

}  // namespace captionfixtures
