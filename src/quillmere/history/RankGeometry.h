#pragma once
// Where the rank chart puts everything, as pure functions of its inputs and
// its canvas size: the plot rectangle, the logarithmic rank axis, the day
// axis, the day labels, the change markers and their two label lanes, and
// the hover read-out. The widget only paints what these return.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/history/HistorySeries.h"
#include "stillbrook/model/ChangeEntry.h"

namespace quillmere::RankGeometry {

inline constexpr double marginLeft = 52, marginRight = 24, marginTop = 40, marginBottom = 40;
inline constexpr int rankCap = 201;
inline constexpr int ticks[] = {1, 3, 10, 25, 50, 100, 200};
inline constexpr int dayLabels = 7;
inline constexpr int lanes = 2;
inline constexpr double cardWidth = 210;
inline constexpr int unrankedKey = 999;
// ln 10 / ln 201: the lower edge of the top-10 band.
inline constexpr double top10Fraction = 0.4341792774341453;

struct Plot {
    double left = 0, top = 0, width = 0, height = 0;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
};

// The plot inside a canvas of the given size.
Plot plotFor(double canvasWidth, double canvasHeight);

// ln(min(rank, 201)) / ln 201; 1 for an absent rank.
double rankFraction(std::optional<int> rank);

// The days the chart spans; none when no series has a point.
struct Days {
    std::string first;
    std::string last;
    std::int64_t span = 1;  // at least 1
};
std::optional<Days> daysOf(const std::vector<HistorySeries>& series);

double xOf(const Plot& plot, const Days& days, const std::string& day);
double yOf(const Plot& plot, std::optional<int> rank);

// The seven day counts from the first day: (span × i) ÷ 6.
std::vector<std::int64_t> dayLabelCounts(std::int64_t span);

// One marked change: its dashed line and, when a lane was free, its label.
struct Marker {
    stillbrook::ChangeEntry change;
    double x = 0;
    std::string label;
    std::optional<int> lane;
    double labelLeft = 0;
    double labelWidth = 0;
};
// The label of a change: its tactic (unless "other") or field, " · ", its verdict.
std::string markerLabel(const stillbrook::ChangeEntry& change);
// One line per date in the chart's days, held-out changes skipped, labels in
// the first free lane; `measure` gives a label's width.
std::vector<Marker> markers(const std::vector<stillbrook::ChangeEntry>& changes, const Plot& plot,
                            const Days& days, const std::function<double(const std::string&)>& measure);

// The whole day under the hover fraction.
std::string hoverDay(const Days& days, double hover);

// One row of the hover card: the series (by index) and its rank that day.
struct ReadoutRow {
    std::size_t series = 0;
    std::optional<int> rank;
};
// The series with a reading on or before the day, best rank first.
std::vector<ReadoutRow> readout(const std::vector<HistorySeries>& series, const std::string& day);

// The card's left and top edges for a hover line at hx with m rows.
struct Card {
    double left = 0, top = 0, width = cardWidth, height = 0;
};
Card cardFor(const Plot& plot, double hx, std::size_t rows);

// A series' last point carries a dot whose halo reaches this far.
inline constexpr double endDotReach = 9;

// Where a text anchored at its right edge ends so that no series' end dot,
// given by its centre (x, y), covers it: `right` itself, or left of every
// dot that would. `middle` is the text's vertical middle.
double clearOfEnds(double right, double middle, double width, double height,
                   const std::vector<std::pair<double, double>>& ends);

// The hover fraction for a pointer at x in a canvas of that width; none when
// the canvas is too narrow for the margins.
std::optional<double> hoverAt(double x, double canvasWidth);

// What a screen reader hears: "No history yet", or each phrase and its rank.
std::string accessibilityValue(const std::vector<HistorySeries>& series);

}  // namespace quillmere::RankGeometry
