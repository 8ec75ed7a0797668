#include "stillbrook/facade/checks/LockWait.h"

#include <algorithm>
#include <condition_variable>

#include "stillbrook/db/DBError.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook {

namespace {

// Between two tries of a write that met another process's lock (each try
// itself waits out the busy time-out first).
constexpr auto retryPause = std::chrono::seconds(1);

std::string boundText(std::chrono::seconds bound) {
    if (bound.count() >= 60 && bound.count() % 60 == 0) return counted(bound.count() / 60, "minute");
    return counted(bound.count(), "second");
}

}  // namespace

void LockWait::setBound(std::chrono::seconds bound) {
    boundSeconds_.store(std::max<std::int64_t>(0, bound.count()));
}

std::chrono::seconds LockWait::bound() const {
    return std::chrono::seconds(boundSeconds_.load());
}

void LockWait::setRetry(std::function<std::string()> clause) {
    std::lock_guard guard(retryLock_);
    retry_ = std::move(clause);
}

std::string LockWait::retryClause() {
    std::function<std::string()> clause;
    {
        std::lock_guard guard(retryLock_);
        clause = retry_;
    }
    // Worked out outside the lock: it may read the clock or the settings.
    return clause();
}

void LockWait::outlast(const std::string& what, std::stop_token stop, const std::function<void()>& step) {
    // The wait is counted from the start of the first try that met the lock,
    // so a bound shorter than the busy time-out gives up after that one try.
    std::optional<std::chrono::steady_clock::time_point> met;
    for (;;) {
        const auto tried = std::chrono::steady_clock::now();
        try {
            step();
            if (met) Log::info(what + " went on once another process let go of the write lock");
            return;
        } catch (const DBError& error) {
            if (!error.isBusy()) throw;
            if (!met) {
                met = tried;
                Log::info(what + " waits for another process's write lock: " + PlainError::describe(error));
            }
            const auto limit = bound();
            if (std::chrono::steady_clock::now() - *met >= limit)
                throw CheckWork::LockOutlasted(std::string(CheckWork::lockHeldOpening) + boundText(limit),
                                               std::current_exception());
        }
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock guard(mutex);
        wake.wait_for(guard, stop, retryPause, [] { return false; });
        if (stop.stop_requested()) throw CancellationError();
    }
}

void LockWait::noteGiveUp(std::int64_t jobId, std::exception_ptr lockError) {
    std::lock_guard guard(giveUpsLock_);
    giveUps_[jobId] = std::move(lockError);
}

std::optional<std::exception_ptr> LockWait::takeGiveUp(std::int64_t jobId) {
    std::lock_guard guard(giveUpsLock_);
    auto found = giveUps_.find(jobId);
    if (found == giveUps_.end()) return std::nullopt;
    auto error = found->second;
    giveUps_.erase(found);
    return error;
}

}  // namespace stillbrook
