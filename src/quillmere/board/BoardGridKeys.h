#pragma once
// The board grid by the keyboard and to assistive technologies. Tab into the
// grid lands on the market heads (one stop: the left and right arrows go
// along them, Space or Return presses one, Down or Tab goes on to the
// cells); Shift+Tab from the cells comes back to them. On the cells the
// arrows move the cursor, Return opens, Escape closes, and Copy copies; each
// move is told to assistive technology, as are the names of the heads and
// the rows of searched-listing chips.
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/boardrules/BoardLogic.h"

class QKeyEvent;

namespace quillmere {

class ShownAppModel;
class BoardGrid;
class BoardGridPlacement;
class BoardState;

class BoardGridKeys {
public:
    BoardGridKeys(ShownAppModel& shown, BoardGrid& grid, BoardState& state, BoardGridPlacement& placement);

    // The head the keyboard stands on, if any; none puts the keys on the cells.
    const std::optional<std::string>& focusedHead() const { return headFocus_; }
    void setHeadFocus(std::optional<std::string> market);
    // The head's click: sorts by rank there, or back to the default order.
    void pressHead(const std::string& market);
    // The cell the arrows stand on, if any.
    std::optional<CellRef> cursorCell() const;
    // Scrolls by the least amount that shows the cell.
    void scrollToCell(const CellRef& cell);

    // A key pressed in the grid: accepted when the grid acts on it.
    void keyPress(QKeyEvent* event);
    // The keys came into the grid: by Tab to the heads, otherwise to the cells.
    void focusIn(Qt::FocusReason reason);
    // Tab or Shift+Tab inside the grid, between the heads and the cells;
    // false when it leaves the grid.
    bool nextPrev(bool next);
    // Tells assistive technology which cell the arrows moved to.
    void announceCursor();
    // The row of `keywordId` is about to go (removed, hidden): the cursor
    // on it moves to the next row's cell in the same market, else the
    // previous row's, else to none.
    void leaveRow(std::int64_t keywordId);
    // The grid's rows were placed anew: a cursor whose row went moves
    // beside where it stood, as leaveRow does.
    void rowsPlaced();

    QString accessibleName() const;
    // What the head says to assistive technologies, and its help text.
    QString headAccessible(const std::string& market) const;
    QString headHelp(const std::string& market) const;
    // What a market's row of chips says to assistive technologies:
    // "Searched listings: " and every chip's text.
    QString claimsAccessible(const std::string& market) const;

private:
    bool headKey(QKeyEvent* event);
    void scrollToHead(const std::string& market);
    void applyKey(const BoardRules::KeyOutcome& outcome);
    void copy();

    BoardGrid& grid_;
    ShownAppModel& shown_;

    BoardState& state_;
    BoardGridPlacement& placement_;
    std::optional<std::string> headFocus_;
    // The head the keyboard was last on, where it comes back to.
    std::string lastHead_;
    // A cursor cell not yet scrolled to when it was to be told: it is told
    // once it is in view.
    bool untold_ = false;
    // Set while the grid takes the keys, when the part they start on is
    // told once, after the grid's own focus news.
    bool enteringGrid_ = false;
    // The keywords of the rows as last placed, in order.
    std::vector<std::int64_t> rowOrder_;
};

}  // namespace quillmere
