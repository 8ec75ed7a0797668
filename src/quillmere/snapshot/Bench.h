#pragma once
// The --bench mode: times the data paths (board, opportunities, competitors,
// history, map nodes and label placement) over a copy of a user's database
// through the real facade, then the real app model's app switches, then the
// real main window on Qt's off-screen platform (first paint, raster, tab and
// app switches, republishes, job ticks, toasts, scrolling, map hovering).
// Only the secret store (in memory) and icon downloads (off) differ from a
// user's run. QM_BENCH_LOOP turns it into a 12-second loop over one path.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quillmere/snapshot/BenchStats.h"
#include "stillbrook/map/Geometry.h"
#include "stillbrook/map/LabelLayout.h"

class QAbstractScrollArea;
class QWidget;

namespace stillbrook {
struct Board;
struct MapNode;
}  // namespace stillbrook

namespace quillmere::Bench {

struct Request {
    std::string dbPath;
    std::optional<std::int64_t> appFilter;
    int iterations = 7;
    std::optional<std::string> out;
};

// The iteration count of "--iterations": 7 when absent or unreadable, a
// negative count as 0.
int iterationCount(std::optional<std::int64_t> parsed);
// The passes of the app-switch series: N / 2 when N is above 1, else 1.
int passes(int iterations);
// The hover series: max(N, 20).
int hoverCount(int iterations);

// Whether `path` names the same file as the default database (device and
// inode), whatever link or spelling leads to it. False when either is missing.
bool isDefaultDatabase(const std::string& path, const std::string& defaultPath);

// The whole mode: Qt's off-screen platform and the dark look, then run().
// Always 0: every outcome is a line.
int mode(const Request& request, std::ostream& lines);
// One run; the application must exist.
void run(const Request& request, std::ostream& lines);

// The scroll area to drive: depth first over the shown widgets, the widget
// before its children; one counts when its vertical range exceeds 200, and
// the one with the tallest content wins (a later one only when strictly taller).
QAbstractScrollArea* findScroll(QWidget* view);

// ---- Map label placement, in the map's fixed geometry ----
// Bounds B = (58, 18, 780, 632); plot P = B less the 34-point band below.
inline constexpr stillbrook::MapRect labelBounds{58, 18, 780, 632};
inline constexpr stillbrook::MapRect labelPlot{58, 18, 780, 598};
struct LabelInput {
    std::vector<stillbrook::LabelLayout::Item> items;
    std::vector<stillbrook::MapRect> reserved;
};
// The items of the nodes and the three reserved rectangles, over the
// difficulty and demand windows of the board's visible readings.
LabelInput labelInput(const stillbrook::Board& board, const std::vector<stillbrook::MapNode>& nodes);

// ---- Scroll positions ----
// One step of the board scroll series from y with bottom limit L: the
// position shown and the y of the next step (back to 0 after the bottom).
std::pair<double, double> scrollStep(double y, double limit);
// The frame loop's position of frame n over a scroll range.
double loopScrollY(int n, double range);

// "[<id> <first 8 characters of the name>]".
std::string appTag(std::int64_t id, const std::string& name);

}  // namespace quillmere::Bench
