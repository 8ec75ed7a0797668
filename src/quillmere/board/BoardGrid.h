#pragma once
// The board's grid: one scroll area that paints the header row, the listing
// section, the suggested group and the keyword rows itself, with the first
// column pinned while it scrolls sideways. It hit-tests its own clicks,
// shows its own tooltips and menus, answers six keys and Copy, keeps each
// cell's picture until the cell's inputs change, and runs a frame timer only
// while a landing ring is still growing. Each of those is a part it owns:
// where things stand, the painting, the keys, the pointer and the rings.
#include <QAbstractScrollArea>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "quillmere/board/BoardGridPlacement.h"

namespace quillmere {

class BoardGridKeys;
class BoardGridPainter;
class BoardGridPointer;
class BoardGridRings;
class BoardModel;
class BoardState;
class ChecksModel;
class Feedback;
class SelectionState;
class SettingsModel;
class ShownAppModel;

class BoardGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    using Line = BoardGridPlacement::Line;
    using Hit = BoardGridPlacement::Hit;

    BoardGrid(ShownAppModel& shown, ChecksModel& checks, SettingsModel& settings, BoardModel& board,
              SelectionState& selection, Feedback& feedback, BoardState& state, QWidget* parent = nullptr);
    ~BoardGrid() override;

    // Rebuilds the rows and lines from the model's board and the screen state.
    // When only the rows of `changedRows` changed (a check's readings came in)
    // and every line stays where it was, only those rows and the header row
    // are painted again.
    void rebuild(const std::vector<std::int64_t>* changedRows = nullptr);
    // Asks for a repaint of the whole viewport.
    void repaintAll();
    // How many times the whole viewport was asked to repaint (tests read it).
    int wholeRepaints() const { return wholeRepaints_; }

    BoardGridPlacement& placement() const { return *placement_; }
    BoardGridPainter& painter() const { return *painter_; }
    BoardGridKeys& keys() const { return *keys_; }
    BoardGridPointer& pointer() const { return *pointer_; }
    BoardGridRings& rings() const { return *rings_; }
    // Where the suggested group's header widget stands; null without one.
    QWidget* suggestedHeaderWidget() const { return suggestedHeader_; }
    // The no-rows line's text and button, a widget of their own so that a
    // screen reader hears them and the keys reach the button; null while
    // rows show.
    QWidget* noRowsWidget() const { return noRows_; }

    // Asked before a keyword and its readings are deleted; tests answer it.
    static std::function<bool(QWidget* parent, const QString& label)> confirmRemove;

    // The cursor cell, where a keyboard-opened menu acts and opens.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    static constexpr double margin = BoardGridMetrics::margin;
    static constexpr double headerHeight = BoardGridMetrics::headerHeight;

Q_SIGNALS:
    // The user opened a cell's inspector or chose "Show details".
    void cellActivated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void placeSuggestedHeader();
    void placeNoRowsLine();
    void placeLineWidgets();
    // The cell a keyboard-opened menu is for: the cursor's, else the first
    // in view; none while the keys are on the market heads.
    std::optional<CellRef> menuCell() const;
    // That cell in the grid's coordinates, scrolled into view first and
    // made the cursor; empty without one.
    QRect cursorRect();

    ShownAppModel& shown_;
    ChecksModel& checks_;
    SettingsModel& settings_;
    BoardModel& board_;
    SelectionState& selection_;
    Feedback& feedback_;

    BoardState& state_;
    std::unique_ptr<BoardGridPlacement> placement_;
    std::unique_ptr<BoardGridPainter> painter_;
    std::unique_ptr<BoardGridKeys> keys_;
    std::unique_ptr<BoardGridPointer> pointer_;
    std::unique_ptr<BoardGridRings> rings_;
    QWidget* suggestedHeader_ = nullptr;
    QWidget* noRows_ = nullptr;
    // The first rebuild scrolls to the newest market column once.
    bool startAtEnd_ = false;
    int wholeRepaints_ = 0;
};

}  // namespace quillmere
