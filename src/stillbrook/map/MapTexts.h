#pragma once
// The words the opportunity map and the keyword inspector show, worked out
// without a window: spoken node descriptions, the tooltip's texts, the
// header's counts and help, the inspector's value lines and the rank
// sparkline's scale.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/map/Geometry.h"
#include "stillbrook/map/MapNode.h"
#include "stillbrook/starter/BestOpening.h"

namespace stillbrook {

struct Board;
struct BoardCell;
struct CheckRecord;

namespace MapTexts {

// ---- The map ---------------------------------------------------------------------

// The app's reach: its strength from its ratings plus 30, at most 100.
int reach(std::int64_t ratings);
// "Sweet spot: demand 40 or more, difficulty 67 or less (your reach, from
// your 1.5K ratings)."
std::string sweetSpotHelp(double threshold, double reach, std::int64_t ratings);
// "Your reach · 1.2K ratings".
std::string reachLabel(std::int64_t ratings);
// "Push, demand 41, difficulty 35, rank 12, top 10 in 50 percent of markets".
std::string spoken(const MapNode& node);

// The tooltip of a hovered node.
std::string rankTitle(const MapNode& node, const std::optional<std::string>& market);
std::string rankValue(const MapNode& node);
std::string demandValue(const MapNode& node);
std::string difficultyValue(const MapNode& node);
// Only on a board of two markets or more.
std::optional<std::string> top10Value(const MapNode& node);
// "Also here: a, b, c and 2 more"; empty for an empty list.
std::string alsoHereLine(const std::vector<std::string>& phrases);
// "Germany · Click for details", "Average of 4 markets · Return for details".
std::string tooltipFooter(const MapNode& node, const std::optional<std::string>& market, bool keyboard);
// The other nodes whose discs overlap the hovered one's, best first.
std::vector<std::string> alsoHere(const MapNode& hovered, const std::vector<MapNode>& nodes,
                                  const std::vector<std::pair<std::int64_t, MapPoint>>& points);

// The header's counts over the scope markets (one, or all of the board's).
struct MapCounts {
    int sweet = 0;  // readings in the sweet spot
    int n = 0;      // counted readings
    int top10 = 0;
    bool operator==(const MapCounts&) const = default;
};
MapCounts counts(const Board& board, const std::vector<std::string>& scope, double threshold, double reach);

// The best-opening card's cells of one market and the number of its phrase cells.
struct OpeningCells {
    std::vector<BestOpening::Cell> cells;
    int total = 0;
};
OpeningCells openingCells(const Board& board, const std::string& market);

// ---- The keyword inspector ---------------------------------------------------------

// "no change", "▲ 2 since last check", "▼ 3 since last check".
std::string deltaText(std::optional<int> delta);
// "Rank history over 3 checks: rank 4 on 2026-12-01, not ranked on 2026-12-09"
// or "Rank history: one check so far".
std::string sparkLabel(const std::vector<CheckRecord>& series);
// Why a cell shows no reading.
std::string emptyText(const BoardCell* cell, const std::string& storefront, bool play);
// The Apple Ads account row's value.
std::string accountText(const BoardCell* cell, bool signedIn, bool expired);
// "28 · raw 40 (old)", "Never suggested", "Not probed".
std::string autocompleteText(const CheckRecord& reading);
std::string chartText(const BoardCell* cell, std::optional<int> floor);
std::string astroText(const BoardCell* cell);
// The line under the demand value, by where the demand came from.
std::string demandSourceLine(DemandSource source);
// "This market reads: English, German (deep)".
std::optional<std::string> marketReads(const Board& board, const std::string& storefront);

// ---- The rank sparkline -----------------------------------------------------------

// Where a rank sits from the top (0) to the bottom (1) of the chart, on a log
// scale; ranks outside 1…201 are held at its ends, no rank is the bottom.
double rankFraction(std::optional<int> rank);

}  // namespace MapTexts

}  // namespace stillbrook
