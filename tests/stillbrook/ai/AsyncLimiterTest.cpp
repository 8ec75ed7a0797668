/*
 * Drives the limiter with real threads: callers take a slot through acquire or run, queue when
 * none is free, and go on as release gives slots back. Tests that need a queue first wait until
 * the limiter reports it, because only then is the next release or stop sure to meet a waiting
 * caller. The limit is a fixed number or a callback, which lets a test change it while slots are
 * held.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "stillbrook/ai/AsyncLimiter.h"

using namespace stillbrook;

namespace {

// Waits (bounded) until the limiter has `n` callers queued.
bool waitForWaiters(const AsyncLimiter& limiter, int n) {
    // 2000 rounds of 5 ms give up after ten seconds or a little more, so a caller that never
    // queues ends in a failed assertion and not an endless wait.
    for (int i = 0; i < 2000; ++i) {
        if (limiter.waiting() == n) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

TEST(AsyncLimiter, LimitBelowOneCountsAsOne) {
    EXPECT_EQ(AsyncLimiter(0).limit(), 1);
    EXPECT_EQ(AsyncLimiter(-3).limit(), 1);
    // The callback wins over the number and is raised to 1 in the same way: 5 with 0 gives 1,
    // while 1 with 4 gives 4.
    EXPECT_EQ(AsyncLimiter(5, [] { return 0; }).limit(), 1);
    EXPECT_EQ(AsyncLimiter(5, [] { return -2; }).limit(), 1);
    EXPECT_EQ(AsyncLimiter(1, [] { return 4; }).limit(), 4);
}

TEST(AsyncLimiter, ThirdCallerWaitsUntilARelease) {
    AsyncLimiter limiter(2);
    limiter.acquire();
    limiter.acquire();
    std::atomic<bool> third{false};
    std::thread t([&] {
        limiter.acquire();
        third = true;
    });
    ASSERT_TRUE(waitForWaiters(limiter, 1));
    EXPECT_FALSE(third.load());
    limiter.release();
    t.join();
    EXPECT_TRUE(third.load());
    // The freed slot went to the third caller: 2 - 1 + 1 = 2.
    EXPECT_EQ(limiter.inUse(), 2);
}

TEST(AsyncLimiter, WaitersResumeInArrivalOrder) {
    AsyncLimiter limiter(1);
    limiter.acquire();
    std::mutex m;
    std::vector<int> order;
    std::vector<std::thread> threads;
    for (int i = 0; i < 5; ++i) {
        threads.emplace_back([&, i] {
            limiter.acquire();
            {
                std::lock_guard g(m);
                order.push_back(i);
            }
            limiter.release();
        });
        // The next thread starts only once this one is queued, which fixes the arrival order.
        // Nobody leaves meanwhile, as the main thread holds the only slot.
        ASSERT_TRUE(waitForWaiters(limiter, i + 1));
    }
    // One release is enough: each thread passes the slot on after noting its number.
    limiter.release();
    for (auto& t : threads) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(limiter.inUse(), 0);
}

TEST(AsyncLimiter, RaisedLiveLimitLetsNewcomersAndSeveralWaitersGo) {
    std::atomic<int> live{1};
    AsyncLimiter limiter(1, [&] { return live.load(); });
    limiter.acquire();
    std::atomic<int> resumed{0};
    std::thread a([&] {
        limiter.acquire();
        ++resumed;
    });
    ASSERT_TRUE(waitForWaiters(limiter, 1));
    std::thread b([&] {
        limiter.acquire();
        ++resumed;
    });
    ASSERT_TRUE(waitForWaiters(limiter, 2));
    live = 3;
    limiter.acquire();  // a newcomer takes a free slot at once
    // Both slots belong to the main thread. Raising the limit alone did not resume the waiters;
    // that takes a release.
    EXPECT_EQ(limiter.inUse(), 2);
    limiter.release();  // resumes both waiters: 3 active
    a.join();
    b.join();
    EXPECT_EQ(resumed.load(), 2);
    EXPECT_EQ(limiter.inUse(), 3);
}

TEST(AsyncLimiter, LoweredLiveLimitDrainsBeforeWaitersGo) {
    std::atomic<int> live{3};
    AsyncLimiter limiter(1, [&] { return live.load(); });
    for (int i = 0; i < 3; ++i) limiter.acquire();
    live = 1;
    std::atomic<bool> resumed{false};
    std::thread w([&] {
        limiter.acquire();
        resumed = true;
    });
    ASSERT_TRUE(waitForWaiters(limiter, 1));
    // Three in use fall to one, which still fills the lowered limit of 1. Only the third release
    // makes room.
    limiter.release();
    limiter.release();
    EXPECT_EQ(limiter.waiting(), 1);
    EXPECT_FALSE(resumed.load());
    limiter.release();
    w.join();
    EXPECT_TRUE(resumed.load());
    EXPECT_EQ(limiter.inUse(), 1);
}

TEST(AsyncLimiter, RunGivesTheSlotBackWhenTheOperationThrows) {
    AsyncLimiter limiter(1);
    EXPECT_THROW(limiter.run([]() -> int { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_EQ(limiter.inUse(), 0);
    // With the only slot lost in the throw above, this call would wait for ever.
    EXPECT_EQ(limiter.run([] { return 7; }), 7);
    EXPECT_EQ(limiter.inUse(), 0);
}

TEST(AsyncLimiter, BoundHoldsUnderManyThreads) {
    AsyncLimiter limiter(3);
    std::atomic<int> inside{0};
    std::atomic<int> peak{0};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 32; ++i) {
        threads.emplace_back([&] {
            for (int k = 0; k < 50; ++k) {
                limiter.run([&] {
                    int now = ++inside;
                    int seen = peak.load();
                    // A failed exchange loads the current peak into `seen`, so the loop ends once
                    // the peak is at least `now`.
                    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                    }
                    // Yielding while still counted as inside gives other threads a chance to
                    // overlap, so a broken bound would show in the peak.
                    std::this_thread::yield();
                    --inside;
                    return 0;
                });
                ++done;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(done.load(), 32 * 50);
    EXPECT_LE(peak.load(), 3);
    EXPECT_EQ(limiter.inUse(), 0);
    EXPECT_EQ(limiter.waiting(), 0);
}

TEST(AsyncLimiter, StopLeavesTheQueueWithoutASlot) {
    AsyncLimiter limiter(1);
    limiter.acquire();
    std::stop_source source;
    std::atomic<int> result{-1};
    // -1 stands until the thread has an answer; 0 then means that acquire returned false.
    std::thread t([&] { result = limiter.acquire(source.get_token()) ? 1 : 0; });
    ASSERT_TRUE(waitForWaiters(limiter, 1));
    source.request_stop();
    t.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(limiter.waiting(), 0);
    EXPECT_EQ(limiter.inUse(), 1);
    limiter.release();
    EXPECT_EQ(limiter.inUse(), 0);
    // An already stopped caller never takes a free slot.
    EXPECT_FALSE(limiter.acquire(source.get_token()));
    EXPECT_EQ(limiter.inUse(), 0);
}
