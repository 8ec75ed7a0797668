// The alerts' room: the alert settings' write-through, the alert switch
// with its permission answer, and the way a clicked notification opens its
// app.
#include "quillmere/model/AlertsModel.h"

#include <algorithm>

#include "quillmere/model/Background.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/SelectionState.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/platform/Words.h"

namespace quillmere {

using Permission = AlertNotifier::Permission;

AlertsModel::AlertsModel(Handover& work, Feedback& feedback, SelectionState& selection)
    : work_(work), feedback_(feedback), selection_(selection) {}

// The click handler given to AlertNotifier is not taken back here. Clearing the flag, which the
// handler checks before it touches this model, turns a later click into nothing.
AlertsModel::~AlertsModel() {
    *alive_ = false;
}

void AlertsModel::setAlertSettings(const stillbrook::AlertSettings& settings) {
    // Read or stored: what shows is it with the changes not stored yet.
    storedAlerts_ = settings;
    // Without force: a read that brings nothing new sends no signal.
    showAlertSettingsNow(false);
}

// A read that began at count 3 is dropped if a write has reported back since and made it 4,
// because it may hold the values from before that write. A dropped read is not kept for later.
void AlertsModel::adoptStoredAlertSettings(const stillbrook::AlertSettings& stored, int writesBefore) {
    if (writesBefore == alertWrites_) setAlertSettings(stored);
}

void AlertsModel::setAlertPermission(Permission permission) {
    if (alertPermission_ == permission) return;
    alertPermission_ = permission;
    Q_EMIT alertPermissionChanged();
}

void AlertsModel::listenForAlertClicks() {
    std::weak_ptr<bool> alive = alive_;
    AlertNotifier::setOpen([this, alive](std::int64_t appId, const std::string& store) {
        if (auto held = alive.lock(); held && *held) openFromAlert(appId, store);
    });
    // Taken after the opener is set: earlier clicks are fetched here, later ones go through the
    // opener.
    if (auto pending = AlertNotifier::takePending()) openFromAlert(pending->first, pending->second);
    work_.readQuietly([](stillbrook::Wrenlow&) { return AlertNotifier::permission(); },
                      [this](Permission permission) { setAlertPermission(permission); });
}

void AlertsModel::openFromAlert(std::int64_t appId, const std::string& store) {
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
            // The list is set here, and not left to the reload asked for next, because that one
            // reads on a worker and would come too late for the lookup below. After a failed read
            // the lookup uses the list already shown.
            if (apps) selection_.setApps(std::move(*apps));
            Q_EMIT reloadAllWanted();
            const bool known = std::any_of(selection_.apps().begin(), selection_.apps().end(),
                                           [&](const auto& app) { return app.id == appId; });
            // The app may be gone since the notification was sent. The reload still runs, but
            // selection and tab stay as they are.
            if (!known) return;
            selection_.select(Selection::app(appId));
            selection_.setTab(MainTab::board);
            if (store == "play") {
                if (auto app = selection_.currentApp(); app && app->playPackage)
                    selection_.switchStore("play");
            }
            // This has to follow the select above: the app model closes the change strip whenever
            // it takes a new selection, so a strip opened earlier would be shut again.
            Q_EMIT changesWanted();
        });
}

// A change runs more than once: on a copy of the stored settings at every redraw while it is
// queued, and on the worker when it is stored. It must therefore set fixed values captured by
// copy, never flip or add to what it finds.
void AlertsModel::changeAlertSettings(AlertChange change, std::function<void()> stored) {
    if (work_.snapshotMode()) {
        change(storedAlerts_);
        showAlertSettingsNow(false);
        if (stored) stored();
        return;
    }
    alertQueue_.push_back({std::move(change), std::move(stored)});
    showAlertSettingsNow(false);
    // While a write is under way the new change only waits; the end of that write starts the next
    // one.
    if (!alertStoring_) storeNextAlertSettings();
}

void AlertsModel::storeNextAlertSettings() {
    if (alertQueue_.empty()) return;
    alertStoring_ = true;
    // The worker gets a copy of the change, and the original stays at the front of the queue until
    // the result is back, so that redraws in between still include it.
    work_.inBackground([change = alertQueue_.front().change](
                           stillbrook::Wrenlow& core) { return core.setup().updateAlertSettings(change); },
                       [this](Outcome<stillbrook::AlertSettings>& result) {
                           AlertWrite done = std::move(alertQueue_.front());
                           alertQueue_.pop_front();
                           alertStoring_ = false;
                           // Refused writes count too.
                           ++alertWrites_;
                           // Index 1 holds the settings the worker returned, index 0 the error.
                           // They are taken over before the redraw, since the finished change has
                           // left the queue and would otherwise vanish from what shows.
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

// Replays the queued changes in order over the stored settings. With a stored threshold of 5 and
// changes to 3 and then 10 waiting, 10 shows; if the write of 3 is refused, 10 still shows.
void AlertsModel::showAlertSettingsNow(bool always) {
    stillbrook::AlertSettings shown = storedAlerts_;
    for (const auto& write : alertQueue_) write.change(shown);
    if (!always && shown == alertSettings_) return;
    alertSettings_ = std::move(shown);
    Q_EMIT alertSettingsChanged();
}

void AlertsModel::setAlertThreshold(int places) {
    changeAlertSettings([places](stillbrook::AlertSettings& alerts) { alerts.moveThreshold = places; });
}

void AlertsModel::toggleAlertKind(AlertKind kind) {
    // The chip shown turned over, whatever another window stored meanwhile.
    const auto& shown = alertSettings_;
    // The new value is worked out once, outside the change. With top10 shown on, every run of the
    // change sets it to off, where a flip inside would depend on what each run found.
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

void AlertsModel::setAlerts(bool on) {
    // Turning off needs no permission, and the message waits until the change is stored.
    if (!on) {
        changeAlertSettings([](stillbrook::AlertSettings& alerts) { alerts.enabled = false; },
                            [this] { feedback_.flash("Alerts off"); });
        return;
    }
    if (work_.snapshotMode()) {
        changeAlertSettings([](stillbrook::AlertSettings& alerts) { alerts.enabled = true; });
        return;
    }
    // The switch does not move until the answer is back. Any answer other than allowed or
    // unavailable stores the alerts as off, even if they were on before.
    work_.readQuietly(
        [](stillbrook::Wrenlow&) { return AlertNotifier::requestPermission(); },
        [this](Permission answer) {
            setAlertPermission(answer);
            // Only the switch changes: a threshold or kind changed meanwhile stays.
            const bool enabled = answer == Permission::allowed || answer == Permission::unavailable;
            // The message runs only after a successful write; a refused one reports its error
            // instead.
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

}  // namespace quillmere
