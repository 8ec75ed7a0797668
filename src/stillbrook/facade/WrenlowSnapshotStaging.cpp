// The snapshot mode reshapes a seeded demo database into each screen's moment
// (a first run half done, a failed check, readings of one day only); these are
// the few writes it needs that no feature of the facade makes.
#include "stillbrook/db/Repo.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/CheckRecord.h"

namespace stillbrook {

std::int64_t Wrenlow::createJob(std::optional<std::int64_t> app, const std::string& kind, int total,
                                const std::optional<std::string>& message) {
    return repo_->createJob(app, kind, total, message);
}

void Wrenlow::updateJob(std::int64_t id, std::optional<int> progress, std::optional<int> total,
                        const std::optional<std::string>& message, const std::optional<std::string>& status) {
    repo_->updateJob(id, progress, total, message, status);
}

std::optional<std::string> Wrenlow::newestCheckDay() {
    return repo_->newestCheckDay();
}

void Wrenlow::removeChecksBefore(std::int64_t appId, const std::string& day) {
    repo_->removeChecksBefore(appId, day);
}

std::vector<CheckRecord> Wrenlow::checksOfApp(std::int64_t appId) {
    return repo_->checksOfApp(appId);
}

void Wrenlow::removeCheck(std::int64_t checkId) {
    repo_->removeCheck(checkId);
}

std::optional<std::string> Wrenlow::newestUSTopApps(const std::string& label) {
    return repo_->newestUSTopApps(label);
}

std::vector<std::pair<std::int64_t, std::optional<std::string>>> Wrenlow::allTopApps() {
    return repo_->allTopApps();
}

void Wrenlow::setTopApps(std::int64_t checkId, const std::string& topApps) {
    repo_->setTopApps(checkId, topApps);
}

}  // namespace stillbrook
