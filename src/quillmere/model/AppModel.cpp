// The app model's state, navigation, feedback and start-up.
#include "quillmere/model/AppModel.h"
#include "quillmere/model/Assign.h"

#include <utility>

#include "quillmere/model/Background.h"
#include "quillmere/model/BoardModel.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/HistoryModel.h"
#include "quillmere/model/MapModel.h"
#include "quillmere/model/OptimizeModel.h"
#include "quillmere/model/ProcessPoll.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/model/SidebarModel.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/data/DataWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/Version.h"
#include "stillbrook/telemetry/Telemetry.h"

namespace quillmere {

using stillbrook::AppKind;
using stillbrook::Wrenlow;

AppModel::AppModel(std::shared_ptr<Wrenlow> wrenlow, bool snapshotMode, std::optional<std::int64_t> launchApp,
                   std::optional<MainTab> launchTab, QObject* parent)
    : SelectionState(parent),
      Handover(std::move(wrenlow), snapshotMode, *this),
      settingsModel_(std::make_unique<SettingsModel>(*this, *this, *this)),
      mapModel_(std::make_unique<MapModel>()),
      shown_(std::make_unique<ShownAppModel>(*this, *this, *mapModel_)),
      poll_(std::make_unique<ProcessPoll>(
          *this, *this,
          [&settings = *settingsModel_] {
              return WritesMade{settings.settingsWrites(), settings.alerts().alertWrites()};
          })),
      checks_(std::make_unique<ChecksModel>(*this, *this, *this, shown_->readings(), *poll_)),
      sheets_(std::make_unique<SheetsModel>()),
      sidebar_(std::make_unique<SidebarModel>(*this, *this, *this)),
      boardModel_(std::make_unique<BoardModel>(*this, *this, *this, *shown_)),
      optimizeModel_(std::make_unique<OptimizeModel>(*this, *this, *this, *shown_, *poll_)),
      historyModel_(std::make_unique<HistoryModel>()) {
    wire();
    // The start reads on the GUI thread, before any window shows: the lists,
    // settings, jobs and remembered state the start selection needs.
    const stillbrook::StorageThread::Allowance starting;
    Wrenlow& core = Handover::wrenlow();
    // The lists come first and synchronously: the start selection needs them,
    // and they are a few small reads.
    setApps(core.keywords().apps());
    setFolders(core.keywords().folders());
    try {
        settingsModel_->startWith(core.setup().settings());
    } catch (...) {
        // The defaults show until a read works; a change is stored over what
        // is stored then, never over these. Said once: the poll that fails
        // the same way after it stays quiet.
        fail(std::current_exception(), std::string("Settings not read"));
        poll_->knowFailure("reading the settings",
                           stillbrook::PlainError::describe(std::current_exception()));
    }
    try {
        settingsModel_->alerts().setAlertSettings(core.setup().alertSettings());
    } catch (...) {
        // The defaults show until a reload reads the stored ones.
        stillbrook::Log::warn("start: the alert settings not read: " +
                              stillbrook::PlainError::describe(std::current_exception()));
    }
    // The start selection must see a running first run or listing read, so
    // that it does not start a second one.
    try {
        status().setJobs(core.background().jobs(std::nullopt, false, 30));
    } catch (...) {
        // The first poll reads them again.
        stillbrook::Log::warn("start: the jobs not read: " +
                              stillbrook::PlainError::describe(std::current_exception()));
    }
    chooseStart(launchApp, launchTab);
    if (snapshotMode) return;
    if (keepsGuiThreadOffStorage()) guiThreadWaitsOnNothing_ = core.data().keepThisThreadOffStorage();
    checks_->startTimers();
    shown_->readings().listenForStoredReadings();
    settingsModel_->startAI();
    shown_->cache().prewarm();
    // An update installed since the last start is told before the opening.
    if (stillbrook::Telemetry::noteBuild(stillbrook::AppVersion::build))
        stillbrook::Telemetry::send(stillbrook::TelemetryEvent::updateInstalled());
    stillbrook::Telemetry::send(stillbrook::TelemetryEvent::appOpen());
    settingsModel_->alerts().listenForAlertClicks();
}

void AppModel::wire() {
    connect(this, &SelectionState::selected, this, &AppModel::takeSelection);
    connect(this, &SelectionState::remember, this, &AppModel::persistUI);
    connect(this, &SelectionState::reloadWanted, shown_.get(), &ShownAppModel::reload);
    connect(this, &SelectionState::phraseLost, this,
            [this](const std::string& sentence) { flashKept(sentence); });
    connect(poll_.get(), &ProcessPoll::settingsRead, settingsModel_.get(),
            &SettingsModel::adoptStoredSettings);
    connect(poll_.get(), &ProcessPoll::alertSettingsRead, &settingsModel_->alerts(),
            &AlertsModel::adoptStoredAlertSettings);
    connect(settingsModel_.get(), &SettingsModel::settingsChanged, this, &AppModel::settingsChanged);
    connect(&settingsModel_->alerts(), &AlertsModel::reloadAllWanted, this, &AppModel::reloadAll);
    connect(&settingsModel_->files(), &DataFilesModel::reloadAllWanted, this, &AppModel::reloadAll);
    connect(&settingsModel_->alerts(), &AlertsModel::changesWanted, boardModel_.get(),
            [board = boardModel_.get()] { board->setChangesOpen(true); });
    connect(settingsModel_.get(), &SettingsModel::supportWanted, sheets_.get(),
            [sheets = sheets_.get()](SupportKind kind) { sheets->setSupport(kind); });
    connect(&settingsModel_->files(), &DataFilesModel::autoChecksPaused, checks_.get(),
            &ChecksModel::setAutoChecksPaused);
    connect(&settingsModel_->files(), &DataFilesModel::dataReplaced, &shown_->cache(),
            &AppDataCache::clearDataCache);
    connect(sidebar_.get(), &SidebarModel::reloadAllWanted, this, &AppModel::reloadAll);
    connect(sidebar_.get(), &SidebarModel::dataReplaced, &shown_->cache(), &AppDataCache::clearDataCache);
    connect(boardModel_.get(), &BoardModel::jobStarted, checks_.get(), &ChecksModel::watchJob);
    connect(optimizeModel_.get(), &OptimizeModel::jobStarted, checks_.get(), &ChecksModel::watchJob);
    connect(optimizeModel_.get(), &OptimizeModel::reloadAllWanted, this, &AppModel::reloadAll);
    connect(optimizeModel_.get(), &OptimizeModel::publishPlanReady, sheets_.get(),
            [sheets = sheets_.get()](const stillbrook::PublishPlan& plan) { sheets->setPublishPlan(plan); });
}

void AppModel::takeSelection(Selection selection) {
    if (selection.isApp() && !snapshotMode()) {
        const std::int64_t id = selection.appId;
        judge(id);
        checks_->readListing(id);
        persistUI("ui.lastApp", std::to_string(id));
    }
    shown_->setSelectedCell(std::nullopt);
    boardModel_->setChangesOpen(false);
    // The first data of a selection marks no cell as landed.
    shown_->landing().forget();
    if (auto app = currentApp()) {
        std::optional<std::string> market;
        if (!app->markets.empty()) market = app->markets.front();
        historyModel_->setHistoryMarket(market);
    }
}

bool& AppModel::keepsGuiThreadOffStorage() {
    static bool keeps = true;
    return keeps;
}

AppModel::~AppModel() {
    retire();
}

const stillbrook::WrenlowSettings& AppModel::settings() const {
    return settingsModel_->shownSettings();
}

std::optional<std::string> AppModel::rememberedUI(const std::string& key) {
    try {
        return wrenlow().setup().kv(key);
    } catch (...) {
        // The start goes on as on a first start.
        stillbrook::Log::warn("start: " + key +
                              " not read: " + stillbrook::PlainError::describe(std::current_exception()));
        return std::nullopt;
    }
}

void AppModel::chooseStart(std::optional<std::int64_t> launchApp, std::optional<MainTab> launchTab) {
    std::optional<std::int64_t> wanted = launchApp;
    if (!wanted) {
        if (auto remembered = rememberedUI("ui.lastApp")) {
            storedUI_["ui.lastApp"] = *remembered;
            wanted = parseAppId(*remembered);
        }
    }
    auto pick = [&]() -> std::optional<std::int64_t> {
        if (wanted) {
            for (const auto& app : apps()) {
                if (app.id == *wanted) return app.id;
            }
        }
        return firstOwnApp(apps());
    };
    if (auto id = pick()) select(Selection::app(*id));

    std::optional<MainTab> tab = launchTab;
    if (!tab) {
        if (auto remembered = rememberedUI("ui.lastTab")) {
            storedUI_["ui.lastTab"] = *remembered;
            tab = tabFromRaw(*remembered);
        }
    }
    if (tab) setTab(*tab);
}

void AppModel::reloadAll() {
    const int writesBefore = settingsModel_->settingsWrites();
    inBackground(
        [](Wrenlow& core) {
            // A list that cannot be read stays empty here and is not
            // published: the window keeps the one it shows, and an alert
            // switch is never stored over settings that were not read.
            struct Lists {
                Attempt<std::vector<stillbrook::TrackedApp>> apps;
                Attempt<std::vector<stillbrook::Folder>> folders;
                Attempt<stillbrook::WrenlowSettings> settings;
                Attempt<stillbrook::AlertSettings> alertSettings;
                Attempt<std::vector<stillbrook::Job>> jobs;
                // The first read's sentence that failed, in the order read.
                const std::string* failure() const {
                    for (const std::string* sentence : {apps.failure(), folders.failure(), settings.failure(),
                                                        alertSettings.failure(), jobs.failure()})
                        if (sentence) return sentence;
                    return nullptr;
                }
            };
            const auto read = [](const char* what, auto step) {
                auto done = attempt(step);
                if (!done)
                    stillbrook::Log::warn("reload: " + std::string(what) + " not read: " + *done.failure());
                return done;
            };
            // A braced list runs left to right: the reads keep their order.
            return Lists{read("the apps", [&] { return core.keywords().apps(); }),
                         read("the folders", [&] { return core.keywords().folders(); }),
                         read("the settings", [&] { return core.setup().settings(); }),
                         read("the alert settings", [&] { return core.setup().alertSettings(); }),
                         read("the jobs", [&] { return core.background().jobs(std::nullopt, false, 30); })};
        },
        [this, writesBefore](auto& lists) {
            if (lists.apps) setApps(*lists.apps);
            if (lists.folders) setFolders(*lists.folders);
            if (lists.settings) settingsModel_->adoptStoredSettings(*lists.settings, writesBefore);
            if (lists.alertSettings) settingsModel_->alerts().setAlertSettings(*lists.alertSettings);
            if (lists.jobs) status().setJobs(*lists.jobs);
            if (const std::string* failure = lists.failure()) flash("Lists not refreshed: " + *failure);
            reloadCurrent();
        });
}

void AppModel::persistUI(const std::string& key, const std::string& value) {
    if (snapshotMode()) return;
    // The start reselects the remembered app: a write of the value already
    // stored would only wait for the database file.
    if (auto stored = storedUI_.find(key); stored != storedUI_.end() && stored->second == value) return;
    storedUI_[key] = value;
    uiToWrite_[key] = value;
    writeUI();
}

// The remembered values are written behind the click, on a worker, one write
// at a time, so that a later value of a key never lands under an earlier one.
void AppModel::writeUI() {
    if (writingUI_ || uiToWrite_.empty()) return;
    writingUI_ = true;
    struct Written {
        bool ok = false;
        // Whether the move was told to the workers (before the write).
        bool told = false;
        std::int64_t before = 0;
        std::int64_t expected = 0;
        std::int64_t after = 0;
    };
    readQuietly(
        [values = std::exchange(uiToWrite_, {}), moves = shown_->cache().ownMoves()](Wrenlow& core) {
            Written written;
            try {
                // No other write of this process lands between the two stamps:
                // one that did would move the stamp by as much as ours and be
                // taken for ours, and a reload would keep data it changed.
                core.data().writeAlone([&] {
                    written.before = core.data().changeStamp();
                    // Told before the write, so that a reload's check on
                    // another worker never takes the write for a change of the
                    // data; taken back when the stamp did not move by exactly
                    // our writes (another process committed meanwhile).
                    written.expected = written.before + static_cast<std::int64_t>(values.size());
                    moves->add(written.before, written.expected);
                    written.told = true;
                    // One commit: a reader's stamp taken before it names the
                    // data before all of them, and none names a half.
                    core.setup().setKVs(values);
                    written.after = core.data().changeStamp();
                    written.ok = written.after == written.expected;
                });
            } catch (...) {
                // Remembering the interface is a convenience: the next start
                // opens on what was stored before.
                stillbrook::Log::warn("interface state not remembered: " +
                                      stillbrook::PlainError::describe(std::current_exception()));
            }
            if (written.told && !written.ok) moves->drop(written.before, written.expected);
            return written;
        },
        [this](Written& written) {
            writingUI_ = false;
            shown_->cache().ownWriteBack(written.ok, written.told, written.before, written.expected,
                                         written.after);
            writeUI();
        });
}

// Each app's changes are judged again once per run; the shown data reloads
// afterwards whether judging worked or not.
void AppModel::judge(std::int64_t id) {
    if (!judged_.insert(id).second) return;
    readQuietly(
        [id](stillbrook::Wrenlow& core) {
            try {
                core.audits().judgeChanges(id);
            } catch (...) {
                // The changes stay as last judged; the next run judges again.
                stillbrook::Log::warn("judge: the changes of app " + std::to_string(id) + " not judged: " +
                                      stillbrook::PlainError::describe(std::current_exception()));
            }
            return true;
        },
        [this](bool) { reloadCurrent(); });
}

}  // namespace quillmere
