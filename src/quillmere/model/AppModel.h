#pragma once
// The model every screen of the main window shares. It holds the core
// facade and the work pool's hand-over, the lists the sidebar shows, the
// selection, tab and store, the shown app's data with its poll and
// change-stamp reloads, the flags that open sheets and the feedback toast.
// What one area alone needs is its area model's, which this model owns and
// hands out: the Board's (BoardModel.h), the Optimize screen's
// (OptimizeModel.h), the History's (HistoryModel.h) and the settings'
// (SettingsModel.h). A screen includes this header and the area models it
// uses (docs/ARCHITECTURE.md has the table).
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
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quillmere/model/Attempt.h"
#include "quillmere/model/HistoryIndex.h"
#include "quillmere/model/Navigation.h"
#include "quillmere/model/StatusState.h"
#include "stillbrook/ai/AIPolicy.h"
#include "stillbrook/alerts/AlertSettings.h"
#include "stillbrook/alerts/RankChange.h"
#include "stillbrook/asc/PublishPlan.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/db/StorageThread.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/WrenlowAudit.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/model/ChangeEntry.h"
#include "stillbrook/model/ChatMessage.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Enums.h"
#include "stillbrook/model/Folder.h"
#include "stillbrook/model/StoreApp.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {
class Wrenlow;
struct StoredReading;
}  // namespace stillbrook

namespace quillmere {

enum class SupportKind { problem, feedback };

class BoardModel;
class HistoryModel;
class OptimizeModel;
class SettingsModel;

class AppModel : public QObject {
    Q_OBJECT
public:
    // One app's screen data in one store; every read that failed leaves its
    // field empty.
    struct AppData {
        std::optional<stillbrook::Board> board;
        // The board's summary and own-list markets, walked once with the load.
        std::optional<stillbrook::Board::Overview> boardOverview;
        std::vector<stillbrook::LosingTo> losing;
        stillbrook::Audit audit;
        // The audit with the phrases its measures lack taken from the latest
        // checks of the app's first market, as the listing writer reads them:
        // what the option cards weigh before anything was measured.
        stillbrook::Audit reachAudit;
        std::vector<stillbrook::ChatMessage> chat;
        std::vector<stillbrook::Opportunity> opportunities;
        std::vector<stillbrook::ChangeEntry> changes;
        std::vector<stillbrook::CheckRecord> history;
        // Where each market's readings stand in `history`, per keyword, so a
        // screen of one market's few phrases reads those phrases' readings only.
        std::map<std::string, PhrasePositions> historyByMarket;
        // The store funnel of the last 28 days by source, most impressions first.
        std::vector<stillbrook::PublishWork::FunnelSummary> funnel;
        std::optional<stillbrook::ChangeDigest> digest;
        bool digestSeen = false;

        bool operator==(const AppData&) const = default;
    };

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

    // ---- Lists and navigation ------------------------------------------------
    const std::vector<stillbrook::TrackedApp>& apps() const { return apps_; }
    const std::vector<stillbrook::Folder>& folders() const { return folders_; }
    Selection selection() const { return selection_; }
    MainTab tab() const { return tab_; }
    std::optional<std::int64_t> lastAppId() const { return lastAppId_; }
    const std::string& store() const { return store_; }
    bool showHidden() const { return showHidden_; }
    const stillbrook::WrenlowSettings& settings() const { return settings_; }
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

    // ---- Shown app's data ------------------------------------------------------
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
    const std::map<std::string, PhrasePositions>& historyByMarket() const { return data_->historyByMarket; }
    const std::vector<stillbrook::PublishWork::FunnelSummary>& funnel() const { return data_->funnel; }
    std::optional<CellRef> selectedCell() const { return selectedCell_; }
    void setSelectedCell(const std::optional<CellRef>& cell);

    // ---- Screen state of the tabs ------------------------------------------------
    // The storefront shown on the Map tab; cleared when the shown app no
    // longer lists it.
    std::optional<std::string> mapMarket() const { return mapMarket_; }
    void setMapMarket(const std::optional<std::string>& market);
    HoverState& hoverState() { return hover_; }
    std::optional<std::int64_t> mapHover() const { return hover_.id(); }
    void setMapHover(std::optional<std::int64_t> id) { hover_.setId(id); }
    // What the add-app sheet opens with.
    std::optional<std::vector<stillbrook::StoreApp>> addAppPrefill;
    std::string addAppQuery;

    // ---- Sheets, panels and notes ---------------------------------------------
    bool addAppOpen() const { return addAppOpen_; }
    bool detailsOpen() const { return detailsOpen_; }
    bool exportOpen() const { return exportOpen_; }
    bool researcherOpen() const { return researcherOpen_; }
    std::optional<std::string> dataNote() const { return dataNote_; }
    std::optional<SupportKind> support() const { return support_; }
    void setAddAppOpen(bool open);
    void setDetailsOpen(bool open);
    void setExportOpen(bool open);
    void setResearcherOpen(bool open);
    void setDataNote(const std::optional<std::string>& note);
    void setSupport(const std::optional<SupportKind>& kind);
    // A non-empty plan opens the publish confirmation; an app opens the
    // analytics-report confirmation.
    const std::optional<stillbrook::PublishPlan>& publishPlan() const { return publishPlan_; }
    void setPublishPlan(const std::optional<stillbrook::PublishPlan>& plan);
    const std::optional<stillbrook::TrackedApp>& reportsConfirm() const { return reportsConfirm_; }
    void setReportsConfirm(const std::optional<stillbrook::TrackedApp>& app);

    // ---- Jobs and feedback -----------------------------------------------------
    StatusState& status() { return status_; }
    LandedState& landedState() { return landed_; }
    const LandedState::Cells& landed() const { return landed_.cells(); }
    // How long a landed cell stays marked.
    static constexpr std::chrono::milliseconds landedHold{4000};
    const std::vector<stillbrook::Job>& jobs() const { return status_.jobs(); }
    const std::optional<std::string>& toast() const { return status_.toast(); }
    // Shows the text for 3.2 seconds unless a newer text replaces it.
    void flash(const std::string& text);
    // Shows an error's plain sentence, after "context: " when a context is given.
    void fail(std::exception_ptr error, const std::optional<std::string>& context = std::nullopt);
    // The first active job of the app (and kind) in the published list.
    std::optional<stillbrook::Job> activeJob(std::optional<std::int64_t> appId,
                                             const std::optional<std::string>& kind = std::nullopt) const;
    void checkNow(bool force);
    // Asks every job of the current app to stop, then polls.
    void stopCurrent();
    // ---- Resuming an unfinished check (the header's Resume) ----
    // The current app's last check run of the current store from the last 3
    // days that ended with cells left; none without a current app or while
    // one of its jobs is active. The answer kept for the app, store and day:
    // each call reads it again on a worker when the data changed since, and
    // a changed answer is announced by resumableChanged.
    std::optional<stillbrook::Job> resumableJob();
    // Resumes that run, polls and confirms; a failure is one toast.
    void resumeLast();
    // One poll tick: reads the jobs, republishes them and reloads the shown
    // app when they moved; toasts a job that finished.
    void poll();
    // Remembers a job this window just started and polls for it: its end,
    // a failure's sentence too, is toasted however soon it comes.
    void watchJob(std::int64_t jobId);
    // The automatic-check tick; does nothing while paused (during a restore).
    void autoCheckTick();
    bool autoChecksPaused() const { return autoChecksPaused_; }

    // ---- Reloading -------------------------------------------------------------
    // Reloads the lists shared by every screen, then the shown app.
    void reloadAll();
    // Publishes the shown app's data: the cached copy at once, then a fresh
    // load when the database changed since.
    void reloadCurrent();
    static AppData load(stillbrook::Wrenlow& wrenlow, std::int64_t appId, const std::string& store,
                        bool showHidden);
    // Loads the other apps' App Store data into the cache ahead, once, at
    // low priority; never shows it.
    void prewarm();
    // Marks the board cells whose reading changed since the last apply, and
    // drops marks older than the hold.
    // Only the rows of those keywords are looked at when `rows` is given
    // (the others are as they were).
    void detectLanded(const std::vector<std::int64_t>* rows = nullptr);
    // Remembers one interface value ("ui.lastApp", "ui.lastTab").
    void persistUI(const std::string& key, const std::string& value);
    // How many loads ran (tests read it to see that nothing was reloaded).
    int loadCount() const { return loadCount_; }
    // The poll's timer; none in snapshot mode (tests slow it down).
    QTimer* pollTimer() const { return pollTimer_.get(); }
    // Whether the app's App Store data of today is cached with the shown
    // hidden-keyword setting (tests read it to see the look-ahead).
    bool cached(std::int64_t appId) const;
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

    // ---- Sidebar actions -------------------------------------------------------
    void moveToKind(std::int64_t appId, stillbrook::AppKind kind);
    void moveToFolder(std::int64_t appId, std::optional<std::int64_t> folderId);
    void moveToNewFolder(std::int64_t appId, stillbrook::AppKind kind);
    // Deletes an entry and all its data after a "before-delete" backup; a
    // failure is reported with its sentence and deletes nothing. The window
    // asks the user first.
    void stopTracking(std::int64_t appId);

signals:
    void appsChanged();
    void foldersChanged();
    void selectionChanged();
    void tabChanged();
    void storeChanged();
    void showHiddenChanged();
    void settingsChanged();
    void dataChanged();
    void selectedCellChanged();
    void sheetsChanged();
    void researcherOpenChanged();
    void dataNoteChanged();
    void supportChanged();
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
    void mapMarketChanged();
    // The answer of resumableJob() changed.
    void resumableChanged();
    // A background call of the model reported back.
    void settled();

private:
    // The area models reach the shared state and the work pool's hand-over.
    friend class BoardModel;
    friend class OptimizeModel;
    friend class SettingsModel;
    // One app's data is held once, however many places show or keep it: the
    // cache and the shown data share it (a large board's data is most of
    // the window's memory). Read only, but each is made as a plain AppData:
    // a check's readings go into the shown board in place, on the GUI thread.
    using SharedData = std::shared_ptr<const AppData>;
    struct CacheEntry {
        std::int64_t stamp = 0;
        SharedData data;
        int generation = 0;  // of the load that stored it; 0 for the look-ahead
        // The board shown for the data when a check's readings were brought
        // into it since its load (only its board and overview are set).
        SharedData board{};
    };
    struct InFlight {
        std::string key;
    };

    // Runs `work` on a worker with the facade; `done` gets its result on the
    // GUI thread while the model exists.
    template <typename Work, typename Done>
    void background(Work work, Done done, std::optional<std::string> failContext = std::nullopt);
    // The same for work nobody waits on (detection, the policy, the look-ahead):
    // it does not count as busy, and a higher pool priority runs first.
    template <typename Work, typename Done>
    void quietly(Work work, Done done, int priority = 0);
    template <typename Work, typename Done>
    void launch(Work work, Done done, std::optional<std::string> failContext, bool counted, int priority = 0);
    void prewarmNext(std::vector<std::int64_t> ids, std::size_t index, bool showHidden, std::string day);
    void chooseStart(std::optional<std::int64_t> launchApp, std::optional<MainTab> launchTab);
    // A remembered interface value; none when not stored or not read.
    std::optional<std::string> rememberedUI(const std::string& key);
    void startTimers();
    // Shows the data; `board`, when given, holds the board shown with it.
    void apply(SharedData data, SharedData board = nullptr);
    std::string cacheKey(std::int64_t appId) const;
    void setApps(std::vector<stillbrook::TrackedApp> apps);
    void publishJobs(std::vector<stillbrook::Job> jobs);
    // What one poll tick read, in the order read; each read that failed
    // holds its sentence. The reaping runs only while a job is active.
    struct PollRead {
        std::optional<Attempt<void>> reaped;
        Attempt<std::vector<stillbrook::Job>> jobs;
        Attempt<std::vector<stillbrook::TrackedApp>> apps;
        Attempt<stillbrook::WrenlowSettings> settings;
        Attempt<stillbrook::AlertSettings> alertSettings;
    };
    // Logs and shows a failure of the poll once while it lasts.
    void notePollFailure(const PollRead& read);
    // While a check of the shown app runs, a poll that finds only its
    // progress moved brings the cells it read since the last look (and the
    // board's head) up to date, without a whole reload; anything else that
    // changed reloads the whole app as before. One refresh at a time; the
    // job it follows and the storing moment it reads from next.
    void refreshReadings(const stillbrook::Job& job);
    struct ReadingsWatch {
        std::int64_t jobId = 0;
        std::int64_t appId = 0;
        std::string since;
    };
    std::optional<ReadingsWatch> readingsWatch_;
    bool refreshingReadings_ = false;
    std::optional<stillbrook::Job> refreshReadingsAgain_;
    // One refresh: `read` (on a worker) gives the rows to bring in and the
    // newest storing moment among them; `sinceJob` names the job whose watch
    // moves on to that moment; `posted`, the keywords told by the sink, which
    // are asked again when the board changed under the refresh.
    struct RowsRead {
        std::vector<stillbrook::BoardRow> rows;
        std::optional<std::string> newest;
    };
    void bringInRows(std::function<RowsRead(stillbrook::Wrenlow&)> read, std::optional<std::int64_t> sinceJob,
                     std::vector<std::int64_t> posted);
    // The readings this process's check runs store are told by the facade's
    // sink at once, on the run's worker, and taken in here on the GUI thread:
    // the rows of their keywords are read on a worker and put in place, as a
    // poll's refresh puts them, without waiting for the poll. A posting job's
    // progress then needs no refresh of the poll's own.
    void listenForStoredReadings();
    void takeStoredReading(const stillbrook::StoredReading& stored);
    void bringInPosted();
    std::uint64_t readingSink_ = 0;
    std::set<std::int64_t> postedJobs_;
    std::set<std::int64_t> postedKeywords_;
    // A check of the shown app ended: the readings it stored last are
    // brought in first (a large board's whole load takes most of a second),
    // then the whole app is read again for what its end changed.
    bool reloadAfterReadings_ = false;
    void startJudging(std::int64_t appId);
    void startListingRead(std::int64_t appId);
    void publishLanded(LandedState::Cells cells);

    std::shared_ptr<stillbrook::Wrenlow> wrenlow_;
    std::unique_ptr<BoardModel> boardModel_;
    std::unique_ptr<OptimizeModel> optimizeModel_;
    std::unique_ptr<HistoryModel> historyModel_;
    std::unique_ptr<SettingsModel> settingsModel_;
    // The last answer of resumableJob(), the key it was read for and the
    // data's change stamp it was read at (none when that failed).
    struct ResumableMemo {
        std::string key;
        std::optional<std::int64_t> stamp;
        std::optional<stillbrook::Job> job;
    };
    std::optional<ResumableMemo> resumableMemo_;
    bool readingResumable_ = false;
    bool resumableAgain_ = false;
    void readResumable(std::int64_t appId, const std::string& key);
    const bool snapshotMode_;
    std::vector<stillbrook::TrackedApp> apps_;
    std::vector<stillbrook::Folder> folders_;
    Selection selection_;
    MainTab tab_ = MainTab::board;
    std::optional<std::int64_t> lastAppId_;
    // The interface values this model read from the database or wrote to
    // it, by key: one already stored is not written again.
    std::map<std::string, std::string> storedUI_;
    // Values waiting for the write on its way to end, by key.
    std::map<std::string, std::string> uiToWrite_;
    bool writingUI_ = false;
    void writeUI();
    // The change stamp before and after each of the model's own interface
    // writes (the last few), shared with the workers: data read before such
    // a write is as current after it.
    struct OwnMoves {
        void add(std::int64_t before, std::int64_t after);
        void drop(std::int64_t before, std::int64_t after);
        // The stamp that data read at `stamp` is current at, as far as our
        // own writes go.
        std::int64_t follow(std::int64_t stamp);
        // Whether the two stamps are one, or lie on one chain of our own
        // writes (the data read at either is the data read at the other).
        bool sameData(std::int64_t a, std::int64_t b);
        std::mutex lock;
        std::map<std::int64_t, std::int64_t> moves;
    };
    std::shared_ptr<OwnMoves> ownMoves_ = std::make_shared<OwnMoves>();
    std::string store_ = "ios";
    bool showHidden_ = false;
    stillbrook::WrenlowSettings settings_;
    SharedData data_ = std::make_shared<AppData>();
    // The data whose board the screens were last told of (boardChanged).
    // The board grid keeps pointers to its rows; a load whose board equals
    // the shown one tells no one, so the shown board must stay alive, and
    // stays the one board() gives, until a board that differs is applied.
    SharedData boardData_ = data_;
    std::optional<std::vector<std::int64_t>> changedRows_;
    // The chat as shown while a question is on its way (the loaded chat and
    // the question); the next data applied replaces it.
    std::optional<std::vector<stillbrook::ChatMessage>> chatShown_;
    std::optional<CellRef> selectedCell_;
    bool addAppOpen_ = false;
    bool detailsOpen_ = false;
    bool exportOpen_ = false;
    // The researcher starts closed: open, it hides the header's market flags.
    bool researcherOpen_ = false;
    std::optional<std::string> dataNote_;
    std::optional<SupportKind> support_;
    std::optional<stillbrook::PublishPlan> publishPlan_;
    std::optional<stillbrook::TrackedApp> reportsConfirm_;
    std::optional<std::string> mapMarket_;
    StatusState status_;
    LandedState landed_;
    HoverState hover_;
    QTimer landedTimer_;
    std::map<CellRef, std::string> lastSeenChecks_;
    std::set<std::int64_t> judged_;
    bool prewarmed_ = false;
    bool aiStarted_ = false;
    bool awaitingWindow_ = false;
    void beginAI();
    // Every operation on the database holds its one connection's lock, and
    // a large app's first load holds it for hundreds of milliseconds: the
    // window's build, which reads on the GUI thread, would wait for it. So
    // the work the model starts before the window has read waits here until
    // then.
    bool holdingWork_ = false;
    std::vector<std::function<void()>> heldWork_;
    void startWork(std::function<void()> job, int priority);
    // Loads on their way, by generation.
    std::map<int, InFlight> inFlight_;
    // A reload was asked while the same data was loading: it runs when a
    // load reports back.
    bool reloadWhenBack_ = false;

    std::map<std::string, CacheEntry> dataCache_;
    int loadGeneration_ = 0;
    int loadCount_ = 0;
    int pending_ = 0;
    std::string lastJobsKey_;
    // What failed in the poll and its sentence, while it keeps failing.
    std::optional<std::string> pollFailure_;
    // The unsent phrase of an add field and its app; the sentence of a phrase
    // whose app was removed, while its toast shows.
    std::optional<std::pair<std::int64_t, std::string>> draft_;
    std::optional<std::string> lostDraft_;
    // Jobs this window started whose end it has not shown yet: one that is
    // over before the first poll sees it running still gets its toast.
    std::set<std::int64_t> startedJobs_;
    std::set<std::int64_t> fetchRequested_;
    bool autoChecksPaused_ = false;
    std::unique_ptr<QTimer> pollTimer_;
    std::unique_ptr<QTimer> autoTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // From the end of the start on, the GUI thread runs no statement: the
    // checked build aborts on one (the writes at quitting open an allowance).
    std::unique_ptr<stillbrook::StorageThread::Forbidden> guiThreadWaitsOnNothing_;

    // ---- The start of the AI work (model/AppModelAI.cpp) ----
public:
    // The start's detection and policy read (the settings model's), once the
    // event loop runs, or once the main window's first frame is drawn where
    // one waits for it (awaitWindow); the tools count as being checked
    // meanwhile.
    void startAI();
    // A main window will be shown: the start's AI work waits for its first
    // frame (two seconds at most).
    void awaitWindow();
    // The main window's first frame is on screen: what the start held back
    // so as not to compete with drawing it begins now.
    void windowDrawn();
    // The main window has made the reads of the database its first frame
    // shows: the background work the model started since it was made (the
    // first load, judging, the listing read) begins now. Without a window it
    // begins once the event loop runs.
    void firstReadsDone();
    // ---- end of the start of the AI work ----
private:
    // ---- Snapshot runs (model/AppModelSnapshot.cpp): state that only the
    // snapshot mode writes, in place of what outside services would give ----
public:
    std::shared_ptr<stillbrook::Wrenlow> wrenlowShared() const { return wrenlow_; }
    // Forgets every cached app load: the next load reads the database.
    void clearDataCache();
    // Whether a stale load of the shown app runs off the GUI thread; the
    // snapshot mode reads on the GUI thread, the bench mode times both.
    bool asyncLoads = !snapshotMode_;
    // ---- end of the snapshot block ----
private:
    // ---- Modal sheets and the welcome page (model/AppModelImports.cpp) ----
public:
    // Publishes the app list read right after an import and, while nothing
    // is selected, selects firstOwnApp of it.
    void adoptImportedApps(std::vector<stillbrook::TrackedApp> apps);
    // Runs `work(wrenlow)` on a worker and hands `done` its result, or the
    // work's exception as a variant when `done` takes one (Background.h).
    template <typename Work, typename Done>
    void inBackground(Work work, Done done) {
        background(std::move(work), std::move(done));
    }
    // ---- end of the modal sheets and welcome page block ----
    // ---- Screen reads ----
    // Reads for a screen that nobody waits on: off the GUI thread, not
    // counted as busy; `done` gets the result or the exception (variant).
    template <typename Work, typename Done>
    void readQuietly(Work work, Done done) {
        quietly(std::move(work), std::move(done));
    }
};

}  // namespace quillmere
