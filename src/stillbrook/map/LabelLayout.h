#pragma once
// Places the map's node labels so that none overlaps another, covers a node
// or a fixed text of the map, with a leader line for a label set away from
// its node and a count badge where close nodes share one label; and answers
// the arrow keys: the next node in a direction. Pure geometry.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "stillbrook/map/Geometry.h"

namespace stillbrook::LabelLayout {

struct Item {
    std::int64_t id = 0;
    MapPoint center;
    double radius = 0;  // no label enters it (the caller's margin included)
    MapSize size;       // the label text's size
    double priority = 0;
};

struct Placed {
    std::int64_t id = 0;
    MapRect rect;                                 // the text, without the badge
    std::optional<std::vector<MapPoint>> leader;  // start near the node, end on the label
    std::vector<std::int64_t> joined;             // nodes folded into this label
    std::optional<MapRect> badge;

    bool operator==(const Placed&) const = default;
};

using BadgeSize = std::function<MapSize(int count)>;

// The ring gaps tried from the inside out.
const std::vector<double>& rings();
// (angle, cost) pairs: the first eight near the node, all sixteen further out.
std::vector<std::pair<double, double>> directions(bool near);
// (digits + 1) × 7 + 10 wide, 15 high.
MapSize defaultBadgeSize(int count);

std::map<std::int64_t, Placed> place(const std::vector<Item>& items, const MapRect& bounds,
                                     const std::vector<MapRect>& reserved, double stackDistance,
                                     const BadgeSize& badgeSize = defaultBadgeSize);

// The id of the node next in the direction (dx, dy) from `from`, or none.
std::optional<std::int64_t> neighbour(MapPoint from, double dx, double dy,
                                      const std::vector<std::pair<std::int64_t, MapPoint>>& among,
                                      std::optional<std::int64_t> excluding);

// Whether the segment a–b passes through the rectangle (sampled about every
// 4 points, both ends included).
bool segmentHits(MapPoint a, MapPoint b, const MapRect& rect);

}  // namespace stillbrook::LabelLayout
