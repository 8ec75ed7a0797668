// The app model's state, navigation, feedback and start-up.
#include "quillmere/model/AppModel.h"
#include "quillmere/model/Assign.h"

#include <algorithm>
#include <utility>

#include "quillmere/model/Background.h"
#include "quillmere/model/BoardModel.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/HistoryModel.h"
#include "quillmere/model/MapModel.h"
#include "quillmere/model/OptimizeModel.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/model/SidebarModel.h"
#include "quillmere/model/WorkPool.h"
#include "quillmere/theme/Text.h"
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
    : QObject(parent),
      wrenlow_(std::move(wrenlow)),
      snapshotMode_(snapshotMode),
      settingsModel_(std::make_unique<SettingsModel>(*this)),
      shown_(std::make_unique<ShownAppModel>(*this, snapshotMode)),
      checks_(std::make_unique<ChecksModel>(*this)),
      sheets_(std::make_unique<SheetsModel>()),
      sidebar_(std::make_unique<SidebarModel>(*this)),
      mapModel_(std::make_unique<MapModel>()),
      boardModel_(std::make_unique<BoardModel>(*this)),
      optimizeModel_(std::make_unique<OptimizeModel>(*this)),
      historyModel_(std::make_unique<HistoryModel>()) {
    // The start reads on the GUI thread, before any window shows: the lists,
    // settings, jobs and remembered state the start selection needs.
    const stillbrook::StorageThread::Allowance starting;
    if (!snapshotMode_) {
        holdingWork_ = true;
        QTimer::singleShot(0, this, &AppModel::firstReadsDone);
    }
    // The lists come first and synchronously: the start selection needs them,
    // and they are a few small reads.
    setApps(wrenlow_->keywords().apps());
    folders_ = wrenlow_->keywords().folders();
    try {
        settingsModel_->startWith(wrenlow_->setup().settings());
    } catch (...) {
        // The defaults show until a read works; a change is stored over what
        // is stored then, never over these. Said once: the poll that fails
        // the same way after it stays quiet.
        fail(std::current_exception(), std::string("Settings not read"));
        checks_->knowPollFailure("reading the settings",
                                 stillbrook::PlainError::describe(std::current_exception()));
    }
    try {
        settingsModel_->setAlertSettings(wrenlow_->setup().alertSettings());
    } catch (...) {
        // The defaults show until a reload reads the stored ones.
        stillbrook::Log::warn("start: the alert settings not read: " +
                              stillbrook::PlainError::describe(std::current_exception()));
    }
    // The start selection must see a running first run or listing read, so
    // that it does not start a second one.
    try {
        status_.setJobs(wrenlow_->background().jobs(std::nullopt, false, 30));
    } catch (...) {
        // The first poll reads them again.
        stillbrook::Log::warn("start: the jobs not read: " +
                              stillbrook::PlainError::describe(std::current_exception()));
    }
    chooseStart(launchApp, launchTab);
    if (snapshotMode_) return;
    if (keepsGuiThreadOffStorage()) guiThreadWaitsOnNothing_ = wrenlow_->data().keepThisThreadOffStorage();
    checks_->startTimers();
    shown_->listenForStoredReadings();
    settingsModel_->startAI();
    shown_->prewarm();
    // An update installed since the last start is told before the opening.
    if (stillbrook::Telemetry::noteBuild(stillbrook::AppVersion::build))
        stillbrook::Telemetry::send(stillbrook::TelemetryEvent::updateInstalled());
    stillbrook::Telemetry::send(stillbrook::TelemetryEvent::appOpen());
    settingsModel_->listenForAlertClicks();
}

bool& AppModel::keepsGuiThreadOffStorage() {
    static bool keeps = true;
    return keeps;
}

AppModel::~AppModel() {
    *alive_ = false;
}

const stillbrook::WrenlowSettings& AppModel::settings() const {
    return settingsModel_->shownSettings();
}

void AppModel::startWork(std::function<void()> job, int priority) {
    if (holdingWork_) {
        heldWork_.push_back(
            [job = std::move(job), priority]() mutable { workPool().start(std::move(job), priority); });
        return;
    }
    workPool().start(std::move(job), priority);
}

void AppModel::firstReadsDone() {
    if (!holdingWork_) return;
    holdingWork_ = false;
    // In the order it was started.
    for (auto& start : std::exchange(heldWork_, {})) start();
}

std::optional<std::string> AppModel::rememberedUI(const std::string& key) {
    try {
        return wrenlow_->setup().kv(key);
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
            for (const auto& app : apps_) {
                if (app.id == *wanted) return app.id;
            }
        }
        return firstOwnApp(apps_);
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

std::optional<stillbrook::TrackedApp> AppModel::currentApp() const {
    if (!selection_.isApp()) return std::nullopt;
    for (const auto& app : apps_) {
        if (app.id == selection_.appId) return app;
    }
    return std::nullopt;
}

std::optional<stillbrook::TrackedApp> AppModel::shownApp() const {
    if (auto app = currentApp()) return app;
    if (!lastAppId_) return std::nullopt;
    for (const auto& app : apps_) {
        if (app.id == *lastAppId_) return app;
    }
    return std::nullopt;
}

std::optional<std::int64_t> AppModel::firstOwnApp(const std::vector<stillbrook::TrackedApp>& apps) {
    for (const auto& app : apps) {
        if (app.kind == AppKind::mine) return app.id;
    }
    if (!apps.empty()) return apps.front().id;
    return std::nullopt;
}

void AppModel::setApps(std::vector<stillbrook::TrackedApp> apps) {
    if (apps == apps_) return;
    apps_ = std::move(apps);
    // A phrase typed for an app that another process removed goes with the
    // app's screen: it is named, so that it is not lost without a word.
    std::optional<std::string> lost;
    if (draft_ && std::none_of(apps_.begin(), apps_.end(),
                               [&](const stillbrook::TrackedApp& app) { return app.id == draft_->first; })) {
        QString phrase = qs(draft_->second).trimmed();
        constexpr int readable = 60;
        if (phrase.size() > readable) phrase = phrase.left(readable - 1).trimmed() + QStringLiteral("…");
        lost = "“" + phrase.toStdString() + "” was not added because its app was removed.";
        draft_.reset();
    }
    emit appsChanged();
    if (lost) {
        lostDraft_ = lost;
        flash(*lost);
        QTimer::singleShot(StatusState::toastMillis(*lost), this, [this, sentence = *lost] {
            if (lostDraft_ == sentence) lostDraft_.reset();
        });
    }
}

void AppModel::setDraftPhrase(const std::string& phrase) {
    const auto app = currentApp();
    const bool blank =
        std::all_of(phrase.begin(), phrase.end(), [](char c) { return c == ' ' || c == '\t'; });
    if (!app || blank) {
        draft_.reset();
        return;
    }
    draft_ = std::make_pair(app->id, phrase);
}

void AppModel::select(Selection selection) {
    if (draft_ && !(selection.isApp() && selection.appId == draft_->first)) draft_.reset();
    selection_ = selection;
    emit selectionChanged();
    if (selection.isApp()) {
        const std::int64_t id = selection.appId;
        lastAppId_ = id;
        if (!snapshotMode_) {
            shown_->judge(id);
            checks_->readListing(id);
            persistUI("ui.lastApp", std::to_string(id));
        }
    }
    shown_->setSelectedCell(std::nullopt);
    boardModel_->setChangesOpen(false);
    // The first data of a selection marks no cell as landed.
    shown_->forgetSeenCells();
    if (auto app = currentApp()) {
        std::optional<std::string> market;
        if (!app->markets.empty()) market = app->markets.front();
        historyModel_->setHistoryMarket(market);
        if (app->kind == AppKind::brainstorm && tab_ == MainTab::optimize) setTab(MainTab::board);
    }
    reloadCurrent();
}

void AppModel::setTab(MainTab tab) {
    if (tab == tab_) return;
    tab_ = tab;
    emit tabChanged();
    persistUI("ui.lastTab", std::string(toRaw(tab)));
    if (tab == MainTab::map) stillbrook::Telemetry::send(stillbrook::TelemetryEvent::mapOpened());
}

void AppModel::switchStore(const std::string& store) {
    if (store == store_) return;
    store_ = store;
    emit storeChanged();
    reloadCurrent();
}

void AppModel::setShowHidden(bool showHidden) {
    if (showHidden == showHidden_) return;
    showHidden_ = showHidden;
    emit showHiddenChanged();
    reloadCurrent();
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
            if (lists.folders && *lists.folders != folders_) {
                folders_ = *lists.folders;
                emit foldersChanged();
            }
            if (lists.settings) settingsModel_->adoptStoredSettings(*lists.settings, writesBefore);
            if (lists.alertSettings) settingsModel_->setAlertSettings(*lists.alertSettings);
            if (lists.jobs) status_.setJobs(*lists.jobs);
            if (const std::string* failure = lists.failure()) flash("Lists not refreshed: " + *failure);
            reloadCurrent();
        });
}

void AppModel::reloadCurrent() {
    auto app = currentApp();
    if (app && !app->playPackage && store_ != "ios") {
        store_ = "ios";
        emit storeChanged();
    }
    shown_->reload();
}

void AppModel::persistUI(const std::string& key, const std::string& value) {
    if (snapshotMode_) return;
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
        [values = std::exchange(uiToWrite_, {}), moves = shown_->ownMoves()](Wrenlow& core) {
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
            shown_->ownWriteBack(written.ok, written.told, written.before, written.expected, written.after);
            writeUI();
        });
}

void AppModel::flash(const std::string& text) {
    // What follows the removal of an app (its stopped check) keeps the
    // sentence about the phrase that was not added.
    if (lostDraft_ && text != *lostDraft_ && status_.toast() == lostDraft_) {
        const std::string both = text + (text.empty() || text.back() == '.' ? " " : ". ") + *lostDraft_;
        lostDraft_ = both;
        status_.setToast(both);
        QTimer::singleShot(StatusState::toastMillis(both), this, [this, both] {
            if (status_.toast() == both) status_.setToast(std::nullopt);
            if (lostDraft_ == both) lostDraft_.reset();
        });
        return;
    }
    status_.setToast(text);
    QTimer::singleShot(StatusState::toastMillis(text), this, [this, text] {
        if (status_.toast() == text) status_.setToast(std::nullopt);
    });
}

void AppModel::fail(std::exception_ptr error, const std::optional<std::string>& context) {
    std::string sentence = stillbrook::PlainError::describe(error);
    flash(context ? *context + ": " + sentence : sentence);
}

}  // namespace quillmere
