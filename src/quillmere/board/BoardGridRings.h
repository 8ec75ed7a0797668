#pragma once
// The board grid's landing rings: a frame timer that runs only while a ring
// is still growing and repaints the rings' cells alone, and the landed marks
// as last painted, so that a mark that came or went repaints its cell only.
#include <QTimer>
#include <chrono>
#include <map>

#include "quillmere/boardrules/BoardLogic.h"

namespace quillmere {

class ShownAppModel;
class BoardGrid;
class BoardGridPlacement;

class BoardGridRings {
public:
    BoardGridRings(ShownAppModel& shown, BoardGrid& grid, const BoardGridPlacement& placement);

    bool frameTimerActive() const { return frame_.isActive(); }
    // Starts the frame timer when a ring is growing.
    void wake();
    // Takes the model's landed marks as painted (the whole grid is painted anew).
    void takeLanded();
    // The model's landed marks changed: repaints the cells whose mark came,
    // went or landed again.
    void landedChanged();

private:
    bool live() const;
    void tick();

    BoardGrid& grid_;
    ShownAppModel& shown_;

    const BoardGridPlacement& placement_;
    QTimer frame_;
    // The landed marks as last painted.
    std::map<CellRef, std::chrono::steady_clock::time_point> landedShown_;
};

}  // namespace quillmere
