// The app model's state, navigation, feedback and start-up.
#include "quillmere/model/AppModel.h"
#include "quillmere/model/Assign.h"

#include <algorithm>
#include <utility>

#include "quillmere/model/Background.h"
#include "quillmere/model/BoardModel.h"
#include "quillmere/model/HistoryModel.h"
#include "quillmere/model/OptimizeModel.h"
#include "quillmere/model/SettingsModel.h"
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
      boardModel_(std::make_unique<BoardModel>(*this)),
      optimizeModel_(std::make_unique<OptimizeModel>(*this)),
      historyModel_(std::make_unique<HistoryModel>()),
      settingsModel_(std::make_unique<SettingsModel>(*this)),
      snapshotMode_(snapshotMode) {
    // The start reads on the GUI thread, before any window shows: the lists,
    // settings, jobs and remembered state the start selection needs.
    const stillbrook::StorageThread::Allowance starting;
    if (!snapshotMode_) {
        holdingWork_ = true;
        QTimer::singleShot(0, this, &AppModel::firstReadsDone);
    }
    // A coarse timer may fire early, and the hold is a promise to the eye.
    landedTimer_.setSingleShot(true);
    landedTimer_.setTimerType(Qt::PreciseTimer);
    connect(&landedTimer_, &QTimer::timeout, this, [this] { publishLanded(landed_.cells()); });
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
        pollFailure_ = "reading the settings|" + stillbrook::PlainError::describe(std::current_exception());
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
    startTimers();
    listenForStoredReadings();
    startAI();
    prewarm();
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
    // Returns once no call of the sink is under way; none comes after.
    if (readingSink_) wrenlow_->checks().removeReadingSink(readingSink_);
}

void AppModel::listenForStoredReadings() {
    // Called on a check's worker just after its commit: the reading goes to
    // the GUI thread's queue, and is dropped there once the model is gone.
    readingSink_ =
        wrenlow_->checks().addReadingSink([this, alive = alive_](const stillbrook::StoredReading& stored) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, alive, stored] {
                    if (*alive) takeStoredReading(stored);
                },
                Qt::QueuedConnection);
        });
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

void AppModel::startTimers() {
    pollTimer_ = std::make_unique<QTimer>();
    pollTimer_->setInterval(1500);
    connect(pollTimer_.get(), &QTimer::timeout, this, &AppModel::poll);
    pollTimer_->start();
    // The first automatic check 30 seconds after start, then every 300.
    QTimer::singleShot(30'000, this, &AppModel::autoCheckTick);
    autoTimer_ = std::make_unique<QTimer>();
    autoTimer_->setInterval(300'000);
    connect(autoTimer_.get(), &QTimer::timeout, this, &AppModel::autoCheckTick);
    autoTimer_->start();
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
        QTimer::singleShot(3200, this, [this, sentence = *lost] {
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
            startJudging(id);
            startListingRead(id);
            persistUI("ui.lastApp", std::to_string(id));
        }
    }
    setSelectedCell(std::nullopt);
    boardModel_->setChangesOpen(false);
    // The first data of a selection marks no cell as landed.
    lastSeenChecks_.clear();
    if (auto app = currentApp()) {
        std::optional<std::string> market;
        if (!app->markets.empty()) market = app->markets.front();
        historyModel_->setHistoryMarket(market);
        if (app->kind == AppKind::brainstorm && tab_ == MainTab::optimize) setTab(MainTab::board);
    }
    reloadCurrent();
}

// Each app's changes are judged again once per run; the shown data reloads
// afterwards whether judging worked or not.
void AppModel::startJudging(std::int64_t id) {
    if (!judged_.insert(id).second) return;
    quietly(
        [id](Wrenlow& core) {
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

// An app whose listing was never read gets it read once per run, unless a
// job of the app already does.
void AppModel::startListingRead(std::int64_t id) {
    auto app = currentApp();
    bool unread = app && app->storeId && !app->lastFetched && !fetchRequested_.contains(id) &&
                  !activeJob(id, std::string("fetch")) && !activeJob(id, std::string("firstrun"));
    if (!unread) return;
    fetchRequested_.insert(id);
    background(
        [id](Wrenlow& core) {
            try {
                core.background().startJob(
                    id, "fetch", 0, std::string("Reading the listing in every market"), std::nullopt,
                    [&core, id](std::int64_t jobId, std::stop_token stop) -> std::optional<std::string> {
                        core.keywords().fetchListing(id, stop, jobId);
                        return std::string("Listing read");
                    });
            } catch (...) {
                // Nobody asked for this read; the app shows what it holds.
                stillbrook::Log::warn("listing: the read of app " + std::to_string(id) + " not started: " +
                                      stillbrook::PlainError::describe(std::current_exception()));
            }
            return true;
        },
        [](bool) {});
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

void AppModel::setSelectedCell(const std::optional<CellRef>& cell) {
    if (cell == selectedCell_) return;
    selectedCell_ = cell;
    emit selectedCellChanged();
}

void AppModel::setAddAppOpen(bool open) {
    if (assign(addAppOpen_, open)) emit sheetsChanged();
}

void AppModel::setDetailsOpen(bool open) {
    if (assign(detailsOpen_, open)) emit sheetsChanged();
}

void AppModel::setExportOpen(bool open) {
    if (assign(exportOpen_, open)) emit sheetsChanged();
}

void AppModel::setResearcherOpen(bool open) {
    if (assign(researcherOpen_, open)) emit researcherOpenChanged();
}

void AppModel::setDataNote(const std::optional<std::string>& note) {
    if (assign(dataNote_, note)) emit dataNoteChanged();
}

void AppModel::setSupport(const std::optional<SupportKind>& kind) {
    if (assign(support_, kind)) emit supportChanged();
}

void AppModel::setPublishPlan(const std::optional<stillbrook::PublishPlan>& plan) {
    if (assign(publishPlan_, plan)) emit sheetsChanged();
}

void AppModel::setReportsConfirm(const std::optional<stillbrook::TrackedApp>& app) {
    if (assign(reportsConfirm_, app)) emit sheetsChanged();
}

void AppModel::setMapMarket(const std::optional<std::string>& market) {
    if (assign(mapMarket_, market)) emit mapMarketChanged();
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
    quietly(
        [values = std::exchange(uiToWrite_, {}), moves = ownMoves_](Wrenlow& core) {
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
            // Our own writes move the stamp by one each. A larger move means
            // another writer came between, and the cached data may be stale:
            // keep it stale so the next show reloads. A copy whose stamp was
            // carried ahead to the end of the move, which never came, names
            // the data before it again: a later write of anyone's could reach
            // that same number.
            for (auto& [key_, entry] : dataCache_) {
                if (written.ok && entry.stamp == written.before) entry.stamp = written.after;
                if (written.told && !written.ok && entry.stamp == written.expected)
                    entry.stamp = written.before;
            }
            writeUI();
        });
}

void AppModel::OwnMoves::add(std::int64_t before, std::int64_t after) {
    std::lock_guard guard(lock);
    moves[before] = after;
    while (moves.size() > 16) moves.erase(moves.begin());
}

void AppModel::OwnMoves::drop(std::int64_t before, std::int64_t after) {
    std::lock_guard guard(lock);
    if (auto found = moves.find(before); found != moves.end() && found->second == after) moves.erase(found);
}

bool AppModel::OwnMoves::sameData(std::int64_t a, std::int64_t b) {
    // A move is told before its write lands: a stamp read meanwhile is one of
    // the chain's earlier points, while a cached copy may already name its
    // end. Both name the same data when they lead to the same end.
    return follow(a) == follow(b);
}

std::int64_t AppModel::OwnMoves::follow(std::int64_t stamp) {
    std::lock_guard guard(lock);
    // Bounded by the moves kept: each leads to a stamp read later.
    for (std::size_t step = 0; step <= moves.size(); ++step) {
        auto moved = moves.find(stamp);
        if (moved == moves.end()) break;
        stamp = moved->second;
    }
    return stamp;
}

void AppModel::flash(const std::string& text) {
    // What follows the removal of an app (its stopped check) keeps the
    // sentence about the phrase that was not added.
    if (lostDraft_ && text != *lostDraft_ && status_.toast() == lostDraft_) {
        const std::string both = text + (text.empty() || text.back() == '.' ? " " : ". ") + *lostDraft_;
        lostDraft_ = both;
        status_.setToast(both);
        QTimer::singleShot(3200, this, [this, both] {
            if (status_.toast() == both) status_.setToast(std::nullopt);
            if (lostDraft_ == both) lostDraft_.reset();
        });
        return;
    }
    status_.setToast(text);
    QTimer::singleShot(3200, this, [this, text] {
        if (status_.toast() == text) status_.setToast(std::nullopt);
    });
}

void AppModel::fail(std::exception_ptr error, const std::optional<std::string>& context) {
    std::string sentence = stillbrook::PlainError::describe(error);
    flash(context ? *context + ": " + sentence : sentence);
}

}  // namespace quillmere
