#pragma once
// Where a market's readings stand in the app's history, per keyword: the
// history screen draws a few phrases of one market and so reads those
// phrases' readings only, instead of every reading of the market.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "stillbrook/model/CheckRecord.h"

namespace quillmere {

// Per keyword id, the positions of its readings in the history, oldest day
// first; readings of one day keep the order they have in the history.
using PhrasePositions = std::map<std::int64_t, std::vector<std::size_t>>;

// The readings at `positions` grouped so.
PhrasePositions phrasePositions(const std::vector<stillbrook::CheckRecord>& history,
                                const std::vector<std::size_t>& positions);

// Every market's readings grouped so, by storefront code.
std::map<std::string, PhrasePositions> indexHistory(const std::vector<stillbrook::CheckRecord>& history);

}  // namespace quillmere
