#pragma once
// The shown app's data, which every screen reads: its board, rivals, audit,
// chat, changes, history, funnel and digest, with one signal per field, and
// the selected cell. It loads the data for the selection, store and hidden
// switch (SelectionState.h), one load of the same data at a time. Three rooms
// of its own it owns and hands out: the cache of loads per app, store,
// hidden-keyword setting and day with the look-ahead of other apps (cache(),
// AppDataCache.h), the cells a reading just landed in (landing(),
// LandedCells.h), and the readings a running check brings into the shown
// board without a whole load (readings(), CheckReadings.h), as patches it
// applies to the board it holds (applyPatch).
//
// Built from the work hand-over, the selection and the map's model (whose
// market it clears when the data lacks it); lives on the GUI thread.
#include <QObject>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/model/AppDataCache.h"
#include "quillmere/model/CheckReadings.h"
#include "quillmere/model/LandedCells.h"
#include "quillmere/model/Navigation.h"
#include "quillmere/model/ShownAppData.h"
#include "quillmere/model/StatusState.h"

namespace stillbrook {
class Wrenlow;
}

namespace quillmere {

class Handover;
class MapModel;
class SelectionState;

class ShownAppModel : public QObject {
    Q_OBJECT
public:
    // One app's screen data in one store (ShownAppData.h).
    using AppData = ShownAppData;

    ShownAppModel(Handover& work, SelectionState& selection, MapModel& map);
    ~ShownAppModel() override;

    // ---- The data ----
    const std::optional<stillbrook::Board>& board() const { return boardData_->board; }
    const std::optional<stillbrook::Board::Overview>& boardOverview() const {
        return boardData_->boardOverview;
    }
    // The keywords whose rows alone the last boardChanged replaced (a check's
    // readings brought in); none when the board changed as a whole.
    const std::optional<std::vector<std::int64_t>>& changedRows() const { return changedRows_; }
    const std::vector<stillbrook::LosingTo>& losing() const { return data_->losing; }
    const std::vector<stillbrook::Opportunity>& opportunities() const { return data_->opportunities; }
    const std::optional<stillbrook::ChangeDigest>& lastDigest() const { return data_->digest; }
    bool digestSeen() const { return data_->digestSeen; }
    const stillbrook::Audit& audit() const { return data_->audit; }
    const stillbrook::Audit& reachAudit() const { return data_->reachAudit; }
    const std::vector<stillbrook::ChatMessage>& chat() const {
        return chatShown_ ? *chatShown_ : data_->chat;
    }
    const std::vector<stillbrook::ChangeEntry>& changes() const { return data_->changes; }
    const std::vector<stillbrook::CheckRecord>& history() const { return data_->history; }
    const HistoryByMarket& historyByMarket() const { return data_->historyByMarket; }
    const std::vector<stillbrook::FunnelSummary>& funnel() const { return data_->funnel; }
    // Shows the chat with a question on its way; the next data applied
    // replaces it.
    void showChat(std::vector<stillbrook::ChatMessage> chat);
    std::optional<CellRef> selectedCell() const { return selectedCell_; }
    void setSelectedCell(const std::optional<CellRef>& cell);
    // The cells a reading just landed in (LandedCells.h).
    LandedCells& landing() { return landing_; }
    const LandedCells& landing() const { return landing_; }

    // ---- Loading ----
    // Publishes the shown app's data: the cached copy at once, then a fresh
    // load when the database changed since. The shared model's reloadCurrent
    // is the way in (it first settles the store).
    void reload();
    // How many loads ran (tests read it to see that nothing was reloaded).
    int loadCount() const { return loadCount_; }
    // The cache of app loads, with the look-ahead of the other apps and the
    // window's own writes (AppDataCache.h).
    AppDataCache& cache() { return cache_; }
    const AppDataCache& cache() const { return cache_; }
    // Whether a stale load of the shown app runs off the GUI thread; the
    // snapshot mode reads on the GUI thread, the bench mode times both.
    bool asyncLoads;

    // ---- A running check's readings ----
    // Brought into the shown board without a whole load (CheckReadings.h).
    CheckReadings& readings() { return readings_; }
    // Puts a patch made against the shown board into it in place (its rows,
    // counts and head), with the data besides the board read with it when
    // given, and tells the screens; the cached copy of the shown data takes
    // it too. False, and nothing changes, for a patch of another app or
    // store than the App Store board shown, one that no patch could be made
    // of, or one whose rows are not the board's. The board's rows keep their
    // places, so what points into it still points at its row. Only while no
    // patch of it is being made: CheckReadings makes one at a time.
    bool applyPatch(stillbrook::BoardPatch patch, SharedAppData besides = nullptr);

Q_SIGNALS:
    // One signal per field of the shown app's data; dataChanged follows any of them.
    void boardChanged();
    void losingChanged();
    void auditChanged();
    void chatChanged();
    void opportunitiesChanged();
    void changesChanged();
    void historyChanged();
    void funnelChanged();
    void digestChanged();
    void dataChanged();
    void selectedCellChanged();

private:
    // Shared by the cache and the shown data (ShownAppData.h).
    using SharedData = SharedAppData;
    struct InFlight {
        std::string key;
    };
    // Shows the data, with the board that `board` holds.
    void apply(SharedData data, HeldAppData board);

    Handover& work_;
    SelectionState& selection_;
    MapModel& map_;
    // The data whose board the screens were last told of (boardChanged), the
    // one this model writes the board of (applyPatch). The board grid keeps
    // pointers to its rows; a load whose board equals the shown one tells no
    // one, so the shown board must stay alive, and stays the one board()
    // gives, until a board that differs is applied.
    HeldAppData boardData_ = std::make_shared<AppData>();
    SharedData data_ = boardData_;
    std::optional<std::vector<std::int64_t>> changedRows_;
    // The chat as shown while a question is on its way (the loaded chat and
    // the question); the next data applied replaces it.
    std::optional<std::vector<stillbrook::ChatMessage>> chatShown_;
    std::optional<CellRef> selectedCell_;
    LandedCells landing_;
    // Loads on their way, by generation.
    std::map<int, InFlight> inFlight_;
    // A reload was asked while the same data was loading: it runs when a
    // load reports back.
    bool reloadWhenBack_ = false;
    int loadGeneration_ = 0;
    int loadCount_ = 0;
    AppDataCache cache_;
    // Last: its sink is gone before anything it reads of this model.
    CheckReadings readings_;
};

}  // namespace quillmere
