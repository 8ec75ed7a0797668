// The settings' model: the write-through step of every settings card, the
// alert switch with its permission answer, the background checks, and the
// way a clicked notification opens its app.
#include "quillmere/model/SettingsModel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>

#include "quillmere/model/Background.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/SelectionState.h"
#include "stillbrook/agent/CheckDueAgent.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/platform/Paths.h"
#include "stillbrook/platform/Words.h"

namespace quillmere {

using Permission = AlertNotifier::Permission;

SettingsModel::SettingsModel(Handover& work, Feedback& feedback, SelectionState& selection)
    : work_(work), feedback_(feedback), selection_(selection) {}

SettingsModel::~SettingsModel() {
    *alive_ = false;
}

void SettingsModel::startWith(const stillbrook::WrenlowSettings& stored) {
    storedSettings_ = stored;
    shownSettings_ = storedSettings_;
}

void SettingsModel::setAlertSettings(const stillbrook::AlertSettings& settings) {
    // Read or stored: what shows is it with the changes not stored yet.
    storedAlerts_ = settings;
    showAlertSettingsNow(false);
}

void SettingsModel::adoptStoredAlertSettings(const stillbrook::AlertSettings& stored, int writesBefore) {
    if (writesBefore == alertWrites_) setAlertSettings(stored);
}

void SettingsModel::setAlertPermission(Permission permission) {
    if (alertPermission_ == permission) return;
    alertPermission_ = permission;
    emit alertPermissionChanged();
}

void SettingsModel::listenForAlertClicks() {
    std::weak_ptr<bool> alive = alive_;
    AlertNotifier::setOpen([this, alive](std::int64_t appId, const std::string& store) {
        if (auto held = alive.lock(); held && *held) openFromAlert(appId, store);
    });
    if (auto pending = AlertNotifier::takePending()) openFromAlert(pending->first, pending->second);
    work_.readQuietly([](stillbrook::Wrenlow&) { return AlertNotifier::permission(); },
                      [this](Permission permission) { setAlertPermission(permission); });
}

void SettingsModel::openFromAlert(std::int64_t appId, const std::string& store) {
    // Another process (the background check, the MCP server) may have added
    // the app or its changes: the list is read first, on a worker, then the
    // rest below.
    work_.readQuietly(
        [](stillbrook::Wrenlow& core) -> std::optional<std::vector<stillbrook::TrackedApp>> {
            try {
                return core.keywords().apps();
            } catch (...) {
                // The reload below reads the lists again and says so when it cannot.
                stillbrook::Log::warn("alert: the apps not read before opening one: " +
                                      stillbrook::PlainError::describe(std::current_exception()));
                return std::nullopt;
            }
        },
        [this, appId, store](std::optional<std::vector<stillbrook::TrackedApp>> apps) {
            if (apps) selection_.setApps(std::move(*apps));
            emit reloadAllWanted();
            const bool known = std::any_of(selection_.apps().begin(), selection_.apps().end(),
                                           [&](const auto& app) { return app.id == appId; });
            if (!known) return;
            selection_.select(Selection::app(appId));
            selection_.setTab(MainTab::board);
            if (store == "play") {
                if (auto app = selection_.currentApp(); app && app->playPackage)
                    selection_.switchStore("play");
            }
            emit changesWanted();
        });
}

void SettingsModel::changeSettings(SettingsChange change, std::function<void()> stored) {
    SettingsWrite write;
    write.store = [change](stillbrook::Wrenlow& core) {
        SettingsWrite::Outcome outcome;
        try {
            outcome.stored = core.setup().updateSettings(change);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    };
    write.change = std::move(change);
    write.then = std::move(stored);
    queueSettingsWrite(std::move(write));
}

void SettingsModel::queueSettingsWrite(SettingsWrite write) {
    if (work_.snapshotMode()) {
        write.change(storedSettings_);
        showSettings(false);
        if (write.then) write.then();
        return;
    }
    settingsQueue_.push_back(std::move(write));
    showSettings(false);
    if (!settingsStoring_) storeNextSettings();
}

// One write at a time: two changes of one field land in the order made.
void SettingsModel::storeNextSettings() {
    if (settingsQueue_.empty()) return;
    settingsStoring_ = true;
    work_.inBackground(
        [store = settingsQueue_.front().store](stillbrook::Wrenlow& core) { return store(core); },
        [this](Outcome<SettingsWrite::Outcome>& result) {
            SettingsWrite::Outcome outcome;
            if (result.index() == 1) {
                outcome = std::move(std::get<1>(result));
            } else {
                outcome.failure = std::get<0>(result);
            }
            SettingsWrite done = std::move(settingsQueue_.front());
            settingsQueue_.pop_front();
            settingsStoring_ = false;
            ++settingsWrites_;
            if (outcome.stored) storedSettings_ = *outcome.stored;
            // A refused change leaves the screens showing it: they
            // are told again, so they show the stored value.
            showSettings(bool(outcome.failure));
            if (outcome.failure) {
                feedback_.fail(outcome.failure);
            } else if (done.then) {
                done.then();
            }
            storeNextSettings();
        });
}

void SettingsModel::showSettings(bool always) {
    stillbrook::WrenlowSettings shown = storedSettings_;
    for (const auto& write : settingsQueue_) write.change(shown);
    if (!always && shown == shownSettings_) return;
    shownSettings_ = std::move(shown);
    emit settingsChanged();
}

void SettingsModel::adoptStoredSettings(const stillbrook::WrenlowSettings& stored, int writesBefore) {
    // A read begun before a write of ours reported back may be older than it.
    if (writesBefore != settingsWrites_) return;
    storedSettings_ = stored;
    showSettings(false);
}

void SettingsModel::changeAlertSettings(AlertChange change, std::function<void()> stored) {
    if (work_.snapshotMode()) {
        change(storedAlerts_);
        showAlertSettingsNow(false);
        if (stored) stored();
        return;
    }
    alertQueue_.push_back({std::move(change), std::move(stored)});
    showAlertSettingsNow(false);
    if (!alertStoring_) storeNextAlertSettings();
}

void SettingsModel::storeNextAlertSettings() {
    if (alertQueue_.empty()) return;
    alertStoring_ = true;
    work_.inBackground([change = alertQueue_.front().change](
                           stillbrook::Wrenlow& core) { return core.setup().updateAlertSettings(change); },
                       [this](Outcome<stillbrook::AlertSettings>& result) {
                           AlertWrite done = std::move(alertQueue_.front());
                           alertQueue_.pop_front();
                           alertStoring_ = false;
                           ++alertWrites_;
                           if (result.index() == 1) storedAlerts_ = std::get<1>(result);
                           // A refused change is drawn back to the stored value.
                           showAlertSettingsNow(result.index() == 0);
                           if (result.index() == 0) {
                               feedback_.fail(std::get<0>(result));
                           } else if (done.then) {
                               done.then();
                           }
                           storeNextAlertSettings();
                       });
}

void SettingsModel::showAlertSettingsNow(bool always) {
    stillbrook::AlertSettings shown = storedAlerts_;
    for (const auto& write : alertQueue_) write.change(shown);
    if (!always && shown == alertSettings_) return;
    alertSettings_ = std::move(shown);
    emit alertSettingsChanged();
}

void SettingsModel::setAlertThreshold(int places) {
    changeAlertSettings([places](stillbrook::AlertSettings& alerts) { alerts.moveThreshold = places; });
}

void SettingsModel::toggleAlertKind(AlertKind kind) {
    // The chip shown turned over, whatever another window stored meanwhile.
    const auto& shown = alertSettings_;
    const bool on = kind == AlertKind::top10   ? !shown.top10
                    : kind == AlertKind::moves ? !shown.moves
                                               : !shown.competitors;
    changeAlertSettings([kind, on](stillbrook::AlertSettings& alerts) {
        switch (kind) {
            case AlertKind::top10:
                alerts.top10 = on;
                break;
            case AlertKind::moves:
                alerts.moves = on;
                break;
            case AlertKind::competitors:
                alerts.competitors = on;
                break;
        }
    });
}

void SettingsModel::setAlerts(bool on) {
    if (!on) {
        changeAlertSettings([](stillbrook::AlertSettings& alerts) { alerts.enabled = false; },
                            [this] { feedback_.flash("Alerts off"); });
        return;
    }
    if (work_.snapshotMode()) {
        changeAlertSettings([](stillbrook::AlertSettings& alerts) { alerts.enabled = true; });
        return;
    }
    work_.readQuietly(
        [](stillbrook::Wrenlow&) { return AlertNotifier::requestPermission(); },
        [this](Permission answer) {
            setAlertPermission(answer);
            // Only the switch changes: a threshold or kind changed meanwhile stays.
            const bool enabled = answer == Permission::allowed || answer == Permission::unavailable;
            changeAlertSettings([enabled](stillbrook::AlertSettings& alerts) { alerts.enabled = enabled; },
                                [this, answer] {
                                    if (answer == Permission::allowed) {
                                        feedback_.flash(
                                            "Alerts on. After each check, one notification if ranks "
                                            "moved.");
                                    } else if (answer == Permission::unavailable) {
                                        feedback_.flash(
                                            "Alerts on, but no notification service answers on this "
                                            "desktop, so changes wait on the Board under What changed.");
                                    } else {
                                        feedback_.flash(stillbrook::platform::localWords(
                                            "Notifications for Tessarine are off in System Settings. Turn "
                                            "them on there, then here."));
                                    }
                                });
        });
}

std::function<int(const std::vector<std::string>&)>& SettingsModel::agentRunner() {
    static std::function<int(const std::vector<std::string>&)> runner =
        stillbrook::CheckDueAgent::systemctl();
    return runner;
}

std::string SettingsModel::executablePath() {
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    if (!path.isEmpty()) return path.toStdString();
    const QStringList args = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    return args.isEmpty() ? std::string() : args.front().toStdString();
}

void SettingsModel::setBackgroundChecks(bool on) {
    if (work_.snapshotMode()) return;
    SettingsWrite write;
    // The switch shows the user's choice until the service manager answers.
    write.change = [](stillbrook::WrenlowSettings&) {};
    write.store = [on, executable = executablePath(), home = stillbrook::platform::userHome(),
                   runner = agentRunner()](stillbrook::Wrenlow& core) {
        SettingsWrite::Outcome outcome;
        try {
            core.checks().applyBackgroundChecks(on, executable, home, runner);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        // A refused install stores the switch off: what is stored shows.
        try {
            outcome.stored = core.setup().settings();
        } catch (...) {
            if (!outcome.failure) outcome.failure = std::current_exception();
        }
        return outcome;
    };
    write.then = [this, on] {
        feedback_.flash(on ? "Due checks now also run every 6 hours while the app is closed"
                           : "Background checks off");
    };
    queueSettingsWrite(std::move(write));
}

void SettingsModel::openSupport(SupportKind kind) {
    emit supportWanted(kind);
}

}  // namespace quillmere
