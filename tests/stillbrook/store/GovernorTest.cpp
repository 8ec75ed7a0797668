/*
 * Checks how a Governor paces calls to one host: the spacing between grants, the budget per time
 * window, the slow-down after throttling and the sentences it shows while it holds calls back.
 * Most tests share one FakeTime between the governor and the test body, so a sleep moves the clock
 * at once and the waits can be read back as exact numbers. Where the state in the middle of a wait
 * matters, Peeking runs a callback just before the clock moves. One governor test uses RealTime
 * and a second thread, because only a real sleep can show that others may use the governor
 * meanwhile. The rest covers the two clocks and storing GovernorState as JSON.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "stillbrook/model/Error.h"
#include "stillbrook/store/Governor.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/TimeSource.h"

using namespace stillbrook;

namespace {

// A fixed start keeps runs identical. elapsed() subtracts it, so the tests speak of seconds from
// zero.
const Instant kStart = Instant(std::chrono::seconds(1'800'000'000));

std::shared_ptr<FakeTime> fakeTime() {
    return std::make_shared<FakeTime>(kStart);
}

// The figures are the base interval 3.5 s, the maximum 15 s, a 900 s window without a budget, a
// first back-off of 20 s and a back-off ceiling of 300 s. Several tests below derive their numbers
// from these.
Governor apiGovernor(std::shared_ptr<TimeSource> time) {
    return Governor(Hosts::hostOf(Hosts{}.searchAPI), 3.5, 15, 900, std::nullopt, 20, 300, std::move(time));
}

// Fake time whose sleeps first call `peek`, so a test can look at a governor
// in the middle of a wait.
struct Peeking : TimeSource {
    // Shared with the test, which goes on reading elapsed time from it while the governor sleeps
    // through the wrapper.
    std::shared_ptr<FakeTime> inner;
    std::function<void()> peek;
    Instant now() override { return inner->now(); }
    void sleep(double s, std::stop_token st) override {
        // Must come before the inner sleep: at this point the wait has been announced but the
        // clock still stands at its beginning. The callback may call state(), so the governor must
        // not hold its lock here.
        peek();
        inner->sleep(s, st);
    }
};

double elapsed(const std::shared_ptr<FakeTime>& t) {
    return secondsBetween(kStart, t->now());
}

}  // namespace

TEST(FakeTimeClock, SleepsRecordAndAdvance) {
    auto t = fakeTime();
    t->sleep(2.5);
    // A negative sleep is recorded but does not turn the clock back, whereas advance(-3) below
    // does: 2.5 - 3 = -0.5.
    t->sleep(-3);
    EXPECT_EQ(t->sleeps(), (std::vector<double>{2.5, -3}));
    EXPECT_DOUBLE_EQ(elapsed(t), 2.5);
    t->advance(-3);
    EXPECT_DOUBLE_EQ(elapsed(t), -0.5);
    std::stop_source stop;
    stop.request_stop();
    // A stopped sleep throws without being recorded, which is why the count stays at two.
    EXPECT_THROW(t->sleep(1, stop.get_token()), CancellationError);
    EXPECT_EQ(t->sleeps().size(), 2u);
}

TEST(RealTimeClock, StopWakesASleepAtOnce) {
    RealTime real;
    std::stop_source stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop.request_stop();
    });
    // The steady clock is not affected by changes to the system time, so the measured span is
    // reliable.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_THROW(real.sleep(600, stop.get_token()), CancellationError);
    stopper.join();
    // Far below the 600 s asked for: the stop ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
    real.sleep(0);
    real.sleep(-1);
    // NaN compares false with everything, so a check such as "not above zero" has to be written
    // with it in mind.
    real.sleep(std::nan(""));
    // Nothing to wait for: returns at once even for a stopped caller.
    real.sleep(0, stop.get_token());
    real.sleep(-1, stop.get_token());
    real.sleep(std::nan(""), stop.get_token());
}

TEST(Governor, FirstWaitIsImmediateThenSpaced) {
    auto t = fakeTime();
    auto g = apiGovernor(t);
    g.wait();
    EXPECT_TRUE(t->sleeps().empty());
    t->advance(1.0);
    g.wait();
    ASSERT_EQ(t->sleeps().size(), 1u);
    // The base is 3.5 s and 1 s has already passed since the first grant, which leaves 2.5 s.
    // After the 10 s that follow, nothing is left to wait for.
    EXPECT_NEAR(t->sleeps()[0], 2.5, 1e-9);
    t->advance(10);
    g.wait();
    EXPECT_EQ(t->sleeps().size(), 1u);
    // The grants fell at 0, 3.5 and 13.5 s, all inside the 900 s window.
    EXPECT_EQ(g.state().callsInWindow, 3);
    EXPECT_FALSE(g.state().line);
}

TEST(Governor, BudgetWaitShowsLineAndFreesAtOldestGrant) {
    auto t = fakeTime();
    // A base interval of 0 takes spacing out of the picture, so any sleep comes from the budget of
    // 3 per 900 s.
    Governor g("hints.example", 0, 8, 900, 3, 20, 300, t);
    for (int i = 0; i < 3; ++i) {
        g.wait();
        t->advance(10);
    }
    // The fourth grant waits until the first is 900 s old.
    g.wait();
    // Grants fell at 0, 10 and 20 s and the clock stood at 30 s, so the fourth slept 870 s.
    EXPECT_NEAR(elapsed(t), 900, 1e-6);

    // The hints governor's 1501st grant, watching the line meanwhile.
    std::optional<GovernorState> seen;
    auto peeking = std::make_shared<Peeking>();
    peeking->inner = t;
    // The governor needs its clock at construction and the callback needs the governor, so the
    // pointer is filled in afterwards, before the first wait can call the callback.
    Governor* gp = nullptr;
    peeking->peek = [&] { seen = gp->state(); };
    Governor h("search.itunes.apple.com", 0, 8, 900, 1500, 20, 300, peeking);
    gp = &h;
    for (int i = 0; i < 1500; ++i) h.wait();
    // The callback runs only on a sleep, so an empty value proves that the first 1500 grants did
    // not sleep.
    EXPECT_FALSE(seen);
    const Instant before = t->now();
    h.wait();
    ASSERT_TRUE(seen);
    ASSERT_TRUE(seen->line);
    EXPECT_EQ(
        *seen->line,
        "Apple's search hints (1500 calls in 15 min, Apple's limit): waiting 15 min, then going slower.");
    // All 1500 grants share one fake instant, so the oldest has its full 900 s still to go, shown
    // as 15 min.
    EXPECT_NEAR(secondsBetween(before, t->now()), 900, 1e-6);
    // Both fields describe a wait in progress and must be gone once it has ended.
    EXPECT_FALSE(h.state().waitingUntil);
    EXPECT_FALSE(h.state().line);
}

// With a budget of 0 there is no older grant to wait for at first, so one call passes. The next
// waits until that one is 60 s old, just as with a budget of 1.
TEST(Governor, ZeroBudgetHoldsEveryGrantAfterTheFirst) {
    auto t = fakeTime();
    Governor g("x", 0, 1, 60, 0, 20, 300, t);
    g.wait();
    EXPECT_TRUE(t->sleeps().empty());
    g.wait();
    EXPECT_NEAR(elapsed(t), 60, 1e-6);
}

TEST(Governor, ThrottleBackoffsAndIntervals) {
    auto t = fakeTime();
    auto g = apiGovernor(t);
    // Each throttle doubles both figures up to their ceilings. The interval goes 3.5, 7, 14 and
    // then 28 held at 15; the back-off goes 20, 40, 80, 160 and then 320 held at 300.
    const std::vector<std::pair<double, double>> rows = {{7, 20},   {14, 40},  {15, 80},
                                                         {15, 160}, {15, 300}, {15, 300}};
    for (const auto& [interval, backoff] : rows) {
        EXPECT_DOUBLE_EQ(g.throttled(429), backoff);
        EXPECT_DOUBLE_EQ(g.interval(), interval);
    }
    g.success();
    // One success restarts the back-off at 20 s, but the count of throttles runs on: six from the
    // table and this one.
    EXPECT_DOUBLE_EQ(g.throttled(503), 20);
    EXPECT_EQ(g.state().throttles, 7);
    EXPECT_EQ(g.state().lastThrottleStatus, 503);
}

TEST(Governor, TwentySuccessesSpeedUpNeverBelowBase) {
    auto t = fakeTime();
    auto g = apiGovernor(t);
    g.throttled(429);  // 7
    for (int i = 0; i < 19; ++i) g.success();
    EXPECT_DOUBLE_EQ(g.interval(), 7);
    g.success();
    // The twentieth success in a row cuts the interval by 15 %, from 7 to 5.95 s.
    EXPECT_DOUBLE_EQ(g.interval(), 7 * 0.85);
    for (int i = 0; i < 200; ++i) g.success();
    // Further steps give 5.06, 4.30 and 3.65; the next would be 3.11 and is held at the base.
    EXPECT_DOUBLE_EQ(g.interval(), 3.5);
}

TEST(Governor, SetBaseKeepsTheSlowDown) {
    auto t = fakeTime();
    auto g = apiGovernor(t);
    g.throttled(429);
    g.setBase(5);
    // The ratio to the base is kept, not the seconds: 7 / 3.5 = 2, so a base of 5 gives 10. A base
    // of 20 would give 40.
    EXPECT_DOUBLE_EQ(g.interval(), 10);
    EXPECT_DOUBLE_EQ(g.baseInterval(), 5);
    g.setBase(20);  // above the maximum: interval stays at the maximum
    EXPECT_DOUBLE_EQ(g.interval(), 15);
    EXPECT_DOUBLE_EQ(g.maxInterval(), 15);
}

TEST(Governor, ThrottleLines) {
    auto t = fakeTime();
    auto g = apiGovernor(t);
    g.throttled(429);
    EXPECT_EQ(g.state().line,
              "Apple is slowing us down (apple's search api answered HTTP 429). Going 7.0 s per call.");
    // Status 0 means there is no HTTP status to name, so the line says "answered slowly" instead.
    g.throttled(0);
    EXPECT_EQ(g.state().line,
              "Apple is slowing us down (apple's search api answered slowly). Going 14.0 s per call.");
    // The line goes away with time alone; no success is needed.
    t->advance(600);
    EXPECT_FALSE(g.state().line);

    Governor play(Hosts::hostOf(Hosts{}.googlePlay), 4, 12, 900, std::nullopt, 20, 300, t);
    play.throttled(503);
    EXPECT_EQ(play.state().line,
              "Google is slowing us down (google play answered HTTP 503). Going 8.0 s per call.");
}

TEST(Governor, ThrottleLinesFollowTheHostTableInForce) {
    auto t = fakeTime();
    Hosts mirror;
    mirror.googlePlay = "https://play.mirror.example";
    // Stays alive to the end of the test, so both lines below are made under the mirror table. The
    // mirror's host is then named as Google Play, and the search host, which the mirror leaves
    // alone, keeps its name.
    ScopedHosts scoped(mirror);
    Governor play("play.mirror.example", 4, 12, 900, std::nullopt, 20, 300, t);
    play.throttled(503);
    EXPECT_EQ(play.state().line,
              "Google is slowing us down (google play answered HTTP 503). Going 8.0 s per call.");
    Governor api(Hosts::hostOf(Hosts{}.searchAPI), 3.5, 15, 900, std::nullopt, 20, 300, t);
    api.throttled(429);
    EXPECT_EQ(api.state().line,
              "Apple is slowing us down (apple's search api answered HTTP 429). Going 7.0 s per call.");
}

TEST(Governor, StoredStatesWithNumbersOutOfRange) {
    const std::string head = R"({"name":"h","interval":3.5,"baseInterval":3.5,)";
    // The same head with ordinary numbers is accepted, so the refusals below are due to the tails.
    EXPECT_TRUE(GovernorState::fromJson(nlohmann::json::parse(head + R"("callsInWindow":2,"throttles":1})")));
    // Cut to 32 bits these would pass for ordinary values: 4294967298 would become 2,
    // 18446744073709551615 would become -1 and -4294967296 would become 0. 2e0 equals 2 but is a
    // floating-point number in JSON, and a count must be an integer.
    for (const char* tail : {R"("callsInWindow":4294967298,"throttles":1})",
                             R"("callsInWindow":2,"throttles":18446744073709551615})",
                             R"("callsInWindow":2,"throttles":1,"windowBudget":-4294967296})",
                             R"("callsInWindow":2e0,"throttles":1})"})
        EXPECT_FALSE(GovernorState::fromJson(nlohmann::json::parse(head + tail))) << tail;
    // Instants far outside the clock's range are held at its limit, not converted out of range.
    auto far = GovernorState::fromJson(nlohmann::json::parse(
        head + R"("callsInWindow":0,"throttles":0,"waitingUntil":1e300,"lastThrottle":-1e300})"));
    ASSERT_TRUE(far);
    EXPECT_GT(*far->waitingUntil, std::chrono::system_clock::now());
    EXPECT_LT(*far->lastThrottle, std::chrono::system_clock::now());
}

TEST(Governor, BackoffLineWithoutReasonAndClearedAfterwards) {
    auto t = fakeTime();
    auto p = std::make_shared<Peeking>();
    p->inner = t;
    Governor g("", 1, 2, 900, std::nullopt, 20, 300, p);
    std::vector<std::string> lines;
    p->peek = [&] { lines.push_back(g.state().line.value_or("-")); };
    g.backoff(20, "");
    // Seconds are rounded up for display: 19.2 reads as 20, where rounding to the nearest would
    // give 19.
    g.backoff(19.2, "HTTP 503");
    EXPECT_EQ(lines, (std::vector<std::string>{"The server (): waiting 20 s, then going slower.",
                                               "The server (HTTP 503): waiting 20 s, then going slower."}));
    EXPECT_FALSE(g.state().waitingUntil);
}

TEST(Governor, CancelledWaitClearsTheShownWaitAndGrantsNothing) {
    auto t = fakeTime();
    Governor g("h", 0, 1, 900, 1, 20, 300, t);
    // Uses up the budget of 1, so the next wait has to sleep and meets the stopped token there.
    g.wait();
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(g.wait(stop.get_token()), CancellationError);
    auto s = g.state();
    EXPECT_FALSE(s.waitingUntil);
    EXPECT_FALSE(s.line);
    // Still 1: a wait that was cancelled must not use up budget.
    EXPECT_EQ(s.callsInWindow, 1);
    EXPECT_THROW(g.backoff(5, "r", stop.get_token()), CancellationError);
    EXPECT_FALSE(g.state().waitingUntil);
}

TEST(Governor, SleepingWaitDoesNotHoldTheGovernor) {
    // Real time: one thread sleeps in a back-off while another reads the state
    // and records answers; then a stop request ends the sleep.
    Governor g("h", 0.01, 1, 900, std::nullopt, 20, 300, std::make_shared<RealTime>());
    std::stop_source stop;
    std::atomic<bool> cancelled = false;
    std::thread sleeper([&] {
        try {
            g.backoff(600, "HTTP 429", stop.get_token());
        } catch (const CancellationError&) {
            cancelled = true;
        }
    });
    while (!g.state().waitingUntil) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop above ends once the back-off has announced its wait, so these calls overlap the 600
    // s sleep. If the governor kept its lock while sleeping, they would hang.
    g.success();
    g.wait();  // another operation runs while the back-off sleeps
    // The wait that has just finished must not wipe the line of the back-off still running.
    EXPECT_TRUE(g.state().line);
    stop.request_stop();
    // Joining first guarantees that the sleeper has cleared its wait and set the flag before both
    // are checked.
    sleeper.join();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(g.state().waitingUntil);
}

TEST(GovernorStateJson, RoundTripsAndLeavesOutAbsentFields) {
    // The values are matched by position, so a change in the order of the fields must be made here
    // and in the next test as well.
    GovernorState s{"h",          3.5,          3.5,          2, std::nullopt,
                    std::nullopt, std::nullopt, std::nullopt, 0, std::nullopt};
    auto j = s.toJson();
    EXPECT_FALSE(j.contains("windowBudget"));
    EXPECT_FALSE(j.contains("line"));
    EXPECT_EQ(GovernorState::fromJson(j), s);
    s.windowBudget = 1500;
    s.lastThrottle = Instant(std::chrono::seconds(978307200 + 100));
    s.line = "x";
    j = s.toJson();
    // Stored instants count seconds from a point 978307200 s after the clock's epoch, so this one
    // is written as 100.
    EXPECT_DOUBLE_EQ(j["lastThrottle"].get<double>(), 100.0);
    EXPECT_EQ(GovernorState::fromJson(j), s);
}

TEST(GovernorStateJson, EqualStatesHashEqually) {
    GovernorState a{"h", 7, 3.5, 2, 1500, std::nullopt, kStart, 429, 1, "line"};
    GovernorState b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<GovernorState>{}(a), std::hash<GovernorState>{}(b));
    b.lastThrottleStatus = 503;
    EXPECT_NE(a, b);
    // Unequal values may share a hash in general; this check shows that the status takes part in
    // it.
    EXPECT_NE(std::hash<GovernorState>{}(a), std::hash<GovernorState>{}(b));
}

TEST(Governor, BudgetReasonNamesTheWindowInWholeMinutes) {
    // The Search Ads web governor's figures: 18 calls per 360 s.
    auto t = fakeTime();
    auto p = std::make_shared<Peeking>();
    p->inner = t;
    Governor g("app.searchads.apple.com", 0, 40, 360, 18, 30, 300, p);
    std::vector<std::string> lines;
    p->peek = [&] { lines.push_back(g.state().line.value_or("-")); };
    for (int i = 0; i < 18; ++i) g.wait();
    EXPECT_TRUE(lines.empty());
    // Leaves 360 - 59.5 = 300.5 s to wait, which is shown as 5 min and not rounded up to 6.
    t->advance(59.5);
    g.wait();
    EXPECT_EQ(lines, std::vector<std::string>{
                         "Apple Ads (18 calls in 6 min, Apple's limit): waiting 5 min, then going slower."});
    // A window that is not a whole number of minutes is cut, not rounded.
    Governor odd("x", 0, 1, 119, 1, 20, 300, p);
    lines.clear();
    // Both governors sleep through the same clock, so the callback has to be pointed at the new
    // one before it waits.
    p->peek = [&] { lines.push_back(odd.state().line.value_or("-")); };
    odd.wait();
    odd.wait();
    // The same 119 s appears twice: as the window it is cut to 1 min, as the wait it is rounded to
    // 2 min.
    EXPECT_EQ(lines, std::vector<std::string>{
                         "x (1 calls in 1 min, Apple's limit): waiting 2 min, then going slower."});
}

TEST(Governor, SpeedUpAfterTwentyGoodAnswersKeepsCountingAtBase) {
    auto t = fakeTime();
    auto g = apiGovernor(t);
    // At the base the streak keeps counting: a later throttle-free run changes nothing.
    for (int i = 0; i < 25; ++i) g.success();
    EXPECT_DOUBLE_EQ(g.interval(), 3.5);
    g.throttled(429);  // 7, streak 0
    g.throttled(429);  // 14
    for (int i = 0; i < 20; ++i) g.success();
    // Exactly 20 successes are needed again: the 25 from before the throttles no longer count. 14
    // becomes 11.9 and then 10.115, shown as 10.1.
    EXPECT_DOUBLE_EQ(g.interval(), 14 * 0.85);
    for (int i = 0; i < 20; ++i) g.success();
    EXPECT_DOUBLE_EQ(g.interval(), 14 * 0.85 * 0.85);
    // The throttle line shows the current pace to one decimal.
    EXPECT_EQ(g.state().line,
              "Apple is slowing us down (apple's search api answered HTTP 429). Going 10.1 s per call.");
}

TEST(Governor, MaxIntervalIsNeverBelowTheInterval) {
    auto t = fakeTime();
    Governor g("x", 5, 2, 900, std::nullopt, 20, 300, t);
    // The maximum given, 2, is below the base of 5 and is raised to it. A throttle then cannot
    // lengthen the interval, but it still returns a back-off and is counted.
    EXPECT_DOUBLE_EQ(g.maxInterval(), 5);
    EXPECT_DOUBLE_EQ(g.throttled(500), 20);
    EXPECT_DOUBLE_EQ(g.interval(), 5);
    // Not slowed beyond the base by more than 1 %: no throttle line.
    EXPECT_FALSE(g.state().line);
    EXPECT_EQ(g.state().throttles, 1);
}
