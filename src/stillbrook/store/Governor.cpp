/*
 * Paces the calls to one service: wait() holds a caller until the window budget, the spacing
 * within this process and the spacing shared between processes all allow a request. The outcome is
 * then reported through success(), which slowly shortens the interval, or throttled(), which
 * doubles it and returns a pause that backoff() can sleep. One mutex guards the changing state and
 * is released during sleeps and calls to SharedPace, so state() can be read meanwhile. That
 * snapshot travels as JSON, and its line tells the user why calls are slow.
 */
#include "stillbrook/store/Governor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "stillbrook/model/Error.h"
#include "stillbrook/model/Hashing.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/SharedPace.h"
#include "stillbrook/store/StoreError.h"

namespace stillbrook {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the reference of stored instants.
constexpr double kReferenceOffset = 978307200.0;

// An instant 60 s into 2001 becomes 60.0; earlier ones than 2001 come out negative.
// fromReference() is the inverse.
double toReference(Instant t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count() - kReferenceOffset;
}

Instant fromReference(double seconds) {
    return Instant(secondsDuration(seconds + kReferenceOffset));
}

// The search resumes after each inserted piece, so a replacement that contains the searched text
// is not replaced again. The searched text must not be empty, since an empty one matches
// everywhere.
std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
    for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
    return s;
}

}  // namespace

// ---- GovernorState ----------------------------------------------------------

nlohmann::json GovernorState::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    j["name"] = name;
    j["interval"] = interval;
    j["baseInterval"] = baseInterval;
    j["callsInWindow"] = callsInWindow;
    // Empty optionals leave their key out; fromJson() reads a missing key and a null alike as
    // empty.
    if (windowBudget) j["windowBudget"] = *windowBudget;
    if (waitingUntil) j["waitingUntil"] = toReference(*waitingUntil);
    if (lastThrottle) j["lastThrottle"] = toReference(*lastThrottle);
    if (lastThrottleStatus) j["lastThrottleStatus"] = *lastThrottleStatus;
    j["throttles"] = throttles;
    if (line) j["line"] = *line;
    return j;
}

// All or nothing: a missing required field, or an optional one present with the wrong type,
// rejects the whole object.
std::optional<GovernorState> GovernorState::fromJson(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    if (!j.contains("name") || !j["name"].is_string()) return std::nullopt;
    for (const char* key : {"interval", "baseInterval"}) {
        // Whole numbers count too, so 2 and 2.0 are both accepted as an interval.
        if (!j.contains(key) || !j[key].is_number()) return std::nullopt;
    }
    // Counts are JSON integers within the range of int, checked before they
    // are converted.
    auto intOf = [&](const char* key) -> std::optional<int> {
        if (!j.contains(key) || !j[key].is_number_integer()) return std::nullopt;
        return JSON::fromTree<int>(j[key]);
    };
    GovernorState s;
    s.name = j["name"].get<std::string>();
    s.interval = j["interval"].get<double>();
    s.baseInterval = j["baseInterval"].get<double>();
    auto calls = intOf("callsInWindow");
    auto throttles = intOf("throttles");
    if (!calls || !throttles) return std::nullopt;
    s.callsInWindow = *calls;
    s.throttles = *throttles;
    auto optInt = [&](const char* key, std::optional<int>& out) {
        if (!j.contains(key) || j[key].is_null()) return true;
        out = intOf(key);
        // A key that is present but does not yield an int fails the parse rather than passing as
        // absent.
        return out.has_value();
    };
    auto optInstant = [&](const char* key, std::optional<Instant>& out) {
        if (!j.contains(key) || j[key].is_null()) return true;
        if (!j[key].is_number()) return false;
        out = fromReference(j[key].get<double>());
        return true;
    };
    if (!optInt("windowBudget", s.windowBudget) || !optInt("lastThrottleStatus", s.lastThrottleStatus) ||
        !optInstant("waitingUntil", s.waitingUntil) || !optInstant("lastThrottle", s.lastThrottle)) {
        return std::nullopt;
    }
    if (j.contains("line") && !j["line"].is_null()) {
        if (!j["line"].is_string()) return std::nullopt;
        s.line = j["line"].get<std::string>();
    }
    return s;
}

// ---- Governor ---------------------------------------------------------------

Governor::Governor(std::string name, double interval, double maxInterval, double windowSeconds,
                   std::optional<int> windowBudget, double backoffFirst, double backoffCap,
                   std::shared_ptr<TimeSource> time, std::shared_ptr<SharedPace> shared)
    : name_(std::move(name)),
      baseInterval_(interval),
      interval_(interval),
      maxInterval_(std::max(maxInterval, interval)),
      windowSeconds_(windowSeconds),
      windowBudget_(windowBudget),
      time_(time ? std::move(time) : std::make_shared<RealTime>()),
      backoffFirst_(backoffFirst),
      backoffCap_(backoffCap),
      shared_(std::move(shared)) {}

double Governor::baseInterval() const {
    std::lock_guard lock(mutex_);
    return baseInterval_;
}

double Governor::interval() const {
    std::lock_guard lock(mutex_);
    return interval_;
}

std::optional<int> Governor::windowBudget() const {
    std::lock_guard lock(mutex_);
    return windowBudget_;
}

// An empty budget lifts the limit. A budget sleep already under way keeps its length; the shared
// loop in wait() picks up the new value on its next turn.
void Governor::setWindowBudget(std::optional<int> budget) {
    std::lock_guard lock(mutex_);
    windowBudget_ = budget;
}

// Keeps the current slowdown in proportion: with a base of 2 s and an interval of 4 s, a new base
// of 3 s gives 6 s, if the maximum allows it.
void Governor::setBase(double base) {
    std::lock_guard lock(mutex_);
    // The floor keeps a base of zero from dividing by zero.
    const double ratio = interval_ / std::max(baseInterval_, 0.001);
    interval_ = std::min(std::max(base * ratio, base), maxInterval_);
    baseInterval_ = base;
}

// Call with mutex_ held. A grant exactly windowSeconds_ old is dropped, matching the count in
// state(). The remaining grants keep their order, so the front is still the earliest one recorded.
void Governor::pruneCalls(Instant now) {
    const auto window = secondsDuration(windowSeconds_);
    calls_.erase(std::remove_if(calls_.begin(), calls_.end(), [&](Instant c) { return now - c >= window; }),
                 calls_.end());
}

// Entered and left with the lock held, also when the sleep throws. Given an `until`, the wait is
// visible through state() while it lasts; without one it passes unannounced.
void Governor::sleepShown(std::unique_lock<std::mutex>& lock, double seconds, std::optional<Instant> until,
                          std::optional<std::string> reason, std::stop_token stop) {
    if (until) {
        waitingUntil_ = until;
        waitReason_ = std::move(reason);
    }
    const bool shown = until.has_value();
    lock.unlock();
    try {
        time_->sleep(seconds, stop);
    } catch (...) {
        // Locks again before touching the shown fields, and so that the caller's lock is in the
        // state it expects while the exception unwinds.
        lock.lock();
        if (shown) {
            waitingUntil_.reset();
            waitReason_.reset();
        }
        throw;
    }
    lock.lock();
    if (shown) {
        waitingUntil_.reset();
        waitReason_.reset();
    }
}

// Returns once the caller may send its request. The gates run in order: budget, local spacing,
// shared spacing. An exception from a sleep leaves before the grant is recorded, so an abandoned
// wait adds nothing to the window.
void Governor::wait(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // Budget: the oldest grant in the window must leave it first.
    Instant now = time_->now();
    pruneCalls(now);
    // The empty check protects front() when the budget is 0.
    if (windowBudget_ && !calls_.empty() && static_cast<long long>(calls_.size()) >= *windowBudget_) {
        // With 20 calls per 60 s and the oldest grant 45 s old, the sleep lasts 15 s.
        const Instant frees = calls_.front() + secondsDuration(windowSeconds_);
        if (frees > now) {
            std::string reason = std::to_string(*windowBudget_) + " calls in " +
                                 std::to_string(static_cast<long long>(windowSeconds_ / 60)) +
                                 " min, Apple's limit";
            sleepShown(lock, secondsBetween(now, frees), frees, std::move(reason), stop);
        }
        // Time has passed in the sleep, so the clock is read again before old grants are dropped.
        now = time_->now();
        pruneCalls(now);
    }
    // Spacing from the last grant of this process.
    now = time_->now();
    if (last_) {
        // With an interval of 3 s and the last grant 1.2 s ago, 1.8 s remain. The very first call
        // has no last_ and skips this.
        const double since = secondsBetween(*last_, now);
        if (since < interval_) sleepShown(lock, interval_ - since, std::nullopt, std::nullopt, stop);
    }
    // Spacing against every process of the system.
    // A slot still ahead is not taken: wait for it, then ask again, until
    // one is granted.
    SharedPace::Grant grant;
    while (shared_) {
        // Copied under the lock because reserve() runs without it. Reading them on each turn lets
        // a throttled() or setBase() from another thread take effect between attempts.
        const double interval = interval_;
        const auto budget = windowBudget_;
        lock.unlock();
        const double wait = shared_->reserve(name_, interval, budget, windowSeconds_, &grant);
        lock.lock();
        // Written as a negation so that a NaN ends the loop as well.
        if (!(wait > 0)) break;
        std::optional<Instant> until;
        std::optional<std::string> reason;
        // Waits of 5 s or less are slept without a message.
        if (wait > 5) {
            until = time_->now() + secondsDuration(wait);
            reason = "another Tessarine window is using " + StoreError::name(name_);
        }
        sleepShown(lock, wait, until, std::move(reason), stop);
    }
    // Read after all the sleeps, so that the next spacing and the window count from the actual
    // grant, not from the moment wait() was entered.
    const Instant granted = time_->now();
    last_ = granted;
    calls_.push_back(granted);
    // Every caller sends its request as this returns: a start later than its
    // slot is counted from here, by every process.
    if (shared_) {
        // Nothing below needs the governor's state, so the shared bookkeeping does not hold up
        // other threads.
        lock.unlock();
        shared_->started(name_, grant);
    }
}

// Twenty successes in a row shorten a raised interval by 15%, never below the base: from 2 s with
// a base of 1 s, it is 1.7 s after 20 and 1.445 s after 40. Clearing the failure count makes the
// next throttle start again at the shortest pause.
void Governor::success() {
    std::lock_guard lock(mutex_);
    consecutiveFailures_ = 0;
    streak_ += 1;
    if (streak_ >= 20 && interval_ > baseInterval_) {
        interval_ = std::max(interval_ * 0.85, baseInterval_);
        streak_ = 0;
    }
}

// Does not sleep; the caller gets the pause in seconds. Two things grow separately: the interval
// between calls, which lasts until successes shrink it, and the pause, which depends on failures
// in a row.
double Governor::throttled(int status) {
    std::lock_guard lock(mutex_);
    streak_ = 0;
    throttles_ += 1;
    lastThrottle_ = time_->now();
    lastThrottleStatus_ = status;
    interval_ = std::min(interval_ * 2, maxInterval_);
    const int n = consecutiveFailures_;
    consecutiveFailures_ = n + 1;
    // With a first pause of 5 s and a cap of 60 s, failures in a row give 5, 10, 20, 40, 60 and
    // then 60 again.
    return std::min(backoffFirst_ * std::pow(2.0, n), backoffCap_);
}

// Holds back the calling thread alone: waitingUntil_ feeds the display, and wait() does not
// consult it.
void Governor::backoff(double seconds, const std::string& reason, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    sleepShown(lock, seconds, time_->now() + secondsDuration(seconds), reason, stop);
}

GovernorState Governor::state() const {
    std::lock_guard lock(mutex_);
    const Instant now = time_->now();
    GovernorState s;
    s.name = name_;
    s.interval = interval_;
    s.baseInterval = baseInterval_;
    const auto window = secondsDuration(windowSeconds_);
    // Counts without pruning, since this method is const; grants that have left the window may
    // still be in the list.
    s.callsInWindow = static_cast<int>(
        std::count_if(calls_.begin(), calls_.end(), [&](Instant c) { return now - c < window; }));
    s.windowBudget = windowBudget_;
    s.waitingUntil = waitingUntil_;
    s.lastThrottle = lastThrottle_;
    s.lastThrottleStatus = lastThrottleStatus_;
    s.throttles = throttles_;

    const std::string service = StoreError::name(name_);
    if (waitingUntil_ && *waitingUntil_ > now) {
        // Rounded up, so a wait with 0.2 s left shows as one second rather than none.
        const long long secs = static_cast<long long>(std::ceil(secondsBetween(now, *waitingUntil_)));
        std::string line = service + " ";
        if (waitReason_) line += "(" + *waitReason_ + ")";
        line += ": waiting " + duration(secs) + ", then going slower.";
        // Without a reason the text reads "name : waiting"; this removes the stray space.
        s.line = replaceAll(line, " :", ":");
    } else if (lastThrottle_ && secondsBetween(*lastThrottle_, now) < 600 &&
               interval_ > baseInterval_ * 1.01) {
        // Shown for ten minutes after the last throttle, and only while the interval is more than
        // 1% above its base, so recovery clears it earlier. A status of 0 or none reads "answered
        // slowly", any other "answered HTTP 429" or the like.
        const std::string answered = (lastThrottleStatus_ && *lastThrottleStatus_ != 0)
                                         ? "HTTP " + std::to_string(*lastThrottleStatus_)
                                         : std::string("slowly");
        // Locale-independent: always a full stop before the tenths.
        const std::string pace = fmt::format("{:.1f}", interval_);
        // The Play governor is named by Google Play's host in the table in
        // force.
        const std::string who = service == "Google Play" ? "Google is" : "Apple is";
        s.line = who + " slowing us down (" + TextTools::asciiLower(service) + " answered " + answered +
                 "). Going " + pace + " s per call.";
    }
    return s;
}

}  // namespace stillbrook

// Folds the fields in a fixed order, so the same values always give the same hash within a run.
std::size_t std::hash<stillbrook::GovernorState>::operator()(
    const stillbrook::GovernorState& s) const noexcept {
    std::size_t h = std::hash<std::string>{}(s.name);
    auto mix = [&h](std::size_t v) { stillbrook::Hashing::combine(h, v); };
    auto optional = [&](const auto& value, std::size_t absent) {
        using T = std::decay_t<decltype(*value)>;
        // An absent value still mixes in a constant of its own, so it takes its place in the
        // sequence instead of being skipped.
        mix(value ? std::hash<T>{}(*value) : absent);
    };
    mix(std::hash<double>{}(s.interval));
    mix(std::hash<double>{}(s.baseInterval));
    mix(std::hash<int>{}(s.callsInWindow));
    optional(s.windowBudget, 0x1b3u);
    // The instant is hashed by its tick count, through the hash of the clock's number type.
    mix(s.waitingUntil ? std::hash<stillbrook::Instant::rep>{}(s.waitingUntil->time_since_epoch().count())
                       : 0x2c5u);
    mix(s.lastThrottle ? std::hash<stillbrook::Instant::rep>{}(s.lastThrottle->time_since_epoch().count())
                       : 0x3d7u);
    optional(s.lastThrottleStatus, 0x4e9u);
    mix(std::hash<int>{}(s.throttles));
    optional(s.line, 0x5fbu);
    return h;
}
