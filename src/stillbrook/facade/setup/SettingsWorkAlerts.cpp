// Rank alerts of the facade: settings, digests and the note at the end of a
// check run, handed to the alert sink the process connected.
#include "stillbrook/alerts/RankAlerts.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/setup/SettingsWork.h"

namespace stillbrook {

// Builds a new RankAlerts on every call, from the database and the row stores held here. The
// methods below use it for one piece of work and let it go, so nothing kept inside such an object
// carries over to the next call.
RankAlerts SettingsWork::alerts() {
    return RankAlerts(*db_, appRows_, keywordRows_, readingRows_, settingRows_);
}

std::string SettingsWork::lastChangesKey(std::int64_t appId, const std::string& store) {
    return RankAlerts::lastChangesKey(appId, store);
}

std::string SettingsWork::seenChangesKey(std::int64_t appId, const std::string& store) {
    return RankAlerts::seenChangesKey(appId, store);
}

AlertSettings SettingsWork::alertSettings() {
    return alerts().alertSettings();
}

// The callback edits the loaded settings in place, and the caller gets back the same value that
// was handed to the save. If the callback throws, the save is never reached.
AlertSettings SettingsWork::updateAlertSettings(const std::function<void(AlertSettings&)>& change) {
    return db_->transaction([&] {
        // One object serves both the read and the save. The "this->" is needed: inside its own
        // initialiser the plain name already means the local variable, not the method.
        RankAlerts alerts = this->alerts();
        AlertSettings settings = alerts.alertSettings();
        change(settings);
        alerts.saveAlertSettings(settings);
        return settings;
    });
}

std::optional<ChangeDigest> SettingsWork::changeDigest(
    std::int64_t appId, const std::string& store, const std::optional<std::string>& since,
    const std::optional<std::set<RankChange::Kind>>& kinds) {
    return alerts().changeDigest(appId, store, since, kinds);
}

std::optional<ChangeDigest> SettingsWork::lastChanges(std::int64_t appId, const std::string& store) {
    return alerts().lastChanges(appId, store);
}

void SettingsWork::keepChanges(const ChangeDigest& digest) {
    alerts().keepChanges(digest);
}

void SettingsWork::markChangesSeen(std::int64_t appId, const std::string& store,
                                   const std::string& checkedAt) {
    alerts().markChangesSeen(appId, store, checkedAt);
}

bool SettingsWork::changesSeen(std::int64_t appId, const std::string& store, const std::string& checkedAt) {
    return alerts().changesSeen(appId, store, checkedAt);
}

}  // namespace stillbrook
