#pragma once
// The plot's value window (difficulty across, demand up, both 0-100), its
// grid ticks, and the geometry every map layer shares: the plot and field
// rectangles, the value-to-point mapping and the sweet-spot corner.
#include <optional>
#include <utility>
#include <vector>

#include "stillbrook/map/Geometry.h"

namespace stillbrook {

struct Board;
struct MapNode;

struct MapDomain {
    double x0 = 0;
    double x1 = 100;
    double y0 = 0;
    double y1 = 100;
    bool operator==(const MapDomain&) const = default;

    // The window for one axis: padded by 6, snapped outward to fives inside
    // 0-100 and widened, low end first, to a span of at least 40.
    static std::pair<double, double> range(const std::vector<double>& values);
    // Low end, the inner multiples of 10 (span up to 50) or 25 that keep clear
    // of the high end, high end.
    static std::vector<double> ticks(std::pair<double, double> window);
    // While a first run reads the first phrases.
    static MapDomain firstRun() { return {0, 95, 0, 80}; }
    // Over every reading of the board's visible rows in all its markets, so
    // that picking a market never moves the axes.
    static MapDomain of(const Board& board);
};

// The value-to-point mapping of one plot rectangle.
struct MapPlot {
    static constexpr double bandHeight = 34;  // the not-measured band below the field
    MapRect plot;
    MapDomain domain;

    // The plot of an area w × h: margins 58 left, 18 top, 26 right, 50 below.
    static MapRect plotIn(double width, double height) { return {58, 18, width - 84, height - 68}; }

    MapRect field() const { return {plot.x, plot.y, plot.width, plot.height - bandHeight}; }
    double x(double difficulty) const;
    // A demand inside the field; no demand sits on the band's centre line.
    double y(std::optional<double> demand) const;
    MapPoint point(const MapNode& node) const;
    MapPoint point(double difficulty, std::optional<double> demand) const {
        return {x(difficulty), y(demand)};
    }
    // The sweet spot: from the field's top-left corner to the reach across and
    // the threshold up; empty when either lies outside the window.
    MapRect sweet(double reach, double threshold) const;
};

}  // namespace stillbrook
