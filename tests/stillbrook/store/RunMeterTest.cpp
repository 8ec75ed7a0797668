#include <gtest/gtest.h>

#include <thread>

#include "stillbrook/model/Error.h"
#include "stillbrook/store/RunMeter.h"
#include "stillbrook/store/URLValues.h"

using namespace stillbrook;

// Exercises a run's counters and the helpers that make values fit for a URL. The meter tests start
// on one thread with the hint budget, then have several threads compete for it, and end with how a
// meter is bound to a thread and handed on to another. The URL tests need no meter: they compare
// returned text and check the error for refused country codes.
TEST(RunMeter, BudgetRefusesOnceReached) {
    RunMeter m(2);
    EXPECT_TRUE(m.takeHint());
    EXPECT_FALSE(m.budgetSpent());
    EXPECT_TRUE(m.takeHint());
    EXPECT_TRUE(m.budgetSpent());
    EXPECT_FALSE(m.takeHint());
    EXPECT_FALSE(m.takeHint());
    // Four calls were made but two were granted: a refused call leaves the count alone.
    EXPECT_EQ(m.hintCalls(), 2);

    RunMeter unlimited;
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(unlimited.takeHint());
    EXPECT_FALSE(unlimited.budgetSpent());
    EXPECT_FALSE(unlimited.hintBudget());

    // A budget of nothing is spent from the start; the other counters are
    // not limited by it.
    RunMeter none(0);
    EXPECT_TRUE(none.budgetSpent());
    EXPECT_FALSE(none.takeHint());
    EXPECT_EQ(none.hintCalls(), 0);
    none.hintCacheHit();
    none.searchCall();
    EXPECT_EQ(none.hintCacheHits(), 1);
    EXPECT_EQ(none.searchCalls(), 1);
    EXPECT_EQ(none.hintBudget(), 0);
}

TEST(RunMeter, ConcurrentCallersNeverExceedTheBudget) {
    RunMeter m(500);
    std::atomic<int> granted = 0;
    std::vector<std::thread> threads;
    // Eight threads make 1600 attempts for 500 grants, so they still compete once the budget is
    // spent. The exact totals below would expose a grant too many as well as a lost one.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (m.takeHint()) ++granted;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(granted, 500);
    EXPECT_EQ(m.hintCalls(), 500);
}

TEST(RunMeter, CountersAndWarnings) {
    RunMeter m;
    m.hintCacheHit();
    m.searchCall();
    m.searchCall();
    m.throttle();
    m.warn("b");
    m.warn("a");
    m.warn("b");
    EXPECT_EQ(m.hintCacheHits(), 1);
    EXPECT_EQ(m.searchCalls(), 2);
    EXPECT_EQ(m.throttles(), 1);
    // A repeated warning is dropped and the rest stay in order of first arrival, not sorted.
    EXPECT_EQ(m.warnings(), (std::vector<std::string>{"b", "a"}));
}

TEST(RunMeter, CurrentIsBoundPerRunAndCarriedToItsTasks) {
    EXPECT_FALSE(RunMeter::current());
    auto meter = std::make_shared<RunMeter>(5);
    std::shared_ptr<RunMeter> seenInTask, seenElsewhere;
    {
        RunMeter::Scope scope(meter);
        EXPECT_EQ(RunMeter::current(), meter);
        // The argument is evaluated on this thread while the scope is open, so carry can pick up
        // the meter before the task starts. The plain thread below sees none, as the binding is
        // per thread.
        std::thread task(RunMeter::carry([&] { seenInTask = RunMeter::current(); }));
        std::thread unrelated([&] { seenElsewhere = RunMeter::current(); });
        task.join();
        unrelated.join();
        {
            auto inner = std::make_shared<RunMeter>();
            RunMeter::Scope nested(inner);
            EXPECT_EQ(RunMeter::current(), inner);
        }
        // Ending the nested scope restores the outer meter instead of clearing the binding.
        EXPECT_EQ(RunMeter::current(), meter);
    }
    EXPECT_EQ(seenInTask, meter);
    EXPECT_FALSE(seenElsewhere);
    EXPECT_FALSE(RunMeter::current());
}

TEST(URLValues, CountryCodesAreTwoLettersOnly) {
    EXPECT_EQ(URLValues::country(" UK "), "gb");
    EXPECT_EQ(URLValues::country("DE"), "de");
    EXPECT_EQ(URLValues::country("xq"), "xq");  // well-formed, even if not a market we list
    // Spaces around a code are trimmed, but a trailing newline is refused.
    for (const char* bad : {"", "u", "usa", "u/", "d e", "us&x=1", "de\n", "é1", "../"}) {
        try {
            URLValues::country(bad);
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(),
                         "A storefront code must be two letters, such as us or gb. Nothing was fetched.");
        }
    }
}

TEST(URLValues, EncodeEscapesEverythingButUnreserved) {
    EXPECT_EQ(URLValues::encode("com.example.app_1-x~"), "com.example.app_1-x~");
    EXPECT_EQ(URLValues::encode("en-US"), "en-US");
    EXPECT_EQ(URLValues::encode("a&b=c?d/e f#g"), "a%26b%3Dc%3Fd%2Fe%20f%23g");
    EXPECT_EQ(URLValues::encode("ü"), "%C3%BC");
    // The explicit length keeps the leading NUL, at which a plain C string would end.
    EXPECT_EQ(URLValues::encode(std::string("\0\n", 2)), "%00%0A");
}
