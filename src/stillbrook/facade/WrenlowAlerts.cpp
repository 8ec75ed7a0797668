// Rank alerts of the facade: settings, digests and the note at the end of a
// check run, handed to the alert sink the process connected.
#include "stillbrook/alerts/RankAlerts.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/facade/SettingsWork.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/private/WrenlowState.h"

namespace stillbrook {

// Passes each rank-alert operation on to RankAlerts, which does the work over the rows in shared_.
// Apart from the two key builders, the methods make a fresh RankAlerts per call, so nothing is
// carried from one call to the next in an object here. Only updateAlertSettings opens a
// transaction in this code, and only finishRunAlerts hands over something besides the rows and its
// own arguments: the alert sink from core_.
std::string SettingsWork::lastChangesKey(std::int64_t appId, const std::string& store) {
    return RankAlerts::lastChangesKey(appId, store);
}

std::string SettingsWork::seenChangesKey(std::int64_t appId, const std::string& store) {
    return RankAlerts::seenChangesKey(appId, store);
}

AlertSettings SettingsWork::alertSettings() {
    return RankAlerts(shared_.rows).alertSettings();
}

void SettingsWork::saveAlertSettings(const AlertSettings& settings) {
    RankAlerts(shared_.rows).saveAlertSettings(settings);
}

// The read, the change and the save share one transaction, so a caller that alters one field
// starts from the stored values and does not put back older ones. The callback edits the settings
// in place while the transaction is open; if it throws, the save is not reached.
AlertSettings SettingsWork::updateAlertSettings(const std::function<void(AlertSettings&)>& change) {
    return shared_.db->transaction([&] {
        RankAlerts alerts(shared_.rows);
        AlertSettings settings = alerts.alertSettings();
        change(settings);
        alerts.saveAlertSettings(settings);
        return settings;
    });
}

std::map<std::string, std::string> SettingsWork::competitorIds(const std::string& store) {
    return RankAlerts(shared_.rows).competitorIds(store);
}

std::optional<ChangeDigest> SettingsWork::changeDigest(
    std::int64_t appId, const std::string& store, const std::optional<std::string>& since,
    const std::optional<std::set<RankChange::Kind>>& kinds) {
    return RankAlerts(shared_.rows).changeDigest(appId, store, since, kinds);
}

std::optional<ChangeDigest> SettingsWork::lastChanges(std::int64_t appId, const std::string& store) {
    return RankAlerts(shared_.rows).lastChanges(appId, store);
}

void SettingsWork::keepChanges(const ChangeDigest& digest) {
    RankAlerts(shared_.rows).keepChanges(digest);
}

void SettingsWork::markChangesSeen(std::int64_t appId, const std::string& store,
                                   const std::string& checkedAt) {
    RankAlerts(shared_.rows).markChangesSeen(appId, store, checkedAt);
}

bool SettingsWork::changesSeen(std::int64_t appId, const std::string& store, const std::string& checkedAt) {
    return RankAlerts(shared_.rows).changesSeen(appId, store, checkedAt);
}

std::optional<AlertNote> SettingsWork::finishRunAlerts(std::int64_t appId, const CellRunParams& params) {
    return RankAlerts(shared_.rows).finishRunAlerts(appId, params, core_.alertSink);
}

}  // namespace stillbrook
