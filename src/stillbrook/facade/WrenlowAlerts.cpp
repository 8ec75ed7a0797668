// Rank alerts of the facade: settings, digests and the note at the end of a
// check run, handed to the alert sink the process connected.
#include "stillbrook/alerts/RankAlerts.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/facade/Wrenlow.h"

namespace stillbrook {

std::string Wrenlow::lastChangesKey(std::int64_t appId, const std::string& store) {
    return RankAlerts::lastChangesKey(appId, store);
}

std::string Wrenlow::seenChangesKey(std::int64_t appId, const std::string& store) {
    return RankAlerts::seenChangesKey(appId, store);
}

AlertSettings Wrenlow::alertSettings() {
    return RankAlerts(repo()).alertSettings();
}

void Wrenlow::saveAlertSettings(const AlertSettings& settings) {
    RankAlerts(repo()).saveAlertSettings(settings);
}

AlertSettings Wrenlow::updateAlertSettings(const std::function<void(AlertSettings&)>& change) {
    return db().transaction([&] {
        RankAlerts alerts(repo());
        AlertSettings settings = alerts.alertSettings();
        change(settings);
        alerts.saveAlertSettings(settings);
        return settings;
    });
}

std::map<std::string, std::string> Wrenlow::competitorIds(const std::string& store) {
    return RankAlerts(repo()).competitorIds(store);
}

std::optional<ChangeDigest> Wrenlow::changeDigest(std::int64_t appId, const std::string& store,
                                                  const std::optional<std::string>& since,
                                                  const std::optional<std::set<RankChange::Kind>>& kinds) {
    return RankAlerts(repo()).changeDigest(appId, store, since, kinds);
}

std::optional<ChangeDigest> Wrenlow::lastChanges(std::int64_t appId, const std::string& store) {
    return RankAlerts(repo()).lastChanges(appId, store);
}

void Wrenlow::keepChanges(const ChangeDigest& digest) {
    RankAlerts(repo()).keepChanges(digest);
}

void Wrenlow::markChangesSeen(std::int64_t appId, const std::string& store, const std::string& checkedAt) {
    RankAlerts(repo()).markChangesSeen(appId, store, checkedAt);
}

bool Wrenlow::changesSeen(std::int64_t appId, const std::string& store, const std::string& checkedAt) {
    return RankAlerts(repo()).changesSeen(appId, store, checkedAt);
}

std::optional<AlertNote> Wrenlow::finishRunAlerts(std::int64_t appId, const CellRunParams& params) {
    return RankAlerts(repo()).finishRunAlerts(appId, params, alertSink);
}

}  // namespace stillbrook
