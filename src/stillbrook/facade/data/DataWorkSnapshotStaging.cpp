// The snapshot mode reshapes a seeded demo database into each screen's moment
// (a first run half done, a failed check, readings of one day only); these are
// the few writes it needs that no feature of the facade makes.
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/data/DataWork.h"
#include "stillbrook/model/CheckRecord.h"

namespace stillbrook {

std::int64_t DataWork::createJob(std::optional<std::int64_t> app, const std::string& kind, int total,
                                 const std::optional<std::string>& message) {
    return jobRows_.createJob(app, kind, total, message);
}

void DataWork::updateJob(std::int64_t id, std::optional<int> progress, std::optional<int> total,
                         const std::optional<std::string>& message,
                         const std::optional<std::string>& status) {
    jobRows_.updateJob(id, progress, total, message, status);
}

std::optional<std::string> DataWork::newestCheckDay() {
    return readingRows_.newestCheckDay();
}

void DataWork::removeChecksBefore(std::int64_t appId, const std::string& day) {
    readingRows_.removeChecksBefore(appId, day);
}

std::vector<CheckRecord> DataWork::checksOfApp(std::int64_t appId) {
    return readingRows_.checksOfApp(appId);
}

void DataWork::removeCheck(std::int64_t checkId) {
    readingRows_.removeCheck(checkId);
}

std::optional<std::string> DataWork::newestUSTopApps(const std::string& label) {
    return readingRows_.newestUSTopApps(label);
}

std::vector<std::pair<std::int64_t, std::optional<std::string>>> DataWork::allTopApps() {
    return readingRows_.allTopApps();
}

void DataWork::setTopApps(std::int64_t checkId, const std::string& topApps) {
    readingRows_.setTopApps(checkId, topApps);
}

}  // namespace stillbrook
