#pragma once
// The best opening of an app: the one checked cell of a market that is the
// phrase to go after first, with why it was chosen. The keyword map hosts the
// card that shows it.
#include <cstdint>
#include <optional>
#include <string>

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

}  // namespace stillbrook::BestOpening
