/*
 * Moves the keyboard's place in the grid, which is either a market head, kept here, or the cell
 * cursor, kept in BoardState. A key press goes to the focused head first; otherwise BoardRules
 * decides the outcome and applyKey carries it out by setting the cursor and the selection,
 * scrolling, and telling the screen reader. A screen reader can be told of a cell only once it is
 * in view, so a cell reached before the scroll is remembered as untold. The row order of the last
 * placement is also kept, so that a cursor whose row disappears can move to a neighbour.
 */
#include "quillmere/board/BoardGridKeys.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "quillmere/board/BoardGrid.h"
#include "quillmere/board/BoardState.h"
#include "quillmere/model/ShownAppModel.h"
#include "quillmere/theme/Text.h"

namespace quillmere {

using namespace BoardGridMetrics;

BoardGridKeys::BoardGridKeys(ShownAppModel& shown, BoardGrid& grid, BoardState& state,
                             BoardGridPlacement& placement)
    : grid_(grid), shown_(shown), state_(state), placement_(placement) {}

// Uses the same marketHead as headHelp with the sort now in force, so the spoken text and the help
// text cannot disagree about the order. Empty without a board.
QString BoardGridKeys::headAccessible(const std::string& market) const {
    const auto& board = shown_.board();
    if (!board) return {};
    return BoardRules::marketHead(*board, market, state_.sort(),
                                  placement_.rows().ownListMarkets.count(market) > 0)
        .accessible;
}

QString BoardGridKeys::headHelp(const std::string& market) const {
    const auto& board = shown_.board();
    if (!board) return {};
    return BoardRules::marketHead(*board, market, state_.sort(),
                                  placement_.rows().ownListMarkets.count(market) > 0)
        .help;
}

// The next sort is worked out from the present one, so pressing the same head again can give
// another result.
void BoardGridKeys::pressHead(const std::string& market) {
    state_.setSort(BoardRules::headClick(state_.sort(), market));
}

// Passing no market gives the keys back to the cells. The early return keeps a repeated call from
// repainting or telling the same head twice, and lastHead_ outlives the clearing so that a later
// Tab or Shift+Tab can return to that head.
void BoardGridKeys::setHeadFocus(std::optional<std::string> market) {
    if (market == headFocus_) return;
    headFocus_ = std::move(market);
    if (headFocus_) {
        lastHead_ = *headFocus_;
        scrollToHead(*headFocus_);
    }
    grid_.repaintAll();
    // As the grid takes the keys the part they start on is told after Qt's
    // own news of the grid (announceFocusedPart), and only then.
    if (!QAccessible::isActive() || !grid_.hasFocus() || enteringGrid_) return;
    // Assistive technologies follow the keyboard to the head, or back to
    // the cell the arrows stand on.
    if (headFocus_) {
        const auto all = placement_.markets();
        QAccessibleEvent moved(&grid_, QAccessible::Focus);
        // The grid's accessible children are the heads in market order, then the cells in view, so
        // the third market's head is child 2.
        moved.setChild(int(std::find(all.begin(), all.end(), *headFocus_) - all.begin()));
        QAccessible::updateAccessibility(&moved);
    } else if (state_.cursor()) {
        // Called directly because the cursor itself has not moved, so no change of cursor would
        // bring the announcement.
        announceCursor();
    } else if (const auto cells = placement_.visibleCells(); !cells.empty()) {
        // Without a cursor the arrows start on the first cell in view: the
        // keys stand there, and it is told (cursorChanged).
        state_.setCursor(cells.front());
    }
}

std::optional<CellRef> BoardGridKeys::cursorCell() const {
    return state_.cursor();
}

void BoardGridKeys::announceCursor() {
    const auto cursor = state_.cursor();
    // Cleared before the early return, so that a cell left untold earlier is not announced once
    // there is no cursor or the grid has lost the keys.
    untold_ = false;
    if (!QAccessible::isActive() || !grid_.hasFocus() || !cursor) return;
    // A screen reader reads the cell the arrows moved to, as it reads a head.
    const auto cells = placement_.visibleCells();
    const auto at = std::find(cells.begin(), cells.end(), *cursor);
    // A cell the arrows moved past the shown rows is told once the grid has
    // scrolled to it (applyKey), as the grid's children are the cells in view.
    untold_ = at == cells.end();
    if (untold_) return;
    QAccessibleEvent moved(&grid_, QAccessible::Focus);
    // Cells are numbered after the heads: with 4 markets, the second cell in view is child 4 + 1 =
    // 5.
    moved.setChild(int(placement_.markets().size()) + int(at - cells.begin()));
    QAccessible::updateAccessibility(&moved);
}

namespace {

// The row that takes the place of `gone` among `order`: the first after it
// that `stays`, else the nearest before it.
std::optional<std::int64_t> besideRow(const std::vector<std::int64_t>& order, std::int64_t gone,
                                      const std::function<bool(std::int64_t)>& stays) {
    // With the order 10, 20, 30, 40 and row 20 gone, 30 is taken if it stays, else 40, and 10 only
    // if neither does. There is no answer if the row is not in the order or no other row stays.
    const auto at = std::find(order.begin(), order.end(), gone);
    if (at == order.end()) return std::nullopt;
    for (auto next = at + 1; next != order.end(); ++next)
        if (stays(*next)) return *next;
    // The step back is taken inside the condition, so the first row is tested too and the gone row
    // itself is not.
    for (auto before = at; before != order.begin();)
        if (stays(*--before)) return *before;
    return std::nullopt;
}

}  // namespace

// Moves the cursor off a row while that row is still in the kept order. Every other row counts as
// staying, so the cursor goes to the row right below, or right above when it was the last, in the
// same market. With no other row it is cleared.
void BoardGridKeys::leaveRow(std::int64_t keywordId) {
    const auto cursor = state_.cursor();
    if (!cursor || cursor->keywordId != keywordId) return;
    const auto beside = besideRow(rowOrder_, keywordId, [&](std::int64_t id) { return id != keywordId; });
    state_.setCursor(beside ? std::optional(CellRef{*beside, cursor->storefront}) : std::nullopt);
}

void BoardGridKeys::rowsPlaced() {
    std::vector<std::int64_t> now;
    for (const auto* row : placement_.rows().ordered) now.push_back(row->keyword.id);
    // The kept order is replaced on each call, even when the cursor needs no help, because the
    // next call compares against it. The old order is held in a local, as only there can the lost
    // row's neighbours be found.
    const auto before = std::exchange(rowOrder_, now);
    const auto cursor = state_.cursor();
    if (!cursor || std::find(now.begin(), now.end(), cursor->keywordId) != now.end()) return;
    const auto beside = besideRow(before, cursor->keywordId, [&](std::int64_t id) {
        return std::find(now.begin(), now.end(), id) != now.end();
    });
    // With 10, 20, 30 before, 10, 30 now and the cursor on 20, it moves to 30 in the same market.
    // The cursor is cleared if its row was in the old order and none of that order is left; a
    // cursor whose row is in neither order is left alone, as on the first call, when the old order
    // is empty.
    if (beside)
        state_.setCursor(CellRef{*beside, cursor->storefront});
    else if (before.size() > 0 && std::find(before.begin(), before.end(), cursor->keywordId) != before.end())
        state_.setCursor(std::nullopt);
}

void BoardGridKeys::scrollToHead(const std::string& market) {
    const QRectF rect = placement_.headRect(market);
    if (rect.isEmpty()) return;
    // The pinned part on the left covers whatever scrolls under it, so a head counts as in view
    // only to the right of that part. The two bounds and the head's rectangle are all in viewport
    // coordinates.
    const double left = margin + wideColumn, right = grid_.viewport()->width();
    if (rect.left() < left) {
        // Leaves a gap of 4 beside the head. With the bound at 300, the head at 250 and a scroll
        // of 400, the new value is 400 - 50 - 4 = 346, which puts the head at 304.
        grid_.horizontalScrollBar()->setValue(int(placement_.dx() - (left - rect.left()) - 4));
    } else if (rect.right() > right) {
        grid_.horizontalScrollBar()->setValue(int(std::ceil(placement_.dx() + rect.right() - right + 4)));
    }
}

// Call only while a head has the focus, as headFocus_ is read without a test. False means the key
// was not for the head, and keyPress goes on with it as for a cell.
bool BoardGridKeys::headKey(QKeyEvent* event) {
    const auto all = placement_.markets();
    auto at = std::find(all.begin(), all.end(), *headFocus_);
    // The focused market has left the board: the keys go back to the cells, and this same key
    // press acts there.
    if (at == all.end()) {
        setHeadFocus(std::nullopt);
        return false;
    }
    switch (event->key()) {
        case Qt::Key_Left:
            // At the first head the key is still taken; otherwise it would go on and move the cell
            // cursor while a head has the focus.
            if (at != all.begin()) setHeadFocus(*(at - 1));
            return true;
        case Qt::Key_Right:
            if (at + 1 != all.end()) setHeadFocus(*(at + 1));
            return true;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A held key repeats, and each repeat would work out a new sort from the last one, so
            // repeats are swallowed without effect.
            if (!event->isAutoRepeat()) pressHead(*headFocus_);
            return true;
        case Qt::Key_Down:
        case Qt::Key_Escape:
            // On to the cells, where the arrows move the cursor.
            setHeadFocus(std::nullopt);
            return true;
        default:
            return false;
    }
}

// Tab goes from the heads to the cells and then out of the grid; Shift+Tab goes from the cells to
// the heads and then out. True means the step was made inside the grid.
bool BoardGridKeys::nextPrev(bool next) {
    // Inside the grid the heads come before the cells.
    if (grid_.hasFocus() && next && headFocus_) {
        setHeadFocus(std::nullopt);
        return true;
    }
    if (grid_.hasFocus() && !next && !headFocus_ && !placement_.markets().empty()) {
        const auto all = placement_.markets();
        // Returns to the head last focused if its market is still shown, else to the first; the
        // test above ensures that there is one.
        setHeadFocus(std::find(all.begin(), all.end(), lastHead_) != all.end() ? lastHead_ : all.front());
        return true;
    }
    return false;
}

void BoardGridKeys::keyPress(QKeyEvent* event) {
    // The keypad modifier is let through, so that the arrows and Enter of the number pad work like
    // the others.
    if (headFocus_ && !(event->modifiers() & ~Qt::KeypadModifier) && headKey(event)) {
        event->accept();
        return;
    }
    // Tested before the modifiers are refused below, since Copy is usually pressed with one.
    if (event == QKeySequence::Copy) {
        copy();
        event->accept();
        return;
    }
    std::optional<BoardRules::GridKey> key;
    // An ignored event goes on to the parent widget, so key combinations the grid has no use for
    // still work elsewhere in the window.
    if (event->modifiers() & ~(Qt::KeypadModifier)) {
        event->ignore();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Up:
            key = BoardRules::GridKey::up;
            break;
        case Qt::Key_Down:
            key = BoardRules::GridKey::down;
            break;
        case Qt::Key_Left:
            key = BoardRules::GridKey::left;
            break;
        case Qt::Key_Right:
            key = BoardRules::GridKey::right;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            key = BoardRules::GridKey::enter;
            break;
        case Qt::Key_Escape:
            key = BoardRules::GridKey::escape;
            break;
        default:
            break;
    }
    if (!key || !shown_.board()) {
        event->ignore();
        return;
    }
    auto outcome = BoardRules::handleKey(*key, placement_.rows().ordered, shown_.board()->markets,
                                         state_.cursor(), shown_.selectedCell(), state_.listingSel());
    // Nothing has been changed yet at this point, so the key can be passed on as if the grid had
    // not seen it.
    if (!outcome.handled) {
        event->ignore();
        return;
    }
    applyKey(outcome);
    event->accept();
}

// The order matters: setting the cursor can leave its cell untold because it is out of view, the
// scroll then brings it in, and the last step tells it. The selection is set only when it differs.
void BoardGridKeys::applyKey(const BoardRules::KeyOutcome& outcome) {
    state_.setCursor(outcome.cursor);
    state_.setListingSel(outcome.listing);
    if (outcome.selected != shown_.selectedCell()) shown_.setSelectedCell(outcome.selected);
    if (outcome.scrollTo) scrollToCell(*outcome.scrollTo);
    if (untold_) announceCursor();
}

void BoardGridKeys::scrollToCell(const CellRef& cell) {
    QRectF rect = placement_.cellRect(cell.keywordId, cell.storefront);
    if (rect.isEmpty()) return;
    // Cells are covered by the pinned keyword column on the left and by the header row at the top,
    // so the visible part starts after both.
    const double left = margin + keywordColumn, top = headerHeight;
    const double right = grid_.viewport()->width(), bottom = grid_.viewport()->height();
    if (rect.left() < left) {
        grid_.horizontalScrollBar()->setValue(int(placement_.dx() - (left - rect.left()) - 4));
    } else if (rect.right() > right) {
        grid_.horizontalScrollBar()->setValue(int(std::ceil(placement_.dx() + rect.right() - right + 4)));
    }
    // The horizontal scroll above has made the rectangle's left and right stale, but from here
    // only its top and bottom are read, and those have not moved.
    if (rect.top() < top) {
        grid_.verticalScrollBar()->setValue(int(placement_.dy() - (top - rect.top()) - 4));
    } else if (rect.bottom() > bottom) {
        // Rounded up so that the bottom edge is wholly in view. With a viewport 600 high, a cell
        // ending at 650 and a scroll of 200, the value becomes 200 + 50 + 4 = 254.
        grid_.verticalScrollBar()->setValue(int(std::ceil(placement_.dy() + rect.bottom() - bottom + 4)));
    }
}

void BoardGridKeys::copy() {
    auto text = BoardRules::copyText(placement_.rows().ordered, state_.cursor(), shown_.selectedCell());
    // With nothing to copy, what the user already has on the clipboard is kept.
    if (!text) return;
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(qs(*text));
}

void BoardGridKeys::focusIn(Qt::FocusReason reason) {
    // Tab comes to the heads first, Shift+Tab from below to the cells; a
    // click goes where it lands.
    enteringGrid_ = true;
    // While enteringGrid_ is set, setHeadFocus moves and repaints but returns before telling
    // anyone or making the first cell in view the cursor. The grid's focusInEvent does the telling
    // once Qt has announced the grid.
    if (reason == Qt::TabFocusReason && !placement_.markets().empty()) {
        const auto all = placement_.markets();
        setHeadFocus(std::find(all.begin(), all.end(), lastHead_) != all.end() ? lastHead_ : all.front());
    } else {
        setHeadFocus(std::nullopt);
    }
    enteringGrid_ = false;
    state_.setGridFocused(true);
}

QString BoardGridKeys::accessibleName() const {
    const auto& board = shown_.board();
    // Without a board the name is built with zero markets.
    return BoardRules::gridAccessibleName(placement_.rows().ordered.size(),
                                          board ? board->markets.size() : 0);
}

QString BoardGridKeys::claimsAccessible(const std::string& market) const {
    const auto& board = shown_.board();
    if (!board) return {};
    // The first listing row for the market decides. The result is empty if the market has no such
    // row.
    for (const auto& row : board->listingRows)
        if (row.storefront == market) return BoardRules::flowChipsLabel(BoardRules::claimChips(row));
    return {};
}

}  // namespace quillmere
