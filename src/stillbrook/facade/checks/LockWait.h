#pragma once
// How this process's checks wait on another process's write lock: a step
// that meets it is tried again, each try waiting out the busy time-out, for
// up to the lock bound from the first try that met it; past it the run gives
// up (CheckWork::LockOutlasted), keeps the lock's own error for whoever
// waits on the run, and says when it goes on (the retry clause).
//
// Built from nothing; the checks part owns it. Any thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace stillbrook {

class LockWait final {
public:
    explicit LockWait(std::chrono::seconds bound) { setBound(bound); }
    LockWait(const LockWait&) = delete;
    LockWait& operator=(const LockWait&) = delete;

    // How long a step waits for the lock (never below nothing).
    void setBound(std::chrono::seconds bound);
    std::chrono::seconds bound() const;
    // The end of the sentence of a run that gave up, worked out when it does.
    void setRetry(std::function<std::string()> clause);
    std::string retryClause();

    // Runs the step, again while another process holds the write lock, up to
    // the bound; past it, CheckWork::LockOutlasted. A stop of the token ends
    // the wait with CancellationError. `what` names the step in the log.
    void outlast(const std::string& what, std::stop_token stop, const std::function<void()>& step);

    // The lock's own error of each run that gave up on it, by job id.
    void noteGiveUp(std::int64_t jobId, std::exception_ptr lockError);
    std::optional<std::exception_ptr> takeGiveUp(std::int64_t jobId);

private:
    std::atomic<std::int64_t> boundSeconds_;
    std::mutex retryLock_;
    std::function<std::string()> retry_ = [] { return std::string("Resume picks up from the next cell"); };
    std::mutex giveUpsLock_;
    std::map<std::int64_t, std::exception_ptr> giveUps_;
};

}  // namespace stillbrook
