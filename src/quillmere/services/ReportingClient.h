#pragma once
// The program's own crash- and usage-reporting client. It collects usage
// events in a bounded queue and keeps crash reports in a folder until they are
// sent. Sending needs an endpoint, and this build configures none: what is
// collected stays on this computer, and nothing ever goes over the network.
#include <cstddef>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillmere {

class ReportingClient {
public:
    struct Event {
        std::string name;
        std::map<std::string, std::string> parameters;
        bool operator==(const Event&) const = default;
    };

    // The oldest events make room for new ones beyond this many.
    static constexpr std::size_t maxQueued = 256;
    static constexpr const char* name = "Tessarine reporting";

    explicit ReportingClient(std::filesystem::path crashReports);

    // The one client of the process; its crash reports live in the
    // program's folder of the user's state folder.
    static ReportingClient& shared();

    // Switches collection of usage events; switched off, the events not yet
    // sent are dropped too, so nothing collected before leaves later.
    void setUsageCollection(bool on);
    void setCrashCollection(bool on);
    bool usageCollection() const;
    bool crashCollection() const;
    // Removes every crash report of the folder that was not sent yet.
    void deleteUnsentCrashReports();
    // Queued while usage collection is on; else dropped.
    void record(const std::string& name, const std::map<std::string, std::string>& parameters);

    // Where events and reports would be sent; none in this build.
    std::optional<std::string> endpoint() const { return std::nullopt; }
    std::vector<Event> queued() const;
    const std::filesystem::path& crashReports() const { return crashReports_; }

private:
    const std::filesystem::path crashReports_;
    mutable std::mutex mutex_;
    bool usage_ = false;
    bool crashes_ = false;
    std::deque<Event> queue_;
};

}  // namespace quillmere
