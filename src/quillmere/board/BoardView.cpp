/*
 * Stacks the toolbar, the strip of rank changes and one content widget in a column, and floats a
 * side panel over them. The refresh methods work out what should stand there from the models and
 * BoardState, then build, keep or delete the matching child; the constructor ties them to the
 * models' signals and runs three of them once to fill the screen. The content is either the grid
 * or the hint, so one is deleted before the other is made. The panel belongs to no layout:
 * placePanel sets its geometry, and it is raised again whenever a new sibling could cover it.
 */
#include "quillmere/board/BoardView.h"

#include <QVBoxLayout>

#include "quillmere/board/BoardGrid.h"
#include "quillmere/board/BoardToolbar.h"
#include "quillmere/board/ListingDetails.h"
#include "quillmere/inspector/KeywordDetails.h"
#include "quillmere/model/BoardModel.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/ShownAppModel.h"
#include "quillmere/parts/EmptyHint.h"
#include "quillmere/parts/WhatChangedStrip.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"

namespace quillmere {

BoardView::BoardView(ShownAppModel& shown, SheetsModel& sheets, ChecksModel& checks, SettingsModel& settings,
                     BoardModel& board, SelectionState& selection, Feedback& feedback, Handover& handover,
                     QWidget* parent)
    : QWidget(parent),
      shown_(shown),
      sheets_(sheets),
      checks_(checks),
      settings_(settings),
      board_(board),
      selection_(selection),
      feedback_(feedback),
      handover_(handover),
      state_(this) {
    // The toolbar gets a reference to state_, which the initialiser list has already built, so
    // both work on the same search, sort and cursor.
    setObjectName(QStringLiteral("BoardView"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    toolbar_ = new BoardToolbar(shown_, sheets_, board_, selection_, state_, this);
    auto* bar = new QVBoxLayout;
    bar->setContentsMargins(22, 12, 22, 10);
    bar->addWidget(toolbar_);
    column_->addLayout(bar);
    stripBox_ = new QVBoxLayout;
    stripBox_->setContentsMargins(22, 0, 22, 0);
    column_->addLayout(stripBox_);
    connect(&shown_, &ShownAppModel::digestChanged, this, &BoardView::refreshStrip);
    for (auto signal : {&SelectionState::selectionChanged, &SelectionState::storeChanged})
        connect(&selection_, signal, this, &BoardView::refreshStrip);
    connect(&board_, &BoardModel::changesOpenChanged, this, &BoardView::refreshStrip);
    // The value is the share of the way the panel stands out of view: 0 is its resting place, 1 is
    // just past the right edge. A change while it runs moves the panel through placePanel.
    slide_ = new SpringValue(0, Vedor::springPanel, this);
    connect(slide_, &SpringValue::changed, this, &BoardView::placePanel);

    // The pointer handed on points at the model's own list of rows and is used during this call
    // alone. Null stands for a change that is not limited to known rows.
    connect(&shown_, &ShownAppModel::boardChanged, this, [this] {
        refreshContent(shown_.changedRows() ? &*shown_.changedRows() : nullptr);
        refreshPanel();
    });
    // A new filter, search or sort can move or drop rows anywhere, so no list of changed rows is
    // passed.
    auto whole = [this] { refreshContent(); };
    connect(&board_, &BoardModel::boardFilterChanged, this, whole);
    connect(&state_, &BoardState::searchChanged, this, whole);
    connect(&state_, &BoardState::sortChanged, this, whole);
    connect(&feedback_.status(), &StatusState::jobsChanged, this, &BoardView::refreshHint);
    connect(&shown_, &ShownAppModel::selectedCellChanged, this, [this] {
        // Opening a keyword's inspector moves the cursor there and closes
        // the listing inspector; closing it changes neither.
        if (auto cell = shown_.selectedCell()) {
            state_.setCursor(cell);
            // If this sends listingSelChanged, refreshPanel runs at once; the selected cell wins
            // there, and the call below then finds the keyword panel in place and leaves it.
            state_.setListingSel(std::nullopt);
        }
        refreshPanel();
    });
    connect(&state_, &BoardState::listingSelChanged, this, &BoardView::refreshPanel);
    refreshStrip();
    refreshContent();
    refreshPanel();
}

// C++ destroys members such as state_ before the QWidget base deletes its children, so leaving the
// children to Qt would let them outlive the state they refer to.
BoardView::~BoardView() {
    // The children read the screen's state while they go (focus, menus):
    // they go first.
    delete panel_;
    delete strip_;
    delete grid_;
    delete hint_;
    delete toolbar_;
}

void BoardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Hooks apply once, at the first show; showing the tab again keeps the cursor and listing
    // chosen since.
    if (!hooksApplied_) {
        hooksApplied_ = true;
        applyHooks();
    }
}

void BoardView::applyHooks() {
    const auto& board = shown_.board();
    if (!board) return;
    // A hook that gives no cell, or no listing on the next line, leaves that part of the state as
    // it was.
    if (auto cursor = BoardRules::hookCursor(*board, BoardHooks::cursor)) state_.setCursor(cursor);
    if (auto listing = BoardRules::hookListing(BoardHooks::listing)) state_.setListingSel(listing);
}

// Switches the content between grid and hint, or updates the one that stays. Without a board
// neither is wanted: the grid goes here and refreshHint removes the hint.
void BoardView::refreshContent(const std::vector<std::int64_t>* changedRows) {
    const auto& board = shown_.board();
    const bool wantGrid = board && BoardRules::showsGrid(*board);
    if (wantGrid) {
        if (hint_) {
            delete hint_;
            hint_ = nullptr;
        }
        if (!grid_) {
            grid_ = new BoardGrid(shown_, checks_, settings_, board_, selection_, feedback_, state_, this);
            column_->addWidget(grid_, 1);
            // Shown at once instead of waiting for the layout to do it on a later turn of the
            // event loop.
            grid_->show();
        } else {
            grid_->rebuild(changedRows);
        }
    } else {
        if (grid_) {
            delete grid_;
            grid_ = nullptr;
        }
        refreshHint();
    }
    // A newly made grid stacks above older siblings and would cover the floating panel.
    if (panel_) panel_->raise();
}

// Job changes call this directly, also while the grid stands, so it tests for the grid itself and
// never puts a hint beside it.
void BoardView::refreshHint() {
    const auto& board = shown_.board();
    if (!board || BoardRules::showsGrid(*board)) {
        if (hint_) {
            delete hint_;
            hint_ = nullptr;
        }
        return;
    }
    const auto app = board->app.id;
    auto hint = BoardRules::emptyBoardHint(
        *board, checks_.activeJob(app, std::string(BoardRules::firstRunKind)), board_.firstRunProblem(),
        checks_.activeJob(app, std::string("fetch")).has_value());
    // Jobs change often during a check; keeping a hint whose words still hold leaves its button in
    // place under the pointer.
    if (hint_ && hint_->title() == hint.title && hint_->text() == hint.text) return;
    delete hint_;
    Pill* pill = nullptr;
    if (hint.action != BoardRules::HintAction::none) {
        pill = new Pill(BoardRules::actionTitle(hint.action), BoardRules::actionIcon(hint.action),
                        PillKind::primary);
        // Copied because the click comes long after the local hint is gone.
        const auto action = hint.action;
        connect(pill, &QAbstractButton::clicked, this, [this, action] {
            if (action == BoardRules::HintAction::watchMap) {
                selection_.setTab(MainTab::map);
            } else {
                board_.startFirstRun();
            }
        });
    }
    hint_ = new EmptyHint(hint.icon, hint.title, hint.text, pill, this);
    column_->addWidget(hint_, 1);
    hint_->show();
    if (panel_) panel_->raise();
}

void BoardView::refreshStrip() {
    const auto& digest = shown_.lastDigest();
    const bool want = digest && board_.showsChanges();
    // A strip is tied to the digest it was built from: a different digest replaces it, an equal
    // one keeps it.
    if (strip_ && (!want || strip_->digest() != *digest)) {
        delete strip_;
        strip_ = nullptr;
        // The bottom gap of 10 exists only while a strip stands, so the empty box takes no height.
        stripBox_->setContentsMargins(22, 0, 22, 0);
    }
    if (!want || strip_) return;
    strip_ = new WhatChangedStrip(shown_, board_, *digest, this);
    stripBox_->setContentsMargins(22, 0, 22, 10);
    stripBox_->addWidget(strip_);
    strip_->show();
    if (panel_) panel_->raise();
}

// Replaces the side panel to match the selection. A keyword cell wins over a listing cell, and a
// listing needs a board to read from; with neither, the panel just goes.
void BoardView::refreshPanel() {
    QWidget* next = nullptr;
    const auto& board = shown_.board();
    const bool keyword = shown_.selectedCell().has_value();
    const bool listing = !keyword && state_.listingSel() && board;
    const QString kind = keyword   ? QStringLiteral("keyword")
                         : listing ? QStringLiteral("listing")
                                   : QString();
    // The keyword inspector follows the selection itself; the listing
    // inspector is built again for a new field or a new board.
    if (panel_ && kind == QStringLiteral("keyword") && panel_->property("kind").toString() == kind) return;
    // Read before the old panel is deleted, since it decides below whether the new one slides in.
    const bool wasShown = panel_ != nullptr;
    // A panel closed with the keys in it (Escape) hands them to the grid,
    // whose cursor the arrows move on.
    if (QWidget* focused = window()->focusWidget();
        panel_ && grid_ && focused && (focused == panel_ || panel_->isAncestorOf(focused)))
        grid_->setFocus(Qt::OtherFocusReason);
    delete panel_;
    panel_ = nullptr;
    if (keyword) {
        next = new InspectorPanel(shown_, board_, selection_, feedback_, handover_, this);
    } else if (listing) {
        // Closing the listing inspector clears the selection, and the signal from that leads back
        // here to remove the panel.
        next = new ListingInspector(
            feedback_, *state_.listingSel(), *board, [this] { state_.setListingSel(std::nullopt); }, this);
    }
    if (!next) {
        slide_->setTarget(0, false);
        return;
    }
    next->setProperty("kind", kind);
    panel_ = next;
    panel_->show();
    panel_->raise();
    // It slides in from the trailing edge, unless motion is reduced or a
    // panel already stands there.
    if (!wasShown) {
        // Jumps out of view first, then heads for 0, so the slide starts at the edge wherever the
        // value stood before.
        slide_->setTarget(1, false);
        slide_->setTarget(0, !Motion::reduced());
    }
    // Needed besides the slide's signal: a panel that replaces another starts no slide and would
    // have no geometry.
    placePanel();
}

// In a view 1000 wide, slide 0 gives x = 1000 - 14 - 360 = 626, which leaves 14 at the right;
// slide 1 adds 374 and gives 1000, fully out of view.
void BoardView::placePanel() {
    if (!panel_) return;
    // The 10 is the margin under the toolbar set in the constructor; the 14 is the panel's own
    // gap, the same as at the right and below.
    const int top = toolbar_->geometry().bottom() + 10 + 14;
    const int width = 360;
    const int x = this->width() - 14 - width + int(slide_->value() * (width + 14));
    // With height 700 and top 80 the panel is 606 tall. At height 200 only 106 would be left, so
    // it keeps 120 and reaches past the bottom gap.
    panel_->setGeometry(x, top, width, std::max(120, height() - top - 14));
}

void BoardView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePanel();
}

}  // namespace quillmere
