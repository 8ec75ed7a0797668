#pragma once
// The best opening of an app: the one checked cell of a market that is the
// phrase to go after first, with why it was chosen. The keyword map hosts the
// card that shows it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stillbrook::BestOpening {

// One checked cell the choice looks at.
struct Cell {
    std::int64_t keywordId = 0;
    std::string phrase;
    std::string storefront;
    std::optional<int> demand;
    std::optional<int> difficulty;
    // The user's app's rank there.
    std::optional<int> rank;

    bool operator==(const Cell&) const = default;
};

// The chosen cell, whether it lies within the user's reach, and the one line
// that explains the choice.
struct Pick {
    Cell cell;
    bool inReach = false;
    std::string line;

    bool operator==(const Pick&) const = default;
};

// The best opening among the cells: the best of the sweet cells (demand at
// least the threshold, difficulty at most the reach, the app not already in
// the top three), else the closest cell with some demand; none when no cell
// qualifies. Pure.
std::optional<Pick> choose(const std::vector<Cell>& cells, int threshold, int reach);

}  // namespace stillbrook::BestOpening
