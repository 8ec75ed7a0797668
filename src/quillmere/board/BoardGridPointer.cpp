/*
 * Turns mouse points over the grid into selections, hover, tooltips and context menus. Each point
 * goes through the placement's hitAt, and the kind of the hit decides what happens. Selection is
 * shared between the shown app, which holds the selected cell, and the board state, which holds
 * the cursor and the listing selection; a press on one kind of cell clears the selection of the
 * other. Menu entries outlive the hit they were built from, so they carry ids and copied text, and
 * keyword entries look their row up again before act runs.
 */
#include "quillmere/board/BoardGridPointer.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>

#include "quillmere/board/BoardGrid.h"
#include "quillmere/board/BoardGridKeys.h"
#include "quillmere/board/BoardGridPainter.h"
#include "quillmere/board/BoardState.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/ShownAppModel.h"

#include "quillmere/model/BoardModel.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/parts/PlainText.h"
#include "quillmere/theme/Text.h"

namespace quillmere {

using namespace BoardGridMetrics;
using stillbrook::BoardRow;
using Kind = BoardGridPlacement::Line::Kind;

// Keeps references only, so everything passed in must outlive this object.
BoardGridPointer::BoardGridPointer(ShownAppModel& shown, ChecksModel& checks, BoardModel& board,
                                   SelectionState& selection, Feedback& feedback, BoardGrid& grid,
                                   BoardState& state, const BoardGridPlacement& placement)
    : grid_(grid),
      shown_(shown),
      checks_(checks),
      board_(board),
      selection_(selection),
      feedback_(feedback),
      state_(state),
      placement_(placement) {}

void BoardGridPointer::press(const QPointF& point) {
    const Hit hit = placement_.hitAt(point);
    // Dropped for every press, even one on an empty place, and before the switch, so that it
    // cannot undo what pressHead does.
    grid_.keys().setHeadFocus(std::nullopt);
    switch (hit.kind) {
        case Hit::Kind::head:
            grid_.keys().pressHead(hit.market);
            break;
        case Hit::Kind::listingCell: {
            const ListingRef ref{BoardRules::listingFields()[std::size_t(hit.field)].title, hit.market};
            shown_.setSelectedCell(std::nullopt);
            // A second press on the selected listing cell clears the selection.
            state_.setListingSel(state_.listingSel() == ref ? std::nullopt : std::optional(ref));
            break;
        }
        case Hit::Kind::cell: {
            const CellRef ref{hit.row->keyword.id, hit.market};
            state_.setCursor(ref);
            grid_.setFocus(Qt::MouseFocusReason);
            state_.setListingSel(std::nullopt);
            // Pressing the selected cell again deselects it, but the cursor and the keyboard focus
            // stay on it, and cellActivated is emitted in both cases.
            shown_.setSelectedCell(shown_.selectedCell() == ref ? std::nullopt : std::optional(ref));
            Q_EMIT grid_.cellActivated();
            break;
        }
        case Hit::Kind::removeSuggestion:
            removeSuggestion(hit.row->keyword.id);
            break;
        default:
            break;
    }
}

// Goes ahead without a question, unlike the remove entry of the menu, which asks first.
void BoardGridPointer::removeSuggestion(std::int64_t keywordId) {
    board_.removeSuggested(keywordId);
}

void BoardGridPointer::runHint(BoardRules::HintAction action) {
    switch (action) {
        case BoardRules::HintAction::showAll:
            // Search and filter both narrow the rows in the placement's rebuild, so clearing just
            // one could still leave rows out.
            state_.setSearch("");
            board_.setBoardFilter(std::nullopt);
            break;
        case BoardRules::HintAction::watchMap:
            selection_.setTab(MainTab::map);
            break;
        case BoardRules::HintAction::tryAgain:
        case BoardRules::HintAction::findKeywords:
            board_.startFirstRun();
            break;
        case BoardRules::HintAction::none:
            break;
    }
}

// Only market cells count as hovered; over anything else the hover is dropped. The comparison
// keeps moves within one cell from repainting the grid, while going from a cell into the gap
// beside it repaints once.
void BoardGridPointer::move(const QPointF& point) {
    const Hit hit = placement_.hitAt(point);
    std::optional<CellRef> over;
    if (hit.kind == Hit::Kind::cell) over = CellRef{hit.row->keyword.id, hit.market};
    if (over != hover_) {
        hover_ = over;
        grid_.repaintAll();
    }
}

void BoardGridPointer::leave() {
    if (hover_) {
        hover_.reset();
        grid_.repaintAll();
    }
}

// An empty result means there is no tip here, and showTooltip then hides any tip still open.
// Totals and empty places end up that way.
QString BoardGridPointer::tooltipAt(const QPointF& point) const {
    const Hit hit = placement_.hitAt(point);
    const auto& board = shown_.board();
    if (!board) return {};
    switch (hit.kind) {
        case Hit::Kind::summary:
            return BoardRules::summaryHelp(selection_.store() == "play");
        case Hit::Kind::head:
            return BoardRules::marketHead(*board, hit.market, state_.sort(),
                                          placement_.rows().ownListMarkets.count(hit.market) > 0)
                .help;
        case Hit::Kind::keyword:
            return BoardRules::keywordTooltip(*hit.row);
        case Hit::Kind::removeSuggestion:
            return QStringLiteral("Remove this suggestion");
        case Hit::Kind::cell:
            // The help comes from the painter's own view of the cell, so the tip and the picture
            // are derived from the same value.
            return grid_.painter().cellView(*hit.row, hit.market).helpText();
        case Hit::Kind::listingLabel:
            // The first field's label and the chips' label both arrive with field 0, so the line
            // is looked up again to tell them apart. That lookup repeats hitAt's own with the same
            // height and offset, so it finds the line and is not null.
            return hit.field == 0 && placement_.lineAt(point.y() - headerHeight + placement_.dy())->kind ==
                                         Kind::listingClaims
                       ? QStringLiteral(
                             "The listings Apple searches in each market. Lit: yours, read whole. Plain: "
                             "read, but "
                             "a word found there ranks deeper.")
                       : QString();
        case Hit::Kind::listingCell:
        case Hit::Kind::claims: {
            for (const auto& row : board->listingRows) {
                if (row.storefront != hit.market) continue;
                // Answered before the field is looked up, because the field index means nothing on
                // the chips' line.
                if (hit.kind == Hit::Kind::claims) return BoardRules::claimsHelp(row);
                const auto& field = BoardRules::listingFields()[std::size_t(hit.field)];
                return BoardRules::listingHelp(*board, row, field.title, row.*(field.value));
            }
            return {};
        }
        default:
            return {};
    }
}

void BoardGridPointer::showTooltip(const QHelpEvent* help) const {
    const QString tip = tooltipAt(help->pos());
    if (tip.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(help->globalPos(), plainTooltip(tip), grid_.viewport());
    }
}

// Returns the menu for the caller to show, or null where there is none. The grid is its parent,
// and the next call deletes it whatever it hits, so the pointer must not be kept beyond that.
QMenu* BoardGridPointer::menuAt(const QPointF& point) {
    delete menu_;
    menu_ = nullptr;
    const Hit hit = placement_.hitAt(point);
    const auto& board = shown_.board();
    if (!board) return nullptr;
    if (hit.kind == Hit::Kind::keyword || hit.kind == Hit::Kind::cell) {
        const BoardRow* row = hit.row;
        // Left empty on the keyword column, so the menu is built for the keyword as a whole and
        // not for one market.
        const std::optional<std::string> market =
            hit.kind == Hit::Kind::cell ? std::optional(hit.market) : std::nullopt;
        menu_ = new QMenu(&grid_);
        const std::int64_t id = row->keyword.id;
        for (const auto& entry : BoardRules::keywordMenu(*row, market, selection_.currentApp().has_value())) {
            if (entry.action == BoardRules::MenuAction::divider) {
                menu_->addSeparator();
                continue;
            }
            QAction* action = menu_->addAction(elidePlain(entry.title, 420));
            action->setData(int(entry.action));
            auto what = entry.action;
            // Captures the id and the market by value, since the row pointer may be dead when the
            // entry is chosen. A keyword that is no longer on the board makes the entry do
            // nothing. Returning with the call to act ends the walk over the rows, so the loop
            // does not go on over a board that act may have changed.
            QObject::connect(action, &QAction::triggered, &grid_, [this, what, id, market] {
                // The row may have gone with a reload; find it again.
                const auto& now = shown_.board();
                if (!now) return;
                for (const auto& row : now->rows)
                    if (row.keyword.id == id) return act(what, row, market);
            });
        }
        return menu_;
    }
    if (hit.kind == Hit::Kind::listingCell) {
        for (const auto& row : board->listingRows) {
            if (row.storefront != hit.market) continue;
            const auto& field = BoardRules::listingFields()[std::size_t(hit.field)];
            const auto value = row.*(field.value);
            const ListingRef ref{field.title, row.storefront};
            menu_ = new QMenu(&grid_);
            // A missing or empty value gets no copy entry, but the details can still be opened.
            if (value && !value->empty()) {
                QAction* copy =
                    menu_->addAction(QStringLiteral("Copy ") + QString::fromUtf8(field.title).toLower());
                // The text is copied when the menu is built, so the entry puts on the clipboard
                // what the cell held at that moment, even if the board reloads meanwhile.
                const std::string title = field.title, storefront = row.storefront, text = *value;
                QObject::connect(copy, &QAction::triggered, &grid_, [this, title, storefront, text] {
                    QApplication::clipboard()->clear();
                    QApplication::clipboard()->setText(qs(text));
                    feedback_.flash(BoardRules::listingCopiedToast(title, storefront).toStdString());
                });
            }
            QAction* details = menu_->addAction(QStringLiteral("Show details"));
            // Sets the selection outright, where a press toggles it, so choosing this on a
            // selected listing cell keeps it selected.
            QObject::connect(details, &QAction::triggered, &grid_, [this, ref] {
                shown_.setSelectedCell(std::nullopt);
                state_.setListingSel(ref);
            });
            return menu_;
        }
    }
    return nullptr;
}

// The row must belong to the board as it is now. The market may be empty, but showDetails and
// checkNow read it untested, so they need one.
void BoardGridPointer::act(BoardRules::MenuAction action, const BoardRow& row,
                           const std::optional<std::string>& market) {
    using BoardRules::MenuAction;
    // Taken out first so that the steps after the removal question do not depend on the row
    // reference.
    const std::int64_t id = row.keyword.id;
    switch (action) {
        case MenuAction::showDetails:
            state_.setCursor(CellRef{id, *market});
            shown_.setSelectedCell(CellRef{id, *market});
            Q_EMIT grid_.cellActivated();
            break;
        case MenuAction::copyPhrase:
        case MenuAction::copyLabel: {
            // Starts as the keyword's label, which copyLabel uses as it is; copyPhrase replaces it
            // with the phrase of the market's cell.
            std::string text = row.keyword.label;
            if (action == MenuAction::copyPhrase) {
                // The cell or its phrase may have gone with a reload since
                // the menu opened; then there is nothing to copy.
                if (!market) return;
                const auto cell = row.cells.find(*market);
                if (cell == row.cells.end() || !cell->second.phrase) return;
                text = *cell->second.phrase;
            }
            QApplication::clipboard()->clear();
            QApplication::clipboard()->setText(qs(text));
            break;
        }
        case MenuAction::checkNow:
            board_.checkCell(id, *market);
            break;
        case MenuAction::localize:
            board_.localize(id);
            break;
        case MenuAction::toggleHidden:
            // A row hidden while hidden rows do not show goes: the keys
            // leave it first, so that they are never heard on its cell.
            if (!row.keyword.hidden && !selection_.showHidden()) grid_.keys().leaveRow(id);
            board_.setKeywordHidden(id, !row.keyword.hidden);
            break;
        case MenuAction::toggleSection:
            // Only "listing" turns into "idea"; a row in any other section, a suggested one
            // included, moves to "listing".
            board_.setKeywordSection(id, row.keyword.section == "listing" ? "idea" : "listing");
            break;
        case MenuAction::remove:
            // A keyword goes with every reading of it: the user confirms first.
            // The keys leave the row before the question, so that they are
            // never heard on a cell about to go; they come back when the
            // user keeps it.
            {
                // Saved before leaveRow, which may move the cursor off the row, so that a refusal
                // can put it back exactly where it was.
                const auto cursor = state_.cursor();
                grid_.keys().leaveRow(id);
                if (BoardGrid::confirmRemove(&grid_, qs(row.keyword.label)))
                    board_.removeKeyword(id);
                else
                    state_.setCursor(cursor);
            }
            break;
        case MenuAction::divider:
            break;
    }
}

}  // namespace quillmere
