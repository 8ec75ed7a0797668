#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace stillbrook {

// Bounds how many runs are in flight at once. Callers beyond the limit wait,
// first come first served. The limit is a fixed number or a live source asked
// again at every decision, so a changed setting takes effect at once.
class AsyncLimiter {
public:
    explicit AsyncLimiter(int limit, std::function<int()> source = {});

    // The live limit (source when present, else the fixed one), at least 1.
    int limit() const;

    // Returns when the caller holds a slot. Not ended by a stop.
    void acquire();
    // As acquire(), but a stop of `stop` while waiting leaves the queue without
    // a slot: returns false then (and the caller holds nothing).
    bool acquire(std::stop_token stop);
    // Gives one slot back and lets as many waiters go as the limit allows.
    void release();

    // Takes a slot, runs `operation`, gives the slot back on both paths.
    template <typename F>
    auto run(F&& operation) -> decltype(operation()) {
        acquire();
        struct Releaser {
            AsyncLimiter* self;
            ~Releaser() { self->release(); }
        } releaser{this};
        return operation();
    }

    // Slots in use.
    int inUse() const;
    // Callers waiting for a slot.
    int waiting() const;

private:
    struct Waiter {
        bool granted = false;
        bool left = false;
        std::condition_variable cv;
    };
    int limitLocked() const;

    int fixed_;
    std::function<int()> source_;
    mutable std::mutex mutex_;
    int active_ = 0;
    std::deque<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace stillbrook
