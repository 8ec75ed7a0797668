#pragma once
// Points, sizes and rectangles of the map's drawing space: x grows to the
// right, y downwards, in points.
#include <algorithm>
#include <cmath>

namespace stillbrook {

struct MapPoint {
    double x = 0;
    double y = 0;
    bool operator==(const MapPoint&) const = default;
};

struct MapSize {
    double width = 0;
    double height = 0;
    bool operator==(const MapSize&) const = default;
};

struct MapRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const MapRect&) const = default;
    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    bool empty() const { return width <= 0 || height <= 0; }
    // Minimum edges inside, maximum edges outside.
    bool contains(MapPoint p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    // Wholly inside, edges included.
    bool contains(const MapRect& r) const {
        return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
    }
    // Overlap of some area: rectangles that only share an edge do not meet.
    bool intersects(const MapRect& r) const {
        return !empty() && !r.empty() && minX() < r.maxX() && r.minX() < maxX() && minY() < r.maxY() &&
               r.minY() < maxY();
    }
    MapRect grown(double dx, double dy) const { return {x - dx, y - dy, width + 2 * dx, height + 2 * dy}; }
    // The point of the rectangle nearest to p.
    MapPoint clamp(MapPoint p) const {
        return {std::clamp(p.x, minX(), std::max(minX(), maxX())),
                std::clamp(p.y, minY(), std::max(minY(), maxY()))};
    }
};

inline double distance(MapPoint a, MapPoint b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace stillbrook
