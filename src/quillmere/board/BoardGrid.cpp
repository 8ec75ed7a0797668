/*
 * Joins the parts of the board's grid into one scroll area: Qt's events arrive here and are handed
 * to the painter, the keys and the pointer, while the rings follow the landing marks. All of these
 * parts work from one placement, so a change of data goes through rebuild(), which places the
 * lines first, then sets the scroll bars, then the child widgets, and asks for a repaint last. The
 * suggested header and the no-rows line are real widgets lying over painted content, so they are
 * placed again after a rebuild, a scroll, a resize or a change in the job list. Most model signals
 * simply ask for a repaint of the whole viewport.
 */
#include "quillmere/board/BoardGrid.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "quillmere/board/BoardAccessible.h"
#include "quillmere/board/BoardGridKeys.h"
#include "quillmere/board/BoardGridPainter.h"
#include "quillmere/board/BoardGridPointer.h"
#include "quillmere/board/BoardGridRings.h"
#include "quillmere/board/BoardState.h"
#include "quillmere/board/SuggestedHeader.h"
#include "quillmere/model/BoardModel.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/ShownAppModel.h"
#include "quillmere/parts/PlainText.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/SlimScrollBars.h"
#include "quillmere/theme/ThemedLabel.h"

namespace quillmere {

using Kind = BoardGrid::Line::Kind;

// Blocks in the box's own event loop until the user answers. True comes back for a click on Remove
// alone; Cancel, Escape and closing the box all give false.
std::function<bool(QWidget*, const QString&)> BoardGrid::confirmRemove = [](QWidget* parent,
                                                                            const QString& label) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Remove keyword"),
                    QStringLiteral("Remove “") + elidePlain(label, 320) +
                        QStringLiteral("” and every reading of it? This cannot be undone."),
                    QMessageBox::Cancel, parent);
    // The label is text the user typed. Left to guess the format, the box could read a keyword
    // such as <b>shoes</b> as markup; as plain text it is shown as written.
    box.setTextFormat(Qt::PlainText);
    QPushButton* remove = box.addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    // Return pressed at once cancels, so that deleting takes a deliberate move to the other
    // button.
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == remove;
};

// The placement is made before the other parts because each of them is given a reference to it,
// and as members are destroyed in reverse order it also outlives them. The parts receive *this
// while the grid is still being constructed, so their constructors must not count on anything the
// body below sets up.
BoardGrid::BoardGrid(ShownAppModel& shown, ChecksModel& checks, SettingsModel& settings, BoardModel& board,
                     SelectionState& selection, Feedback& feedback, BoardState& state, QWidget* parent)
    : QAbstractScrollArea(parent),
      shown_(shown),
      checks_(checks),
      settings_(settings),
      board_(board),
      selection_(selection),
      feedback_(feedback),
      state_(state),
      placement_(std::make_unique<BoardGridPlacement>(shown, board, state, *this)),
      painter_(std::make_unique<BoardGridPainter>(shown, checks, settings, board, selection, *this, state,
                                                  *placement_)),
      keys_(std::make_unique<BoardGridKeys>(shown, *this, state, *placement_)),
      pointer_(std::make_unique<BoardGridPointer>(shown, checks, board, selection, feedback, *this, state,
                                                  *placement_)),
      rings_(std::make_unique<BoardGridRings>(shown, *this, *placement_)) {
    installBoardAccessibility();
    setObjectName(QStringLiteral("BoardGrid"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Without tracking Qt sends moves only while a button is held, and the hover handled in
    // mouseMoveEvent would not follow a free pointer.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    SlimScrollBars::apply(this);
    // Read once here and used up by the first rebuild that has a board; a later change of the
    // setting does not scroll this grid.
    startAtEnd_ = board_.boardStartAtEnd;
    auto redraw = [this] { repaintAll(); };
    connect(&shown_, &ShownAppModel::selectedCellChanged, this, redraw);
    connect(&settings_, &SettingsModel::settingsChanged, this, redraw);
    connect(&selection_, &SelectionState::storeChanged, this, redraw);
    connect(&state_, &BoardState::cursorChanged, this, redraw);
    // Connected apart from the redraw: a cursor cell that is not in view yet cannot be told on
    // this signal, so announceCursor marks it untold and applyKey tells it after scrolling.
    connect(&state_, &BoardState::cursorChanged, this, [this] { keys_->announceCursor(); });
    connect(&state_, &BoardState::listingSelChanged, this, redraw);
    connect(&state_, &BoardState::gridFocusChanged, this, redraw);
    // A mark that came or went repaints its cell (and the ring's reach
    // beyond it) alone.
    connect(&shown_.landing().state(), &LandedState::cellsChanged, this, [this] { rings_->landedChanged(); });
    // The job list moves the suggested header and the no-rows line only.
    connect(&feedback_.status(), &StatusState::jobsChanged, this, [this] {
        // Whether the first run is working is part of the suggested header's key, so a job that
        // starts or ends can make that widget anew.
        placeLineWidgets();
        // A line's y counts from below the header row in unscrolled content, so adding the
        // header's height and taking off the vertical scroll gives its place in the viewport. The
        // aligned rectangle rounds outwards, so no fraction of a pixel is left stale.
        for (const auto& line : placement_->lines())
            if (line.kind == Kind::noRows)
                viewport()->update(
                    QRectF(0, headerHeight + line.y - placement_->dy(), viewport()->width(), line.height)
                        .toAlignedRect());
    });
    connect(&state_.hs(), &HScroll::changed, this, [this] { repaintAll(); });
    // Comes last, as it uses the parts and the scroll bar policies set up above.
    rebuild();
}

// Defined here, where the parts' types are complete; the header only declares them, and a
// unique_ptr cannot delete an incomplete type.
BoardGrid::~BoardGrid() = default;

void BoardGrid::repaintAll() {
    // Counts requests, not paints: Qt may merge several update() calls into one paint event, and
    // each of them still adds one here.
    ++wholeRepaints_;
    viewport()->update();
}

// The order matters: the placement must be new before the scroll bars, the widgets and the rings
// read from it, and the keys look for a lost cursor row last. A null changedRows means that
// anything may have changed and the whole viewport is painted again.
void BoardGrid::rebuild(const std::vector<std::int64_t>* changedRows) {
    rings_->takeLanded();
    const bool sameLines = placement_->rebuild();
    placement_->updateScrollBars();
    if (!shown_.board()) {
        repaintAll();
        return;
    }
    // Done after updateScrollBars, so that maximum() belongs to the new lines. A rebuild without a
    // board has returned above, so the wish to start at the end waits for the first board.
    if (startAtEnd_) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
        startAtEnd_ = false;
    }
    placeLineWidgets();
    rings_->wake();
    // Both conditions are needed: if a line had moved, painting the changed rows alone would leave
    // the old picture of the other rows at their former places.
    if (changedRows && sameLines) {
        // Every line stands where it stood: the changed rows and the header
        // row (its summary and heads count the readings) are all that moved.
        viewport()->update(QRect(0, 0, viewport()->width(), int(std::ceil(headerHeight))));
        for (std::int64_t keyword : *changedRows) painter_->repaintRow(keyword);
    } else {
        repaintAll();
    }
    // The grid's accessible name counts its rows and markets, so a rebuild can change it. The
    // event is sent only while an assistive technology is listening.
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
    // A row gone from under the cursor takes the keys to a live cell, told
    // after the table's new name; with no row left, to the no-rows line's
    // button where it has one.
    keys_->rowsPlaced();
    if (hasFocus() && placement_->rows().ordered.empty() && noRows_)
        if (auto* button = noRows_->findChild<QAbstractButton*>()) button->setFocus(Qt::OtherFocusReason);
}

// The size of the viewport decides both how far the grid can scroll and how much room the two
// child widgets have.
void BoardGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    placement_->updateScrollBars();
    placeLineWidgets();
}

// The distances passed in are not used. The header row and the first column stay put while the
// rest moves, so the viewport's pixels cannot simply be shifted; everything is painted again from
// the absolute scroll position.
void BoardGrid::scrollContentsBy(int, int) {
    state_.hs().setX(placement_->dx());
    placeLineWidgets();
    repaintAll();
}

void BoardGrid::paintEvent(QPaintEvent* event) {
    painter_->paint(event);
}

// ---- The suggested header's widget --------------------------------------------

void BoardGrid::placeSuggestedHeader() {
    const Line* header = nullptr;
    for (const auto& line : placement_->lines())
        if (line.kind == Kind::suggestedHeader) header = &line;
    const auto& board = shown_.board();
    const bool running =
        board && checks_.activeJob(board->app.id, std::string(BoardRules::firstRunKind)).has_value();
    const int count = int(placement_->rows().suggested.size());
    // Names all that the widget's content depends on, for example 3|1 for three suggested phrases
    // while the first run works. With the same key the widget is only moved, so a scroll does not
    // rebuild it or disturb its focus.
    const QVariant key = QStringLiteral("%1|%2").arg(count).arg(running);
    // "Keep all" keeps the keys when its line is made anew for another
    // count; when the line goes with the last suggested phrase, the grid
    // that held it takes them, instead of the keys being dropped with it.
    QWidget* focused = window()->focusWidget();
    // The window's focus widget is asked for, not the application's, so the keys are still found
    // here while another window is active.
    const bool hadKeys = suggestedHeader_ && focused && suggestedHeader_->isAncestorOf(focused);
    if (!header) {
        if (hadKeys) setFocus(Qt::OtherFocusReason);
        delete suggestedHeader_;
        suggestedHeader_ = nullptr;
        return;
    }
    if (!suggestedHeader_ || suggestedHeader_->property("key") != key) {
        if (hadKeys) setFocus(Qt::OtherFocusReason);
        delete suggestedHeader_;
        // A child of the viewport, so its geometry is in the same coordinates as the painted lines
        // and it is cut off at the viewport's edge.
        suggestedHeader_ = new SuggestedHeader(
            count, running, [this] { board_.keepSuggested(); }, viewport());
        suggestedHeader_->setProperty("key", key);
        // A child added to a parent that is already on screen stays hidden until it is shown.
        suggestedHeader_->show();
        if (hadKeys)
            static_cast<SuggestedHeader*>(suggestedHeader_)->keepAll()->setFocus(Qt::OtherFocusReason);
    }
    const double top = headerHeight + header->y + header->top - placement_->dy();
    const QSize size = suggestedHeader_->sizeHint();
    // Centres the widget in a band 40 high: a widget 28 high starts (40 - 28) / 2 = 6 below the
    // top of the band.
    const int y = int(top + (40 - size.height()) / 2);
    // Within the grid's width, where the hint gives way so that "Keep all"
    // stays whole beside it (the researcher open beside a small window).
    const int x = int(margin + 14);
    // The room is what is left between x and the right margin, but no less than the widget's
    // minimum. With a hint of 420, a minimum of 340 and 300 left, the width becomes 340; with 380
    // left it becomes 380.
    const int room =
        std::max(viewport()->width() - x - int(margin), suggestedHeader_->minimumSizeHint().width());
    suggestedHeader_->setGeometry(x, y, std::min(size.width(), room), size.height());
    // A widget lies over what the grid paints: once any of it would reach
    // under the pinned header row it is hidden, not drawn over the header.
    suggestedHeader_->setVisible(y >= headerHeight && top < viewport()->height());
}

// ---- The no-rows line's widget --------------------------------------------------

void BoardGrid::placeLineWidgets() {
    placeSuggestedHeader();
    placeNoRowsLine();
}

// Works as placeSuggestedHeader does: removed when its line is gone, made anew when its key
// changes, otherwise only moved. Its text and button depend on the search, the first run and the
// problem that run met, so the hint is worked out on each call.
void BoardGrid::placeNoRowsLine() {
    const Line* at = nullptr;
    for (const auto& line : placement_->lines())
        if (line.kind == Kind::noRows) at = &line;
    const auto& board = shown_.board();
    QWidget* focused = window()->focusWidget();
    const bool hadKeys = noRows_ && focused && noRows_->isAncestorOf(focused);
    if (!at || !board) {
        if (hadKeys) setFocus(Qt::OtherFocusReason);
        delete noRows_;
        noRows_ = nullptr;
        return;
    }
    const auto hint = BoardRules::noRowsLine(
        *board, state_.search(), checks_.activeJob(board->app.id, std::string(BoardRules::firstRunKind)),
        board_.firstRunProblem());
    const QVariant key =
        QStringLiteral("%1|%2|%3").arg(hint.text).arg(int(hint.action)).arg(hint.progressArc);
    if (!noRows_ || noRows_->property("key") != key) {
        if (hadKeys) setFocus(Qt::OtherFocusReason);
        delete noRows_;
        noRows_ = new QWidget(viewport());
        noRows_->setObjectName(QStringLiteral("BoardNoRowsLine"));
        noRows_->setProperty("key", key);
        auto* row = new QHBoxLayout(noRows_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        // The search text is the user's: plain, and cut with "…" where the
        // line has no room for it.
        auto* text = themedLabel(hint.text, 12.5, QFont::Normal, Vedor::inkSoft, noRows_);
        // The label takes the stretch and the button below takes none, so in a narrow line the
        // text is cut and the button keeps its width.
        text->setElided(true);
        text->setObjectName(QStringLiteral("BoardNoRowsText"));
        row->addWidget(text, 1);
        if (hint.action != BoardRules::HintAction::none) {
            const QString icon = BoardRules::actionIcon(hint.action);
            auto* pill = new Pill(BoardRules::actionTitle(hint.action),
                                  icon.isEmpty() ? std::nullopt : std::optional(icon),
                                  hint.action == BoardRules::HintAction::showAll    ? PillKind::ghost
                                  : hint.action == BoardRules::HintAction::watchMap ? PillKind::quiet
                                                                                    : PillKind::primary,
                                  std::nullopt, noRows_);
            // The action is copied into the handler because the hint is a local that is gone by
            // the time of a click.
            connect(pill, &QAbstractButton::clicked, this,
                    [this, action = hint.action] { pointer_->runHint(action); });
            row->addWidget(pill, 0);
            // Only a new line with a button takes the keys back; without one they stay with the
            // grid, which took them before the old line was deleted.
            if (hadKeys) pill->setFocus(Qt::OtherFocusReason);
        }
        noRows_->show();
    }
    const double top = headerHeight + at->y + at->top - placement_->dy();
    const QSize size = noRows_->sizeHint();
    const int y = int(top + (44 - size.height()) / 2);
    // The progress arc is painted before the text while the first run works.
    const int x = int(margin + 14 + (hint.progressArc ? 13 + 10 : 0));
    const int room = std::max(viewport()->width() - x - int(margin), noRows_->minimumSizeHint().width());
    noRows_->setGeometry(x, y, std::min(size.width(), room), size.height());
    noRows_->setVisible(y >= headerHeight && top < viewport()->height());
}

// ---- Keys, copy, clicks, menus -------------------------------------------------

bool BoardGrid::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes Qt deliver the keys as an ordinary key press, which the
        // keys part answers, even if a menu or window has a Copy shortcut of its own.
        if (key == QKeySequence::Copy) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void BoardGrid::keyPressEvent(QKeyEvent* event) {
    keys_->keyPress(event);
}

// The heads and the cells are two stops within one widget. When the keys part has no further stop
// in this direction it returns false and Qt moves the focus to a neighbouring widget.
bool BoardGrid::focusNextPrevChild(bool next) {
    return keys_->nextPrev(next) || QAbstractScrollArea::focusNextPrevChild(next);
}

void BoardGrid::focusInEvent(QFocusEvent* event) {
    keys_->focusIn(event->reason());
    QAbstractScrollArea::focusInEvent(event);
    // Heard on the head or cell the keys start on, after the grid itself.
    announceFocusedPart(this);
}

// The focused head is not cleared here; the next focusIn sets or clears it according to how the
// keys come back.
void BoardGrid::focusOutEvent(QFocusEvent* event) {
    state_.setGridFocused(false);
    QAbstractScrollArea::focusOutEvent(event);
    repaintAll();
}

void BoardGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // A scroll area passes on its viewport's mouse events, so the position is already in viewport
    // coordinates.
    pointer_->press(event->position());
    event->accept();
}

void BoardGrid::mouseMoveEvent(QMouseEvent* event) {
    pointer_->move(event->position());
    QAbstractScrollArea::mouseMoveEvent(event);
}

void BoardGrid::leaveEvent(QEvent* event) {
    pointer_->leave();
    QAbstractScrollArea::leaveEvent(event);
}

bool BoardGrid::viewportEvent(QEvent* event) {
    // Tooltips are asked of the viewport, the widget under the pointer, so they are answered here
    // and not in event().
    if (event->type() == QEvent::ToolTip) {
        pointer_->showTooltip(static_cast<QHelpEvent*>(event));
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void BoardGrid::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() != QContextMenuEvent::Keyboard) {
        if (QMenu* menu = pointer_->menuAt(viewport()->mapFrom(this, event->pos())))
            menu->popup(event->globalPos());
        return;
    }
    // By the keys the menu is the cursor cell's, whatever point the event
    // names (Qt names the grid's middle), and opens at that cell.
    const QRect cell = cursorRect();
    // Empty while the keys are on a market head or when no cell can be found; then no menu opens.
    if (cell.isEmpty()) return;
    const QPoint at = cell.center();
    // The menu is looked up by point, as for a click, so the cell's centre is passed. cursorRect
    // has already scrolled, so that point lies on the cell where it now stands.
    if (QMenu* menu = pointer_->menuAt(viewport()->mapFrom(this, at))) menu->popup(mapToGlobal(at));
}

// Changes nothing, so inputMethodQuery can ask it at any moment without moving the cursor or the
// view.
std::optional<CellRef> BoardGrid::menuCell() const {
    if (keys_->focusedHead()) return std::nullopt;
    if (auto cell = keys_->cursorCell()) return cell;
    // Without a cursor the keys act on the first cell in view, where the
    // arrows would start.
    const auto cells = placement_->visibleCells();
    if (cells.empty()) return std::nullopt;
    return cells.front();
}

QRect BoardGrid::cursorRect() {
    const auto cell = menuCell();
    if (!cell) return {};
    if (!keys_->cursorCell()) state_.setCursor(*cell);
    keys_->scrollToCell(*cell);
    // Read after the scroll: the rectangle depends on the scroll position, and one taken earlier
    // would put the menu where the cell used to be.
    const QRectF inView = placement_->cellRect(cell->keywordId, cell->storefront);
    if (inView.isEmpty()) return {};
    return QRect(viewport()->mapTo(this, inView.toRect().topLeft()), inView.toRect().size());
}

QVariant BoardGrid::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The same rectangle as cursorRect gives, but without setting the cursor or scrolling, since a
    // query must not change what is on screen. With no cell or an empty rectangle the base class
    // answers.
    if (query == Qt::ImCursorRectangle) {
        if (const auto cell = menuCell()) {
            const QRectF inView = placement_->cellRect(cell->keywordId, cell->storefront);
            if (!inView.isEmpty())
                return QRect(viewport()->mapTo(this, inView.toRect().topLeft()), inView.toRect().size());
        }
    }
    return QAbstractScrollArea::inputMethodQuery(query);
}

}  // namespace quillmere
