#pragma once
// Every reading of a board scored as an opportunity, and the board as compact
// text for the AI researcher.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "stillbrook/board/Board.h"

namespace stillbrook::Boards {

// Highest score first; equal scores by phrase, then storefront. `shares` is
// the app's revenue share per market (empty without revenue data).
std::vector<Opportunity> opportunities(const Board& board, const std::map<std::string, double>& shares);
// The same list after the rows of some keywords changed: `shown` is the list
// of the board before, with the same shares; only those rows are scored again
// and put where the whole list puts them.
std::vector<Opportunity> opportunitiesReplacing(const std::vector<Opportunity>& shown, const Board& board,
                                                const std::map<std::string, double>& shares,
                                                const std::set<std::int64_t>& keywords);

// Header, one line per listing row and one per keyword (the first 220 rows).
// Outside text cannot open or close a data block of the prompt it goes into.
std::string context(const Board& board);

}  // namespace stillbrook::Boards
