#pragma once
// The model every screen of the main window shares. It holds the core
// facade and the work pool's hand-over, the lists the sidebar shows, the
// selection, tab, store and hidden switch, the remembered interface values
// and the feedback toast. The rest is the models it owns and hands out: the
// shown app's data with its loads (ShownAppModel.h), the checks and the poll
// (ChecksModel.h), the sheets the window opens (SheetsModel.h), the
// sidebar's moves (SidebarModel.h), and the areas' own: the Board's
// (BoardModel.h), the Map's (MapModel.h), the Optimize screen's
// (OptimizeModel.h), the History's (HistoryModel.h) and the settings'
// (SettingsModel.h). They reach this model through its public members only.
// A screen includes this header and the models it uses (docs/ARCHITECTURE.md
// has the table).
//
// Threads: the model lives on the GUI thread; every call into the facade runs
// on a worker of the window's work pool and its result is posted back to the
// GUI thread before it touches the model. Each member has a signal that is
// emitted only when the value really changed, so an unchanged poll or reload
// repaints nothing.
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/model/Attempt.h"
#include "quillmere/model/Navigation.h"
#include "quillmere/model/ShownAppModel.h"
#include "quillmere/model/StatusState.h"
#include "stillbrook/db/StorageThread.h"
#include "stillbrook/db/WrenlowSettings.h"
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
class SettingsModel;
class SheetsModel;
class SidebarModel;

class AppModel : public QObject {
    Q_OBJECT
public:
    // Builds the model and chooses the start app and tab; outside snapshot
    // mode it also starts the poll and automatic-check timers, the AI tool
    // detection, the AI policy refresh and the look-ahead of other apps.
    AppModel(std::shared_ptr<stillbrook::Wrenlow> wrenlow, bool snapshotMode,
             std::optional<std::int64_t> launchApp, std::optional<MainTab> launchTab,
             QObject* parent = nullptr);
    ~AppModel() override;

    stillbrook::Wrenlow& wrenlow() const { return *wrenlow_; }
    // The facade shared, for screen reads on a worker that may outlive the model.
    std::shared_ptr<stillbrook::Wrenlow> sharedWrenlow() const { return wrenlow_; }
    bool snapshotMode() const { return snapshotMode_; }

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

    // ---- Lists and navigation ------------------------------------------------
    const std::vector<stillbrook::TrackedApp>& apps() const { return apps_; }
    const std::vector<stillbrook::Folder>& folders() const { return folders_; }
    Selection selection() const { return selection_; }
    MainTab tab() const { return tab_; }
    std::optional<std::int64_t> lastAppId() const { return lastAppId_; }
    const std::string& store() const { return store_; }
    bool showHidden() const { return showHidden_; }
    // The settings as shown (the settings model's, which writes them through).
    const stillbrook::WrenlowSettings& settings() const;
    // The app of the selection, when the list holds it.
    std::optional<stillbrook::TrackedApp> currentApp() const;
    // The current app, else the last one selected.
    std::optional<stillbrook::TrackedApp> shownApp() const;

    void select(Selection selection);
    // The app a fresh start or an import selects: the first own app in list
    // order, else the first app, else none.
    static std::optional<std::int64_t> firstOwnApp(const std::vector<stillbrook::TrackedApp>& apps);
    // Remembers the tab; sending the map's usage event is the telemetry
    // area's.
    void setTab(MainTab tab);
    void switchStore(const std::string& store);
    void setShowHidden(bool showHidden);
    // Publishes a list of the apps read (a poll's, a restore's).
    void setApps(std::vector<stillbrook::TrackedApp> apps);

    // ---- Jobs and feedback -----------------------------------------------------
    StatusState& status() { return status_; }
    const std::vector<stillbrook::Job>& jobs() const { return status_.jobs(); }
    const std::optional<std::string>& toast() const { return status_.toast(); }
    // Shows the text for as long as it takes to read (StatusState::toastMillis)
    // unless a newer text replaces it.
    void flash(const std::string& text);
    // Shows an error's plain sentence, after "context: " when a context is given.
    void fail(std::exception_ptr error, const std::optional<std::string>& context = std::nullopt);
    // ---- Reloading -------------------------------------------------------------
    // Reloads the lists shared by every screen, then the shown app.
    void reloadAll();
    // Publishes the shown app's data (ShownAppModel::reload), in the App
    // Store when the app has no Google Play listing.
    void reloadCurrent();
    // Remembers one interface value ("ui.lastApp", "ui.lastTab").
    void persistUI(const std::string& key, const std::string& value);
    // True while a background call of the model has not reported back.
    bool busy() const { return pending_ > 0; }
    // Whether models made from now on keep the GUI thread from the database
    // after their start (StorageThread::Forbidden); on unless a test program
    // whose own fixtures still read there turns it off.
    static bool& keepsGuiThreadOffStorage();

    // ---- Actions (the Board's keyword actions are BoardModel's) ------------------
    // Runs a core operation on a worker, reloads everything, then shows its
    // text, or "label: <sentence>" when it threw.
    void run(const std::string& label,
             std::function<std::optional<std::string>(stillbrook::Wrenlow&)> operation);
    // The phrase typed into the current app's add field and not sent yet
    // (empty when there is none). When the app is removed meanwhile (by an
    // agent), the sentence that says so names the phrase, which was not added.
    void setDraftPhrase(const std::string& phrase);

signals:
    void appsChanged();
    void foldersChanged();
    void selectionChanged();
    void tabChanged();
    void storeChanged();
    void showHiddenChanged();
    void settingsChanged();
    // A background call of the model reported back.
    void settled();

public:
    // ---- The work pool's hand-over (the area models' way to the core) ----
    // Runs `work(wrenlow)` on a worker and hands `done` its result on the
    // GUI thread while the model exists, or the work's exception as a
    // variant when `done` takes one (Background.h); an exception `done`
    // does not take is shown (after "failContext: " when one is given).
    template <typename Work, typename Done>
    void inBackground(Work work, Done done, std::optional<std::string> failContext = std::nullopt);
    // The same for work nobody waits on (reads for a screen, detection, the
    // policy, the look-ahead): it does not count as busy, an exception
    // `done` does not take is dropped, and a higher pool priority runs first.
    template <typename Work, typename Done>
    void readQuietly(Work work, Done done, int priority = 0);
    // The main window has made the reads of the database its first frame
    // shows: the background work the model started since it was made (the
    // first load, judging, the listing read) begins now. Without a window it
    // begins once the event loop runs.
    void firstReadsDone();
    // Publishes the app list read right after an import and, while nothing
    // is selected, selects firstOwnApp of it.
    void adoptImportedApps(std::vector<stillbrook::TrackedApp> apps);

private:
    template <typename Work, typename Done>
    void launch(Work work, Done done, std::optional<std::string> failContext, bool counted, int priority = 0);
    void chooseStart(std::optional<std::int64_t> launchApp, std::optional<MainTab> launchTab);
    // A remembered interface value; none when not stored or not read.
    std::optional<std::string> rememberedUI(const std::string& key);
    void writeUI();
    // Every operation on the database holds its one connection's lock, and
    // a large app's first load holds it for hundreds of milliseconds: the
    // window's build, which reads on the GUI thread, would wait for it. So
    // the work the model starts before the window has read waits here until
    // then.
    void startWork(std::function<void()> job, int priority);

    std::shared_ptr<stillbrook::Wrenlow> wrenlow_;
    const bool snapshotMode_;
    std::vector<stillbrook::TrackedApp> apps_;
    std::vector<stillbrook::Folder> folders_;
    Selection selection_;
    MainTab tab_ = MainTab::board;
    std::optional<std::int64_t> lastAppId_;
    std::string store_ = "ios";
    bool showHidden_ = false;
    // The interface values this model read from the database or wrote to
    // it, by key: one already stored is not written again.
    std::map<std::string, std::string> storedUI_;
    // Values waiting for the write on its way to end, by key.
    std::map<std::string, std::string> uiToWrite_;
    bool writingUI_ = false;
    StatusState status_;
    bool holdingWork_ = false;
    std::vector<std::function<void()>> heldWork_;
    int pending_ = 0;
    // The unsent phrase of an add field and its app; the sentence of a phrase
    // whose app was removed, while its toast shows.
    std::optional<std::pair<std::int64_t, std::string>> draft_;
    std::optional<std::string> lostDraft_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The models it owns, made after the state above and gone before it.
    std::unique_ptr<SettingsModel> settingsModel_;
    std::unique_ptr<ShownAppModel> shown_;
    std::unique_ptr<ChecksModel> checks_;
    std::unique_ptr<SheetsModel> sheets_;
    std::unique_ptr<SidebarModel> sidebar_;
    std::unique_ptr<MapModel> mapModel_;
    std::unique_ptr<BoardModel> boardModel_;
    std::unique_ptr<OptimizeModel> optimizeModel_;
    std::unique_ptr<HistoryModel> historyModel_;
    // From the end of the start on, the GUI thread runs no statement: the
    // checked build aborts on one (the writes at quitting open an allowance).
    std::unique_ptr<stillbrook::StorageThread::Forbidden> guiThreadWaitsOnNothing_;
};

}  // namespace quillmere
