// The snapshot mode reshapes a seeded demo database into each screen's moment
// (a first run half done, a failed check, readings of one day only); these are
// the few writes it needs that no feature of the facade makes.
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/data/DataWork.h"
#include "stillbrook/facade/private/WrenlowState.h"
#include "stillbrook/model/CheckRecord.h"

namespace stillbrook {

std::int64_t DataWork::createJob(std::optional<std::int64_t> app, const std::string& kind, int total,
                                 const std::optional<std::string>& message) {
    return shared_.rows.jobs.createJob(app, kind, total, message);
}

void DataWork::updateJob(std::int64_t id, std::optional<int> progress, std::optional<int> total,
                         const std::optional<std::string>& message,
                         const std::optional<std::string>& status) {
    shared_.rows.jobs.updateJob(id, progress, total, message, status);
}

std::optional<std::string> DataWork::newestCheckDay() {
    return shared_.rows.readings.newestCheckDay();
}

void DataWork::removeChecksBefore(std::int64_t appId, const std::string& day) {
    shared_.rows.readings.removeChecksBefore(appId, day);
}

std::vector<CheckRecord> DataWork::checksOfApp(std::int64_t appId) {
    return shared_.rows.readings.checksOfApp(appId);
}

void DataWork::removeCheck(std::int64_t checkId) {
    shared_.rows.readings.removeCheck(checkId);
}

std::optional<std::string> DataWork::newestUSTopApps(const std::string& label) {
    return shared_.rows.readings.newestUSTopApps(label);
}

std::vector<std::pair<std::int64_t, std::optional<std::string>>> DataWork::allTopApps() {
    return shared_.rows.readings.allTopApps();
}

void DataWork::setTopApps(std::int64_t checkId, const std::string& topApps) {
    shared_.rows.readings.setTopApps(checkId, topApps);
}

}  // namespace stillbrook
