// The plot's value window, its ticks and the value-to-point mapping.
#include "stillbrook/map/MapDomain.h"

#include <algorithm>
#include <cmath>

#include "stillbrook/board/Board.h"
#include "stillbrook/map/MapNode.h"

namespace stillbrook {

namespace {

constexpr double minimumSpan = 40;

// The place of v between lo and hi as 0…1; a window without span (which the
// range rule never makes, but a caller's domain may) puts every value in its
// middle instead of dividing by zero.
double fraction(double v, double lo, double hi) {
    double span = hi - lo;
    if (!(std::abs(span) > 1e-9)) return 0.5;
    double f = (v - lo) / span;
    if (std::isnan(f)) return 0.5;
    return std::clamp(f, 0.0, 1.0);
}

}  // namespace

std::pair<double, double> MapDomain::range(const std::vector<double>& values) {
    if (values.empty()) return {0, 100};
    auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    double lo = std::max(0.0, std::floor((*lowest - 6) / 5) * 5);
    double hi = std::min(100.0, std::ceil((*highest + 6) / 5) * 5);
    // Values far outside 0-100 snap to an edge; keep the window inside it.
    lo = std::min(lo, 100.0);
    hi = std::max(hi, 0.0);
    while (hi - lo < minimumSpan && !(lo <= 0 && hi >= 100)) {
        if (lo > 0) lo = std::max(0.0, lo - 5);
        if (hi - lo < minimumSpan && hi < 100) hi = std::min(100.0, hi + 5);
    }
    return {lo, hi};
}

std::vector<double> MapDomain::ticks(std::pair<double, double> window) {
    auto [low, high] = window;
    double step = high - low <= 50 ? 10 : 25;
    std::vector<double> out{low};
    for (double t = step * (std::floor(low / step) + 1); t < high - 0.4 * step; t += step) out.push_back(t);
    out.push_back(high);
    return out;
}

MapDomain MapDomain::of(const Board& board) {
    std::vector<double> difficulties, demands;
    for (const auto& row : board.rows) {
        if (row.keyword.hidden) continue;
        for (const auto& [code, cell] : row.cells) {
            if (!cell.check) continue;
            if (cell.check->difficulty) difficulties.push_back(*cell.check->difficulty);
            if (cell.check->demand) demands.push_back(*cell.check->demand);
        }
    }
    auto [x0, x1] = range(difficulties);
    auto [y0, y1] = range(demands);
    return {x0, x1, y0, y1};
}

double MapPlot::x(double difficulty) const {
    MapRect f = field();
    return f.minX() + fraction(difficulty, domain.x0, domain.x1) * f.width;
}

double MapPlot::y(std::optional<double> demand) const {
    if (!demand) return plot.maxY() - 15;
    MapRect f = field();
    return f.maxY() - fraction(*demand, domain.y0, domain.y1) * f.height;
}

MapPoint MapPlot::point(const MapNode& node) const {
    return {x(node.difficulty), y(node.demand)};
}

MapRect MapPlot::sweet(double reach, double threshold) const {
    MapRect f = field();
    double sx = x(reach);
    double sy = y(threshold);
    return {f.minX(), f.minY(), std::max(0.0, sx - f.minX()), std::max(0.0, sy - f.minY())};
}

}  // namespace stillbrook
