#pragma once
// Per-host request pacer: minimum spacing between granted requests, an
// optional budget per time window, back-off after throttling answers, gradual
// speed-up after runs of good answers, and (given a SharedPace) a reservation
// that spaces the requests of every process of the system.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/markets/Durations.h"
#include "stillbrook/store/TimeSource.h"

namespace stillbrook {

class SharedPace;

struct GovernorState {
    std::string name;
    double interval = 0;
    double baseInterval = 0;
    int callsInWindow = 0;
    std::optional<int> windowBudget;
    std::optional<Instant> waitingUntil;
    std::optional<Instant> lastThrottle;
    std::optional<int> lastThrottleStatus;
    int throttles = 0;
    std::optional<std::string> line;  // status sentence; absent when nothing to tell

    bool operator==(const GovernorState&) const = default;

    // Keys as the field names, absent optionals left out, instants as seconds
    // since 2001-01-01 UTC.
    nlohmann::json toJson() const;
    static std::optional<GovernorState> fromJson(const nlohmann::json& json);
};

class Governor {
public:
    Governor(std::string name, double interval, double maxInterval, double windowSeconds,
             std::optional<int> windowBudget, double backoffFirst, double backoffCap,
             std::shared_ptr<TimeSource> time, std::shared_ptr<SharedPace> shared = nullptr);
    Governor(const Governor&) = delete;
    Governor& operator=(const Governor&) = delete;

    const std::string& name() const { return name_; }
    double maxInterval() const { return maxInterval_; }
    double windowSeconds() const { return windowSeconds_; }
    double backoffFirst() const { return backoffFirst_; }
    double backoffCap() const { return backoffCap_; }

    double baseInterval() const;
    double interval() const;
    std::optional<int> windowBudget() const;

    // New base interval; the current slow-down is kept in proportion.
    void setBase(double base);
    // Absent removes the budget; recorded grants stay.
    void setWindowBudget(std::optional<int> budget);

    // Blocks until a request may be sent and records the grant; the caller
    // sends the request as it returns (a start later than its shared slot is
    // recorded there). Throws CancellationError when `stop` is requested
    // meanwhile (no grant then). Never holds the governor while sleeping.
    void wait(std::stop_token stop = {});
    // A good answer.
    void success();
    // A throttling answer; returns the seconds to back off.
    double throttled(int status);
    // Sleeps `seconds` while the status line shows `reason`.
    void backoff(double seconds, const std::string& reason, std::stop_token stop = {});

    GovernorState state() const;

    // Whole seconds as short text: "59 s", "2 min", "1 h 29 min".
    static std::string duration(long long seconds) { return durationText(seconds); }

private:
    void pruneCalls(Instant now);
    // Sleeps with the lock released; shows `reason` until `until` when given.
    void sleepShown(std::unique_lock<std::mutex>& lock, double seconds, std::optional<Instant> until,
                    std::optional<std::string> reason, std::stop_token stop);

    const std::string name_;
    double baseInterval_;
    double interval_;
    const double maxInterval_;
    const double windowSeconds_;
    std::optional<int> windowBudget_;
    const std::shared_ptr<TimeSource> time_;
    std::optional<Instant> last_;  // absent: the distant past
    std::vector<Instant> calls_;
    int streak_ = 0;
    int consecutiveFailures_ = 0;
    std::optional<Instant> waitingUntil_;
    std::optional<std::string> waitReason_;
    std::optional<Instant> lastThrottle_;
    std::optional<int> lastThrottleStatus_;
    int throttles_ = 0;
    const double backoffFirst_;
    const double backoffCap_;
    const std::shared_ptr<SharedPace> shared_;
    mutable std::mutex mutex_;
};

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::GovernorState> {
    std::size_t operator()(const stillbrook::GovernorState& s) const noexcept;
};
