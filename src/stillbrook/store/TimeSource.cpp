#include "stillbrook/store/TimeSource.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <thread>

#include "stillbrook/model/Error.h"

namespace stillbrook {

std::chrono::system_clock::duration secondsDuration(double seconds) {
    // The clock's ticks cover about 292 years either way; a stored or outside
    // value beyond that (1e300) is held at the limit instead of converting out
    // of range, and a value that is no number counts as none.
    constexpr double limit = 9.0e9;
    if (std::isnan(seconds)) seconds = 0;
    seconds = std::clamp(seconds, -limit, limit);
    return std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(seconds));
}

double secondsBetween(Instant from, Instant to) {
    return std::chrono::duration<double>(to - from).count();
}

Instant RealTime::now() {
    return std::chrono::system_clock::now();
}

void RealTime::sleep(double seconds, std::stop_token stop) {
    // Nothing to wait for: returns at once, even for a stopped caller.
    if (!(seconds > 0)) return;
    if (stop.stop_requested()) throw CancellationError();
    // Waits on the steady clock, so a wall-clock change neither shortens nor
    // stretches the wait; a stop request wakes it at once.
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(std::min(seconds, 1e9)));
    cv.wait_until(lock, stop, until, [] { return false; });
    if (stop.stop_requested()) throw CancellationError();
}

FakeTime::FakeTime(Instant start) : t_(start) {}

Instant FakeTime::now() {
    std::lock_guard lock(lock_);
    return t_;
}

void FakeTime::sleep(double seconds, std::stop_token stop) {
    if (stop.stop_requested()) throw CancellationError();
    {
        std::lock_guard lock(lock_);
        sleeps_.push_back(seconds);
        if (seconds > 0) t_ += secondsDuration(seconds);
    }
    std::this_thread::yield();
}

void FakeTime::advance(double seconds) {
    std::lock_guard lock(lock_);
    t_ += secondsDuration(seconds);
}

std::vector<double> FakeTime::sleeps() {
    std::lock_guard lock(lock_);
    return sleeps_;
}

}  // namespace stillbrook
