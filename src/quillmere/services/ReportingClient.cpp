/*
 * Holds usage events in memory and empties the crash report folder on request, with one mutex
 * guarding both switches and the queue. Both switches start off, so events recorded before
 * setUsageCollection(true) are dropped. Turning crash collection off deletes no reports;
 * TelemetryBridge calls deleteUnsentCrashReports() for that.
 */
#include "quillmere/services/ReportingClient.h"

#include <system_error>

#include "stillbrook/platform/Paths.h"

namespace quillmere {

ReportingClient::ReportingClient(std::filesystem::path crashReports)
    : crashReports_(std::move(crashReports)) {}

ReportingClient& ReportingClient::shared() {
    static ReportingClient client(stillbrook::platform::stateHome(stillbrook::platform::userHome()) /
                                  "Tessarine" / "crash-reports");
    return client;
}

void ReportingClient::setUsageCollection(bool on) {
    std::lock_guard lock(mutex_);
    usage_ = on;
    // Cleared under the lock that record() takes, so a concurrent event is either erased here or
    // refused there.
    if (!on) queue_.clear();
}

void ReportingClient::setCrashCollection(bool on) {
    std::lock_guard lock(mutex_);
    crashes_ = on;
}

bool ReportingClient::usageCollection() const {
    std::lock_guard lock(mutex_);
    return usage_;
}

bool ReportingClient::crashCollection() const {
    std::lock_guard lock(mutex_);
    return crashes_;
}

void ReportingClient::deleteUnsentCrashReports() {
    std::lock_guard lock(mutex_);
    // With ec, a missing folder gives an empty loop instead of an exception.
    std::error_code ec;
    // Only what sits in the folder itself; a link is removed, never followed.
    for (const auto& entry : std::filesystem::directory_iterator(crashReports_, ec)) {
        std::error_code kind;
        if (entry.is_symlink(kind) || entry.is_regular_file(kind))
            std::filesystem::remove(entry.path(), kind);
    }
}

void ReportingClient::record(const std::string& name, const std::map<std::string, std::string>& parameters) {
    std::lock_guard lock(mutex_);
    if (!usage_) return;
    // The 257th event evicts the first, keeping the size at 256.
    if (queue_.size() == maxQueued) queue_.pop_front();
    queue_.push_back({name, parameters});
}

std::vector<ReportingClient::Event> ReportingClient::queued() const {
    std::lock_guard lock(mutex_);
    // A copy, usable after the lock is released.
    return {queue_.begin(), queue_.end()};
}

}  // namespace quillmere
