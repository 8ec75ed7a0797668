/*
 * Hands out a bounded number of slots, counted in active_ under mutex_. A caller that finds none
 * free queues a shared Waiter and sleeps on its condition variable until release() grants it a
 * slot. Each successful acquire needs one release().
 */
#include "stillbrook/ai/AsyncLimiter.h"

#include <algorithm>

namespace stillbrook {

AsyncLimiter::AsyncLimiter(int limit, std::function<int()> source)
    : fixed_(std::max(limit, 1)), source_(std::move(source)) {}

int AsyncLimiter::limitLocked() const {
    // Runs with mutex_ held, so source_ must not call back into this limiter.
    int value = source_ ? source_() : fixed_;
    return std::max(value, 1);
}

int AsyncLimiter::limit() const {
    std::lock_guard guard(mutex_);
    return limitLocked();
}

void AsyncLimiter::acquire() {
    std::unique_lock guard(mutex_);
    if (active_ < limitLocked()) {
        ++active_;
        return;
    }
    auto waiter = std::make_shared<Waiter>();
    waiters_.push_back(waiter);
    waiter->cv.wait(guard, [&] { return waiter->granted; });
}

bool AsyncLimiter::acquire(std::stop_token stop) {
    auto waiter = std::make_shared<Waiter>();
    // Registered before the lock is taken: a stop requested meanwhile runs the
    // callback right here, and it needs the lock itself.
    std::stop_callback onStop(stop, [this, waiter] {
        std::lock_guard inner(mutex_);
        if (waiter->granted) return;
        waiter->left = true;
        waiter->cv.notify_all();
    });
    // Declared after onStop so that it unlocks first: onStop's destructor waits for a callback
    // running on another thread, and that callback may be waiting for this mutex.
    std::unique_lock guard(mutex_);
    if (waiter->left) return false;
    if (active_ < limitLocked()) {
        ++active_;
        return true;
    }
    waiters_.push_back(waiter);
    waiter->cv.wait(guard, [&] { return waiter->granted || waiter->left; });
    // A grant wins over a later stop, since release() has already counted the slot in active_.
    if (waiter->granted) return true;
    waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), waiter), waiters_.end());
    return false;
}

void AsyncLimiter::release() {
    std::lock_guard guard(mutex_);
    --active_;
    while (!waiters_.empty() && active_ < limitLocked()) {
        auto waiter = waiters_.front();
        waiters_.pop_front();
        if (waiter->left) continue;
        ++active_;
        waiter->granted = true;
        waiter->cv.notify_all();
    }
}

int AsyncLimiter::inUse() const {
    std::lock_guard guard(mutex_);
    return active_;
}

int AsyncLimiter::waiting() const {
    std::lock_guard guard(mutex_);
    return static_cast<int>(
        std::count_if(waiters_.begin(), waiters_.end(), [](const auto& w) { return !w->left; }));
}

}  // namespace stillbrook
