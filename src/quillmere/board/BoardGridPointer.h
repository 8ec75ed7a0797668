#pragma once
// The board grid under the pointer: what a click does where it lands, the
// cell the pointer hovers (drawn lifted), the tooltip at a point and the
// menu a right click opens, with what its items do.
#include <QPointF>
#include <QString>
#include <optional>
#include <string>

#include "quillmere/board/BoardGridPlacement.h"
#include "quillmere/boardrules/BoardLogic.h"

class QHelpEvent;
class QMenu;

namespace quillmere {

class BoardGrid;
class BoardModel;
class BoardState;
class ChecksModel;
class Feedback;
class SelectionState;
class ShownAppModel;

class BoardGridPointer {
public:
    using Hit = BoardGridPlacement::Hit;

    BoardGridPointer(ShownAppModel& shown, ChecksModel& checks, BoardModel& board, SelectionState& selection,
                     Feedback& feedback, BoardGrid& grid, BoardState& state,
                     const BoardGridPlacement& placement);

    // The cell under the pointer, if any.
    const std::optional<CellRef>& hover() const { return hover_; }
    // A left click at a point of the viewport.
    void press(const QPointF& point);
    // The remove button of a suggested row pressed (by the pointer, or by
    // assistive technology).
    void removeSuggestion(std::int64_t keywordId);
    // The pointer moved to a point of the viewport, or left it.
    void move(const QPointF& point);
    void leave();
    // The tooltip text at the point, empty for none.
    QString tooltipAt(const QPointF& point) const;
    // Shows the tooltip the event asks for, or hides the one shown.
    void showTooltip(const QHelpEvent* help) const;
    // The menu a right click at the point opens (tests read it); null when none.
    QMenu* menuAt(const QPointF& point);
    // What the no-rows line's button does.
    void runHint(BoardRules::HintAction action);

private:
    void act(BoardRules::MenuAction action, const stillbrook::BoardRow& row,
             const std::optional<std::string>& market);

    BoardGrid& grid_;
    ShownAppModel& shown_;
    ChecksModel& checks_;
    BoardModel& board_;
    SelectionState& selection_;
    Feedback& feedback_;

    BoardState& state_;
    const BoardGridPlacement& placement_;
    std::optional<CellRef> hover_;
    QMenu* menu_ = nullptr;
};

}  // namespace quillmere
