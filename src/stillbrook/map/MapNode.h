#pragma once
// One keyword on the opportunity map, built from the board of the current
// app and its check history, for one market or all of them.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Enums.h"

namespace stillbrook {

struct Board;
struct CheckRecord;

// An earlier position of a node: difficulty across, demand up.
struct TrailPoint {
    double difficulty = 0;
    std::optional<double> demand;
    bool operator==(const TrailPoint&) const = default;
};

struct MapNode {
    std::int64_t id = 0;
    std::string label;
    std::string phrase;
    double difficulty = 50;
    std::optional<double> demand;
    DemandSource source = DemandSource::none;
    int marketsWithDemand = 0;
    int marketCount = 0;
    int checkedMarkets = 0;
    double top10Share = 0;
    std::optional<Verdict> verdict;
    std::optional<int> rank;
    std::string reason;
    std::vector<TrailPoint> trail;
    std::optional<Moment> landed;
    std::string storefront;

    // The map's equality: id, place, verdict, top-10 share and landing time.
    // Phrase, size, rank, reason and trail are not compared, so it must never
    // decide whether to repaint; identical() does.
    bool operator==(const MapNode& other) const;
    bool identical(const MapNode& other) const;
};

// A board cell named by its keyword and market; the landed cells of the app
// model are keyed so.
struct MapCell {
    std::int64_t keywordId = 0;
    std::string storefront;
    auto operator<=>(const MapCell&) const = default;
};

// The check history indexed by keyword and market once, each list in day
// order (readings of one day in history order), so that building nodes
// again for a redraw or another market reads only the newest readings.
class MapHistory {
public:
    explicit MapHistory(const std::vector<CheckRecord>& history);
    // The newest readings of the keyword in the market that a trail can use
    // (those of its six newest days with a difficulty, and any between),
    // oldest first; none when absent.
    const std::vector<const CheckRecord*>* find(std::int64_t keywordId, const std::string& storefront) const;

private:
    std::unordered_map<std::string, std::vector<const CheckRecord*>> index_;
};

namespace MapMath {

// The nodes of the board's visible rows that have a reading in the shown
// markets (the one market given, else all), in board order. Pure.
std::vector<MapNode> nodes(const Board& board, const std::vector<CheckRecord>& history,
                           const std::optional<std::string>& market, const std::map<MapCell, Moment>& landed);
// The same over an index kept while the history stands.
std::vector<MapNode> nodes(const Board& board, const MapHistory& history,
                           const std::optional<std::string>& market, const std::map<MapCell, Moment>& landed);
// Demand (−1 when absent) × (1 − difficulty ÷ 200): high demand at low
// difficulty first.
double score(const MapNode& node);
// Strict comes-before of the map's node order, for a stable sort.
bool nodeOrder(const MapNode& a, const MapNode& b);
// The disc radius: 7 points for one market with demand, up to 15.
double radius(const MapNode& node);

}  // namespace MapMath

}  // namespace stillbrook
