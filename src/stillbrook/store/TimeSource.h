#pragma once
// The clock and sleeper of the request governors: the real clock, or a fake
// one that moves only when advanced or slept on, so that the whole pacing
// logic runs unchanged in tests.
#include <chrono>
#include <mutex>
#include <stop_token>
#include <vector>

namespace stillbrook {

using Instant = std::chrono::system_clock::time_point;

// `seconds` as a clock duration (fractions kept to the clock's resolution),
// held within about 285 years either way; NaN counts as 0.
std::chrono::system_clock::duration secondsDuration(double seconds);
// Seconds from `from` to `to` (negative when `to` is earlier).
double secondsBetween(Instant from, Instant to);

class TimeSource {
public:
    virtual ~TimeSource() = default;
    virtual Instant now() = 0;
    // Blocks the calling thread for `seconds`; throws CancellationError when
    // `stop` is (or becomes) requested.
    virtual void sleep(double seconds, std::stop_token stop = {}) = 0;
};

class RealTime final : public TimeSource {
public:
    Instant now() override;
    // More than 0 seconds: waits that long, woken at once by a stop request
    // (CancellationError). 0, negative or NaN: returns at once without
    // looking at `stop`.
    void sleep(double seconds, std::stop_token stop = {}) override;
};

class FakeTime final : public TimeSource {
public:
    explicit FakeTime(Instant start);
    Instant now() override;
    // Throws CancellationError when a stop is already requested; otherwise
    // records the seconds, moves the clock by max(seconds, 0) and yields once.
    void sleep(double seconds, std::stop_token stop = {}) override;
    // Moves the clock (backwards for a negative value).
    void advance(double seconds);
    // Every sleep requested so far, oldest first.
    std::vector<double> sleeps();

private:
    std::mutex lock_;
    Instant t_;
    std::vector<double> sleeps_;
};

}  // namespace stillbrook
