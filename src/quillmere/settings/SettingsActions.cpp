// The app model's settings, alerts and background-check actions: the
// write-through step of every settings card, the alert switch with its
// permission answer, and the way a clicked notification opens its app.
#include <QCoreApplication>
#include <QFileInfo>

#include "quillmere/model/AppModel.h"
#include "quillmere/model/Background.h"
#include "quillmere/theme/Motion.h"
#include "stillbrook/agent/CheckDueAgent.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/platform/Paths.h"
#include "stillbrook/platform/Words.h"

namespace quillmere {

using Permission = AlertNotifier::Permission;

// The comparison comes first so that the same answer arriving twice, as can happen when both
// listenForAlertClicks and setAlerts ask, signals the listeners once.
void AppModel::setAlertPermission(Permission permission) {
    if (alertPermission_ == permission) return;
    alertPermission_ = permission;
    emit alertPermissionChanged();
}

void AppModel::listenForAlertClicks() {
    // The handler is kept by AlertNotifier and captures this, so it can be called after the model
    // is gone. It holds a weak copy of alive_ and touches the model only while that flag still
    // exists and is true.
    std::weak_ptr<bool> alive = alive_;
    AlertNotifier::setOpen([this, alive](std::int64_t appId, const std::string& store) {
        if (auto held = alive.lock(); held && *held) openFromAlert(appId, store);
    });
    // Taken after setOpen, so that a click is either picked up here or goes to the handler, with
    // no gap between the two.
    if (auto pending = AlertNotifier::takePending()) openFromAlert(pending->first, pending->second);
    quietly([](stillbrook::Wrenlow&) { return AlertNotifier::permission(); },
            [this](Permission permission) { setAlertPermission(permission); });
}

void AppModel::openFromAlert(std::int64_t appId, const std::string& store) {
    // Another process (the background check, the MCP server) may have added
    // the app or its changes: the list is read now, the rest below.
    try {
        setApps(wrenlow_->repo().apps());
    } catch (...) {
        // The reload below reads the lists again and says so when it cannot.
        stillbrook::Log::warn("alert: the apps not read before opening one: " +
                              stillbrook::PlainError::describe(std::current_exception()));
    }
    reloadAll();
    // Looked up after the reload, so an app added by another process is found. An id that is no
    // longer in the list leaves the selection and the tab as they were.
    const bool known =
        std::any_of(apps_.begin(), apps_.end(), [&](const auto& app) { return app.id == appId; });
    if (!known) return;
    // The selection moves before the store is looked at, because currentApp() below has to answer
    // for the alert's app rather than for the one shown before.
    select(Selection::app(appId));
    setTab(MainTab::board);
    if (store == "play") {
        // An app without a Play package stays on the store it shows, even when the alert names
        // "play".
        if (auto app = currentApp(); app && app->playPackage) switchStore("play");
    }
    setChangesOpen(true);
}

// Stores first and updates memory second, so false means that settings_ is unchanged. In snapshot
// mode the database is skipped and the change lives in memory alone.
bool AppModel::writeSettings(const stillbrook::WrenlowSettings& copy) {
    if (!snapshotMode_) {
        try {
            wrenlow_->repo().saveSettings(copy);
        } catch (...) {
            // The card goes on showing what is stored, and the user learns why.
            fail(std::current_exception());
            return false;
        }
    }
    // Saving settings equal to those in memory still writes them but emits nothing, which spares
    // the listeners a needless refresh.
    if (!(copy == settings_)) {
        settings_ = copy;
        emit settingsChanged();
    }
    return true;
}

// Keeps the same order as writeSettings: a failed save returns before setAlertSettings, so memory
// does not run ahead of the store.
bool AppModel::writeAlertSettings(const stillbrook::AlertSettings& copy) {
    if (!snapshotMode_) {
        try {
            wrenlow_->saveAlertSettings(copy);
        } catch (...) {
            fail(std::current_exception());
            return false;
        }
    }
    setAlertSettings(copy);
    return true;
}

// The result can be dropped because writeAlertSettings reports a failure itself through fail().
void AppModel::setAlertThreshold(int places) {
    auto copy = alertSettings_;
    copy.moveThreshold = places;
    writeAlertSettings(copy);
}

// Flips the value in memory at the time of the press, so two presses that are both stored end
// where they started.
void AppModel::toggleAlertKind(AlertKind kind) {
    auto copy = alertSettings_;
    switch (kind) {
        case AlertKind::top10:
            copy.top10 = !copy.top10;
            break;
        case AlertKind::moves:
            copy.moves = !copy.moves;
            break;
        case AlertKind::competitors:
            copy.competitors = !copy.competitors;
            break;
    }
    writeAlertSettings(copy);
}

// Turning off is written at once. Turning on first asks for permission, and the switch is stored
// only when the answer comes; snapshot mode skips the question and the write.
void AppModel::setAlerts(bool on) {
    if (!on) {
        auto copy = alertSettings_;
        copy.enabled = false;
        if (writeAlertSettings(copy)) flash("Alerts off");
        return;
    }
    if (snapshotMode_) {
        auto copy = alertSettings_;
        copy.enabled = true;
        setAlertSettings(copy);
        return;
    }
    quietly(
        [](stillbrook::Wrenlow&) { return AlertNotifier::requestPermission(); },
        [this](Permission answer) {
            setAlertPermission(answer);
            // Read after the answer: a threshold or kind changed meanwhile stays.
            auto copy = alertSettings_;
            // Unavailable counts as on, since changes still collect on the Board. Every other
            // answer stores enabled as false, so a refusal also turns off alerts that were on.
            copy.enabled = answer == Permission::allowed || answer == Permission::unavailable;
            // A failed write has already been reported, so none of the messages below may claim a
            // new state.
            if (!writeAlertSettings(copy)) return;
            if (answer == Permission::allowed) {
                flash("Alerts on. After each check, one notification if ranks moved.");
            } else if (answer == Permission::unavailable) {
                flash(
                    "Alerts on, but no notification service answers on this desktop, so changes wait on the "
                    "Board under What changed.");
            } else {
                flash(
                    stillbrook::platform::localWords("Notifications for Tessarine are off in System "
                                                     "Settings. Turn them on there, then here."));
            }
        });
}

// Returns a reference to one function shared by the whole process, built on the first call.
// Assigning through the reference replaces the runner for every later setBackgroundChecks.
std::function<int(const std::vector<std::string>&)>& AppModel::agentRunner() {
    static std::function<int(const std::vector<std::string>&)> runner =
        stillbrook::CheckDueAgent::systemctl();
    return runner;
}

// Prefers the path Qt resolves and falls back to the first command-line argument. Without an
// application object both are skipped and the result is an empty string.
std::string AppModel::executablePath() {
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    if (!path.isEmpty()) return path.toStdString();
    const QStringList args = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    return args.isEmpty() ? std::string() : args.front().toStdString();
}

void AppModel::setBackgroundChecks(bool on) {
    if (snapshotMode_) return;
    const auto home = stillbrook::platform::userHome();
    try {
        // The service manager answers at once; the switch waits for it.
        stillbrook::CheckDueAgent::applySetting(wrenlow_->repo(), on, executablePath(), wrenlow_->db().path(),
                                                home, agentRunner());
    } catch (...) {
        fail(std::current_exception());
        // After a failure the stored value decides what the switch shows. Only launchAgent is
        // copied from it, so the other settings in memory stay as they are.
        auto stored = wrenlow_->repo().settings();
        auto copy = settings_;
        copy.launchAgent = stored.launchAgent;
        if (!(copy == settings_)) {
            settings_ = copy;
            emit settingsChanged();
        }
        return;
    }
    // Reached only when applySetting did not throw, so memory takes over the choice that was just
    // applied.
    auto copy = settings_;
    copy.launchAgent = on;
    if (!(copy == settings_)) {
        settings_ = copy;
        emit settingsChanged();
    }
    flash(on ? "Due checks now also run every 6 hours while the app is closed" : "Background checks off");
}

void AppModel::openSupport(SupportKind kind) {
    setSupport(kind);
}

}  // namespace quillmere
