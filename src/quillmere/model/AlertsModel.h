#pragma once
// The alerts' room of the settings' model: the alert settings as shown, with
// their write-through (a change shows at once and is stored on a worker, one
// after another in the order made), the switch with its notification
// permission, and the way a clicked notification opens its app.
//
// Built from the work hand-over, the feedback and the selection; the
// settings' model owns it and hands it out (SettingsModel::alerts()). What it
// needs of the other models it asks by its signals, which the app model
// wires. Lives on the GUI thread.
#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "quillmere/services/AlertNotifier.h"
#include "stillbrook/alerts/AlertSettings.h"

namespace quillmere {

class Feedback;
class Handover;
class SelectionState;

class AlertsModel : public QObject {
    Q_OBJECT
public:
    AlertsModel(Handover& work, Feedback& feedback, SelectionState& selection);
    ~AlertsModel() override;

    enum class AlertKind { top10, moves, competitors };
    const stillbrook::AlertSettings& alertSettings() const { return alertSettings_; }
    // The alert settings read or stored: what shows is them with the changes
    // not stored yet.
    void setAlertSettings(const stillbrook::AlertSettings& settings);
    // Alert settings writes of this window that reported back: a poll read
    // begun before one may be older than what it stored.
    int alertWrites() const { return alertWrites_; }
    // Adopts alert settings a poll read, unless a write of this model landed
    // after the read began: `writesBefore` is alertWrites() taken then.
    void adoptStoredAlertSettings(const stillbrook::AlertSettings& stored, int writesBefore);
    void showAlertSettings(const stillbrook::AlertSettings& settings) { setAlertSettings(settings); }
    // The last known notification permission; notAsked until the start reads it.
    AlertNotifier::Permission alertPermission() const { return alertPermission_; }
    void setAlertPermission(AlertNotifier::Permission permission);
    // Connects notification clicks to openFromAlert (a click that came first
    // is honoured now) and reads the permission off the GUI thread.
    void listenForAlertClicks();
    // Reloads the lists, selects the app, shows its Board (its Google Play data
    // for a "play" alert when it has a package) and opens the change list.
    void openFromAlert(std::int64_t appId, const std::string& store);
    // Off at once; on after the permission answer, which also says when this
    // desktop shows no notifications.
    void setAlerts(bool on);
    void setAlertThreshold(int places);
    void toggleAlertKind(AlertKind kind);

Q_SIGNALS:
    void alertSettingsChanged();
    void alertPermissionChanged();
    // The lists every screen shares are to be read again.
    void reloadAllWanted();
    // An alert's click opened its app: the board's change strip is to open.
    void changesWanted();

private:
    Handover& work_;
    Feedback& feedback_;
    SelectionState& selection_;
    // Whether an alert's click still finds this model.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The alert settings' write-through, as SettingsModel::changeSettings is
    // the settings'.
    using AlertChange = std::function<void(stillbrook::AlertSettings&)>;
    void changeAlertSettings(AlertChange change, std::function<void()> stored = {});
    void storeNextAlertSettings();
    void showAlertSettingsNow(bool always);
    struct AlertWrite {
        AlertChange change;
        std::function<void()> then;
    };
    stillbrook::AlertSettings alertSettings_;
    stillbrook::AlertSettings storedAlerts_;
    std::deque<AlertWrite> alertQueue_;
    bool alertStoring_ = false;
    int alertWrites_ = 0;
    AlertNotifier::Permission alertPermission_ = AlertNotifier::Permission::notAsked;
};

}  // namespace quillmere
