#pragma once
// The Board tab of a tracked app: the toolbar, then the grid of keywords by
// markets (with the listing section at its top) or, while the app has
// nothing to show yet, an empty-state hint; a side panel for the selected
// keyword cell or listing cell floats over the top trailing corner.
#include <QWidget>
#include <cstdint>
#include <vector>

#include "quillmere/board/BoardState.h"

class QVBoxLayout;

namespace quillmere {

class BoardGrid;
class BoardModel;
class BoardToolbar;
class ChecksModel;
class EmptyHint;
class Feedback;
class Handover;
class SelectionState;
class SettingsModel;
class SheetsModel;
class ShownAppModel;
class SpringValue;
class WhatChangedStrip;

class BoardView : public QWidget {
    Q_OBJECT
public:
    BoardView(ShownAppModel& shown, SheetsModel& sheets, ChecksModel& checks, SettingsModel& settings,
              BoardModel& board, SelectionState& selection, Feedback& feedback, Handover& handover,
              QWidget* parent = nullptr);
    ~BoardView() override;

    BoardState& state() { return state_; }
    BoardToolbar* toolbar() const { return toolbar_; }
    // Null while the content is not the grid.
    BoardGrid* grid() const { return grid_; }
    // Null while the content is not the empty hint.
    EmptyHint* emptyHint() const { return hint_; }
    // The side panel shown now: the keyword inspector, the listing
    // inspector, or null.
    QWidget* sidePanel() const { return panel_; }
    // The strip of the last check's rank changes; null while it is not shown.
    WhatChangedStrip* changesStrip() const { return strip_; }
    // Applies the start-up hooks to the view state; nothing without a board.
    void applyHooks();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Only those rows changed when `changedRows` is given (see BoardGrid::rebuild).
    void refreshContent(const std::vector<std::int64_t>* changedRows = nullptr);
    void refreshHint();
    void refreshPanel();
    void refreshStrip();
    void placePanel();

    ShownAppModel& shown_;
    SheetsModel& sheets_;
    ChecksModel& checks_;
    SettingsModel& settings_;
    BoardModel& board_;
    SelectionState& selection_;
    Feedback& feedback_;
    Handover& handover_;

    BoardState state_;
    QVBoxLayout* column_ = nullptr;
    BoardToolbar* toolbar_ = nullptr;
    BoardGrid* grid_ = nullptr;
    EmptyHint* hint_ = nullptr;
    QVBoxLayout* stripBox_ = nullptr;
    WhatChangedStrip* strip_ = nullptr;
    QWidget* panel_ = nullptr;
    SpringValue* slide_ = nullptr;
    bool hooksApplied_ = false;
};

}  // namespace quillmere
