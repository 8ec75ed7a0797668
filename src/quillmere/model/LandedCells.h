#pragma once
// The shown board's cells a reading just landed in: each cell whose reading
// changed since the board was last looked at is marked for a hold, and the
// marks are dropped once it is over. The first board after a selection marks
// nothing (its readings are what was there, not news).
//
// Built from nothing; the shown app's model owns it, tells it of each board
// it shows, and hands it out (ShownAppModel::landing()). Lives on the GUI
// thread.
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/model/Navigation.h"
#include "quillmere/model/StatusState.h"
#include "stillbrook/board/Board.h"

namespace quillmere {

class LandedCells {
public:
    LandedCells();

    LandedState& state() { return landed_; }
    const LandedState::Cells& cells() const { return landed_.cells(); }
    // How long a landed cell stays marked.
    static constexpr std::chrono::milliseconds landedHold{4000};
    // A new selection: its first board marks no cell as landed.
    void forget() {
        lastSeenChecks_.clear();
        wholeSeen_.reset();
    }
    // Whether the board `holder` holds was looked at whole since the last
    // forget, its rows since only through `only` (a look at it whole again
    // would find nothing new).
    bool sawWhole(const std::shared_ptr<const void>& holder) const { return holder && wholeSeen_ == holder; }
    void sawWholeIn(std::shared_ptr<const void> holder) { wholeSeen_ = std::move(holder); }
    // Marks the board cells whose reading changed since the last look, and
    // drops marks older than the hold.
    // Only the rows of those keywords are looked at when `only` is given
    // (the others are as they were).
    void detect(const std::optional<stillbrook::Board>& board,
                const std::vector<std::int64_t>* only = nullptr);

private:
    void publishLanded(LandedState::Cells cells);
    LandedState landed_;
    QTimer landedTimer_;
    std::map<CellRef, std::string> lastSeenChecks_;
    std::shared_ptr<const void> wholeSeen_;
};

}  // namespace quillmere
