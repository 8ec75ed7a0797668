/*
 * Turns ranks, days and pointer positions into canvas coordinates and back, keeping no state
 * between calls. A caller gets the plot from plotFor and the day range from daysOf, then passes
 * both to the functions that place things. A pointer goes through hoverAt to a fraction, hoverDay
 * to a day, readout to rows and cardFor to a box. Days are compared as text, which matches
 * calendar order only while they are written yyyy-MM-dd with leading zeros.
 */
#include "quillmere/history/RankGeometry.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "quillmere/history/ChangeText.h"
#include "stillbrook/model/Clock.h"

namespace quillmere::RankGeometry {

Plot plotFor(double canvasWidth, double canvasHeight) {
    return {marginLeft, marginTop, canvasWidth - (marginLeft + marginRight),
            canvasHeight - (marginTop + marginBottom)};
}

double rankFraction(std::optional<int> rank) {
    if (!rank) return 1;
    // Rank 1 gives 0, rank 10 about 0.434, and 201 or worse gives 1, the same place as no rank.
    // Ranks must start at 1, since the logarithm of 0 is not finite.
    return std::log(double(std::min(*rank, rankCap))) / std::log(double(rankCap));
}

std::optional<Days> daysOf(const std::vector<HistorySeries>& series) {
    std::optional<Days> days;
    for (const auto& line : series) {
        for (const auto& [day, rank] : line.points) {
            if (!days) {
                days = Days{day, day, 1};
                continue;
            }
            if (day < days->first) days->first = day;
            if (day > days->last) days->last = day;
        }
    }
    // A single day has a difference of 0; the span of 1 keeps xOf from dividing by zero and puts
    // that day on the left edge.
    if (days) days->span = std::max<std::int64_t>(1, stillbrook::Clock::daysBetween(days->first, days->last));
    return days;
}

double xOf(const Plot& plot, const Days& days, const std::string& day) {
    // With the plot's left at 52, a width of 600 and a span of 30, the fifteenth day after the
    // first lies at 352.
    return plot.left +
           plot.width * double(stillbrook::Clock::daysBetween(days.first, day)) / double(days.span);
}

double yOf(const Plot& plot, std::optional<int> rank) {
    return plot.top + plot.height * rankFraction(rank);
}

std::vector<std::int64_t> dayLabelCounts(std::int64_t span) {
    std::vector<std::int64_t> counts;
    // Whole-number division rounds down: a span of 30 gives 0, 5, 10 and so on to 30, and a span
    // of 3 gives 0, 0, 1, 1, 2, 2, 3. The last count equals the span.
    for (int i = 0; i < dayLabels; ++i) counts.push_back((span * i) / (dayLabels - 1));
    return counts;
}

std::string markerLabel(const stillbrook::ChangeEntry& change) {
    const std::string name = change.tactic && *change.tactic != "other" ? ChangeText::tactic(*change.tactic)
                                                                        : ChangeText::field(change.field);
    return name + " \u00B7 " + ChangeText::verdict(change.verdict);
}

std::vector<Marker> markers(const std::vector<stillbrook::ChangeEntry>& changes, const Plot& plot,
                            const Days& days, const std::function<double(const std::string&)>& measure) {
    std::vector<stillbrook::ChangeEntry> sorted = changes;
    // Lanes are filled from left to right, so dates must ascend. A stable sort lets the first
    // change given for a date be the one marked.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.date < b.date; });
    std::set<std::string> marked;
    std::vector<double> laneEnds;
    std::vector<Marker> out;
    for (const auto& change : sorted) {
        // A held-out change is passed over before its date is recorded, so it does not block
        // another change of the same day.
        if (change.date < days.first || change.date > days.last || change.heldOut ||
            marked.count(change.date))
            continue;
        marked.insert(change.date);
        Marker marker;
        marker.change = change;
        marker.x = xOf(plot, days, change.date);
        marker.label = markerLabel(change);
        marker.labelWidth = measure(marker.label);
        // A label near the right edge is pulled back inside: with the edge at 652, a label 80 wide
        // for a line at 640 starts at 572, not 644.
        marker.labelLeft = std::min(marker.x + 4, plot.right() - marker.labelWidth);
        std::size_t lane = laneEnds.size();
        for (std::size_t k = 0; k < laneEnds.size(); ++k) {
            // A lane is free when its last label ends more than 8 before this one. After an end at
            // 150, a label at 160 fits, while one at 155 tries the next lane.
            if (laneEnds[k] + 8 < marker.labelLeft) {
                lane = k;
                break;
            }
        }
        // An index equal to the number of lanes in use means a new one is wanted. Once both are
        // taken the marker is still returned, without a lane.
        if (lane < std::size_t(lanes)) {
            if (lane == laneEnds.size()) laneEnds.push_back(0);
            laneEnds[lane] = marker.labelLeft + marker.labelWidth;
            marker.lane = int(lane);
        }
        out.push_back(std::move(marker));
    }
    return out;
}

std::string hoverDay(const Days& days, double hover) {
    const auto n = static_cast<std::int64_t>(std::round(hover * double(days.span)));
    return stillbrook::Clock::addDays(days.first, n);
}

std::vector<ReadoutRow> readout(const std::vector<HistorySeries>& series, const std::string& day) {
    std::vector<ReadoutRow> rows;
    for (std::size_t i = 0; i < series.size(); ++i) {
        const auto& points = series[i].points;
        // Walking back from the end finds the latest reading up to the day, so a gap shows the
        // rank before it. This needs points in ascending day order; a series that starts later
        // gets no row.
        for (auto point = points.rbegin(); point != points.rend(); ++point) {
            if (point->first <= day) {
                rows.push_back({i, point->second});
                break;
            }
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const ReadoutRow& a, const ReadoutRow& b) {
        // Phrases without a rank sort as 999, behind the ranks below that, and ties keep series
        // order.
        return a.rank.value_or(unrankedKey) < b.rank.value_or(unrankedKey);
    });
    return rows;
}

Card cardFor(const Plot& plot, double hx, std::size_t rows) {
    Card card;
    card.height = 16.0 * double(rows) + 26;
    // With the plot's right edge at 652, a line at 400 has its card at 414; at 500 the card would
    // end at 724, so it goes left, to 276.
    card.left = hx + 14 + cardWidth > plot.right() ? hx - 14 - cardWidth : hx + 14;
    card.top = plot.top + 6;
    return card;
}

double clearOfEnds(double right, double middle, double width, double height,
                   const std::vector<std::pair<double, double>>& ends) {
    constexpr double gap = 2;
    // Each move goes left past one more dot, so the dots bound the passes.
    for (std::size_t pass = 0; pass <= ends.size(); ++pass) {
        bool moved = false;
        for (const auto& [x, y] : ends) {
            const bool across = std::abs(y - middle) < height / 2 + endDotReach;
            const bool along = x + endDotReach > right - width && x - endDotReach < right;
            if (across && along) {
                // For a label ending at 646 and a dot at 652, the new end is 641. The dot no
                // longer meets the test there, but the move may have brought the label under a dot
                // checked earlier, hence another pass.
                right = x - endDotReach - gap;
                moved = true;
            }
        }
        if (!moved) break;
    }
    return right;
}

std::optional<double> hoverAt(double x, double canvasWidth) {
    const double width = canvasWidth - marginLeft - marginRight;
    if (width <= 0) return std::nullopt;
    // A pointer in the side margins counts as the nearest end of the plot. The width test above
    // keeps this from dividing by zero or by a negative width.
    return std::clamp((x - marginLeft) / width, 0.0, 1.0);
}

std::string accessibilityValue(const std::vector<HistorySeries>& series) {
    if (series.empty()) return "No history yet";
    std::string value;
    for (const auto& line : series) {
        if (!value.empty()) value += ", ";
        // The last point is read as the current rank. A series without points and one whose last
        // reading has no rank are both spoken as "not ranked".
        const bool ranked = !line.points.empty() && line.points.back().second;
        value +=
            line.label + " " + (ranked ? "rank " + std::to_string(*line.points.back().second) : "not ranked");
    }
    return value;
}

}  // namespace quillmere::RankGeometry
