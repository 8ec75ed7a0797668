/*
 * Schedules the repaints of the landing rings and marks but paints nothing itself. A change of the
 * marks goes to landedChanged(), which repaints the cells that differ and wakes the timer; tick()
 * then updates the ringing cells until live() finds none growing. takeLanded() renews the same
 * record of marks without repainting.
 */
#include "quillmere/board/BoardGridRings.h"

#include "quillmere/board/BoardCellView.h"
#include "quillmere/board/BoardGrid.h"
#include "quillmere/model/ShownAppModel.h"
#include "quillmere/theme/Motion.h"

namespace quillmere {

using namespace BoardGridMetrics;

BoardGridRings::BoardGridRings(ShownAppModel& shown, BoardGrid& grid, const BoardGridPlacement& placement)
    : grid_(grid), shown_(shown), placement_(placement) {
    frame_.setInterval(16);
    QObject::connect(&frame_, &QTimer::timeout, &grid_, [this] { tick(); });
}

void BoardGridRings::wake() {
    if (live() && !frame_.isActive()) frame_.start();
}

void BoardGridRings::takeLanded() {
    landedShown_ = shown_.landing().cells();
}

void BoardGridRings::landedChanged() {
    wake();
    const auto& now = shown_.landing().cells();
    auto repaint = [&](const CellRef& cell) {
        const QRectF rect = placement_.cellRect(cell.keywordId, cell.storefront);
        if (!rect.isEmpty())
            grid_.viewport()->update(rect.adjusted(-reach, -reach, reach, reach).toAlignedRect());
    };
    for (const auto& [cell, when] : now) {
        auto shown = landedShown_.find(cell);
        if (shown == landedShown_.end() || shown->second != when) repaint(cell);
    }
    for (const auto& [cell, when] : landedShown_)
        if (!now.contains(cell)) repaint(cell);
    // Stored only after both loops, which compare the new marks with the earlier ones.
    landedShown_ = now;
}

// With reduced motion no ring counts as growing, so wake() starts nothing and a running timer
// stops at its next tick.
bool BoardGridRings::live() const {
    if (Motion::reduced()) return false;
    const auto now = BoardCellView::Clock::now();
    for (const auto& [cell, landed] : shown_.landing().cells())
        if (std::chrono::duration<double>(now - landed).count() < pingSeconds) return true;
    return false;
}

void BoardGridRings::tick() {
    // Only the rings move: their cells (and the ring's reach beyond them)
    // are painted again, one frame past each ring's end to clear it.
    const auto now = BoardCellView::Clock::now();
    for (const auto& [cell, landed] : shown_.landing().cells()) {
        // The extra 0.1 s lets the tick just after a ring's end still repaint its cell; live() is
        // false by then and the timer stops.
        if (std::chrono::duration<double>(now - landed).count() >= pingSeconds + 0.1) continue;
        const QRectF rect = placement_.cellRect(cell.keywordId, cell.storefront);
        if (!rect.isEmpty())
            grid_.viewport()->update(rect.adjusted(-reach, -reach, reach, reach).toAlignedRect());
    }
    if (!live()) frame_.stop();
}

}  // namespace quillmere
