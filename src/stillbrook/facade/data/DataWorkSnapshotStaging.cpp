// The snapshot mode reshapes a seeded demo database into each screen's moment
// (a first run half done, a failed check, readings of one day only); these are
// the few writes it needs that no feature of the facade makes.
#include "stillbrook/db/Repo.h"
#include "stillbrook/facade/data/DataWork.h"
#include "stillbrook/facade/private/WrenlowState.h"
#include "stillbrook/model/CheckRecord.h"

namespace stillbrook {

std::int64_t DataWork::createJob(std::optional<std::int64_t> app, const std::string& kind, int total,
                                 const std::optional<std::string>& message) {
    return shared_.repo->createJob(app, kind, total, message);
}

void DataWork::updateJob(std::int64_t id, std::optional<int> progress, std::optional<int> total,
                         const std::optional<std::string>& message,
                         const std::optional<std::string>& status) {
    shared_.repo->updateJob(id, progress, total, message, status);
}

std::optional<std::string> DataWork::newestCheckDay() {
    return shared_.repo->newestCheckDay();
}

void DataWork::removeChecksBefore(std::int64_t appId, const std::string& day) {
    shared_.repo->removeChecksBefore(appId, day);
}

std::vector<CheckRecord> DataWork::checksOfApp(std::int64_t appId) {
    return shared_.repo->checksOfApp(appId);
}

void DataWork::removeCheck(std::int64_t checkId) {
    shared_.repo->removeCheck(checkId);
}

std::optional<std::string> DataWork::newestUSTopApps(const std::string& label) {
    return shared_.repo->newestUSTopApps(label);
}

std::vector<std::pair<std::int64_t, std::optional<std::string>>> DataWork::allTopApps() {
    return shared_.repo->allTopApps();
}

void DataWork::setTopApps(std::int64_t checkId, const std::string& topApps) {
    shared_.repo->setTopApps(checkId, topApps);
}

}  // namespace stillbrook
