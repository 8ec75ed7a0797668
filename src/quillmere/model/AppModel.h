#pragma once
// The model every screen of the main window shares, and the owner of the
// rest. It is made of the three narrow things the area models are built
// from: the selection with its lists (SelectionState.h), the feedback
// toast and job list (Feedback.h) and the work hand-over to the core
// (Handover.h, Background.h). Beside them it holds the remembered interface
// values, and it owns and wires the models of the areas: the shown app's
// data with its loads (ShownAppModel.h, whose rooms are the cache of loads,
// the landed cells and a running check's readings), the poll of what other
// processes change (ProcessPoll.h), the checks (ChecksModel.h), the sheets
// the window opens (SheetsModel.h), the sidebar's moves (SidebarModel.h),
// and the Board's (BoardModel.h), the Map's (MapModel.h), the Optimize
// screen's (OptimizeModel.h), the History's (HistoryModel.h) and the
// settings' (SettingsModel.h, whose rooms are the alerts and the database's
// files). No area model holds this one or calls another's sibling behind
// it: what one needs of another is a signal this model
// connects. A screen includes this header and the models it uses
// (docs/ARCHITECTURE.md has the table).
//
// Threads: the model lives on the GUI thread; every call into the facade runs
// on a worker of the window's work pool and its result is posted back to the
// GUI thread before it touches the model. Each member has a signal that is
// emitted only when the value really changed, so an unchanged poll or reload
// repaints nothing.
#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/Navigation.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/ShownAppModel.h"
#include "quillmere/model/StatusState.h"
#include "quillmere/model/WholeReload.h"
#include "stillbrook/db/StorageThread.h"
#include "stillbrook/facade/Records.h"
#include "stillbrook/model/Enums.h"
#include "stillbrook/model/Folder.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {
class Wrenlow;
}  // namespace stillbrook

namespace quillmere {

class BoardModel;
class ChecksModel;
class HistoryModel;
class MapModel;
class OptimizeModel;
class ProcessPoll;
class SettingsModel;
class SheetsModel;
class SidebarModel;

class AppModel : public SelectionState, public Feedback, public Handover, public WholeReload {
    Q_OBJECT
public:
    // Builds the model and chooses the start app and tab; outside snapshot
    // mode it also starts the poll and automatic-check timers, the AI tool
    // detection, the AI policy refresh and the look-ahead of other apps.
    AppModel(std::shared_ptr<stillbrook::Wrenlow> wrenlow, bool snapshotMode,
             std::optional<std::int64_t> launchApp, std::optional<MainTab> launchTab,
             QObject* parent = nullptr);
    ~AppModel() override;

    // ---- The area models ------------------------------------------------------
    BoardModel& boardModel() const { return *boardModel_; }
    OptimizeModel& optimizeModel() const { return *optimizeModel_; }
    HistoryModel& historyModel() const { return *historyModel_; }
    SettingsModel& settingsModel() const { return *settingsModel_; }
    ShownAppModel& shown() const { return *shown_; }
    ChecksModel& checks() const { return *checks_; }
    SheetsModel& sheets() const { return *sheets_; }
    SidebarModel& sidebar() const { return *sidebar_; }
    MapModel& mapModel() const { return *mapModel_; }

    // The settings as shown (the settings model's, which writes them through).
    const stillbrook::WrenlowSettings& settings() const;

    // ---- Reloading -------------------------------------------------------------
    // Reloads the lists shared by every screen, then the shown app.
    void reloadAll() override;
    // Remembers one interface value ("ui.lastApp", "ui.lastTab").
    void persistUI(const std::string& key, const std::string& value);
    // Whether models made from now on keep the GUI thread from the database
    // after their start (StorageThread::Forbidden); on unless a test program
    // whose own fixtures still read there turns it off.
    static bool& keepsGuiThreadOffStorage();

    // ---- Actions (the Board's keyword actions are BoardModel's) ------------------
    // Runs a core operation on a worker, reloads everything, then shows its
    // text, or "label: <sentence>" when it threw.
    void run(const std::string& label,
             std::function<std::optional<std::string>(stillbrook::Wrenlow&)> operation) override;

Q_SIGNALS:
    void settingsChanged();

private:
    // Connects what each model tells to the models that act on it.
    void wire();
    // What a selection resets in the models: the judging, the listing
    // read, the selected cell, the change strip and the history market.
    void takeSelection(Selection selection);
    // Judges the app's changes again, once per run, then reloads.
    void judge(std::int64_t appId);
    void chooseStart(std::optional<std::int64_t> launchApp, std::optional<MainTab> launchTab);
    // A remembered interface value; none when not stored or not read.
    std::optional<std::string> rememberedUI(const std::string& key);
    void writeUI();

    // The interface values this model read from the database or wrote to
    // it, by key: one already stored is not written again.
    std::map<std::string, std::string> storedUI_;
    // Values waiting for the write on its way to end, by key.
    std::map<std::string, std::string> uiToWrite_;
    bool writingUI_ = false;
    // The apps whose changes were judged in this run.
    std::set<std::int64_t> judged_;
    // The models it owns, made after the state above and gone before it.
    std::unique_ptr<SettingsModel> settingsModel_;
    std::unique_ptr<MapModel> mapModel_;
    std::unique_ptr<ShownAppModel> shown_;
    std::unique_ptr<ProcessPoll> poll_;
    std::unique_ptr<ChecksModel> checks_;
    std::unique_ptr<SheetsModel> sheets_;
    std::unique_ptr<SidebarModel> sidebar_;
    std::unique_ptr<BoardModel> boardModel_;
    std::unique_ptr<OptimizeModel> optimizeModel_;
    std::unique_ptr<HistoryModel> historyModel_;
    // From the end of the start on, the GUI thread runs no statement: the
    // checked build aborts on one (the writes at quitting open an allowance).
    std::unique_ptr<stillbrook::StorageThread::Forbidden> guiThreadWaitsOnNothing_;
};

}  // namespace quillmere
