// Choosing the one cell of a market most worth taking now, and the sentence
// that says why.
#include "stillbrook/starter/BestOpening.h"

#include <algorithm>

#include "stillbrook/starter/Starter.h"

namespace stillbrook::BestOpening {

namespace {

// Equal demand, difficulty and phrase keep the input order: only a strictly
// better cell replaces the one held.
template <typename Better>
const Cell* best(const std::vector<const Cell*>& cells, Better better) {
    // Stays null only for an empty list; otherwise it points at one of the caller's cells, which
    // have to outlive the result.
    const Cell* held = nullptr;
    for (const Cell* cell : cells)
        if (!held || better(*cell, *held)) held = cell;
    return held;
}

}  // namespace

std::optional<Pick> choose(const std::vector<Cell>& cells, int threshold, int reach) {
    std::vector<const Cell*> open;
    // A cell missing demand or difficulty is dropped here, which is what lets the code below
    // dereference both without a check. Rank 3 drops out, while rank 4 or no rank stays.
    for (const auto& cell : cells)
        if (cell.demand && cell.difficulty && !(cell.rank && *cell.rank <= 3)) open.push_back(&cell);

    std::vector<const Cell*> sweet;
    for (const Cell* cell : open)
        if (*cell->demand >= threshold && *cell->difficulty <= reach) sweet.push_back(cell);
    if (!sweet.empty()) {
        const Cell* pick = best(sweet, [](const Cell& a, const Cell& b) {
            if (*a.demand != *b.demand) return *a.demand > *b.demand;
            if (*a.difficulty != *b.difficulty) return *a.difficulty < *b.difficulty;
            return Starter::textLess(a.phrase, b.phrase);
        });
        std::string line = "People search for it and your ratings can reach it. ";
        line += pick->rank ? "You sit #" + std::to_string(*pick->rank) +
                                 " now, so a place in your name or subtitle could move you up."
                           : std::string("You are not in the results yet, so it is room to take.");
        return Pick{*pick, true, line};
    }

    std::vector<const Cell*> fallback;
    // Demand 0 never becomes the fallback, however low its difficulty.
    for (const Cell* cell : open)
        if (*cell->demand >= 1) fallback.push_back(cell);
    if (fallback.empty()) return std::nullopt;
    // Counts only the shortfalls: with threshold 40 and reach 30, demand 25 and difficulty 50 give
    // 15 + 20 = 35, while demand 90 earns nothing beyond the threshold.
    auto distance = [&](const Cell& c) {
        return double(std::max(0, threshold - *c.demand) + std::max(0, *c.difficulty - reach));
    };
    const Cell* pick = best(fallback, [&](const Cell& a, const Cell& b) {
        if (distance(a) != distance(b)) return distance(a) < distance(b);
        if (*a.demand != *b.demand) return *a.demand > *b.demand;
        return Starter::textLess(a.phrase, b.phrase);
    });
    std::string line = "Nothing sits in your sweet spot yet. This is the closest. ";
    // No sweet cell exists at this point, so a difficulty within reach means the demand must be
    // what falls short. A cell that misses on both counts gets the difficulty sentence alone.
    line += *pick->difficulty <= reach
                ? "Demand " + std::to_string(*pick->demand) + " is under the " + std::to_string(threshold) +
                      " the sweet spot asks for."
                : "Difficulty " + std::to_string(*pick->difficulty) + " is above your reach of " +
                      std::to_string(reach) + "; more ratings bring it closer.";
    return Pick{*pick, false, line};
}

}  // namespace stillbrook::BestOpening
