// The automatic-check scheduler: due apps, their order, holds, and the
// background agent's pass over every due app.
#include <unistd.h>

#include "FacadeTestSupport.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/model/TrackedApp.h"

using namespace facadetest;

namespace {

class Scheduler : public FacadeTest {
protected:
    void SetUp() override { open(false); }

    std::int64_t dueApp(AppKind kind, const std::string& storeId, std::optional<std::string> lastChecked) {
        std::int64_t app = addTrackedApp({"us"}, kind, storeId);
        w().addKeyword(app, "photo editor", "all", "idea", {}, std::nullopt);
        if (lastChecked) repo().updateApp(app, {{"last_checked", SQLValue(*lastChecked)}});
        return app;
    }

    std::string ago(double seconds) {
        return Clock::isoText(testNow() - std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::duration<double>(seconds)));
    }

    void finishedCheck(std::int64_t app, const std::string& status, double secondsAgo,
                       std::optional<std::string> message = std::nullopt) {
        db().run(
            "INSERT INTO jobs(app_id,kind,status,total,created,finished,params,message) "
            "VALUES(?,?,?,1,?,?,?,?)",
            {app, "check", status, ago(secondsAgo + 60), ago(secondsAgo),
             std::string(R"({"force":false,"since":"x","store":"ios"})"), message});
    }
};

TEST_F(Scheduler, DueFollowsFrequencyAndOrder) {
    std::int64_t old = dueApp(AppKind::mine, "1", ago(30 * 86400));
    std::int64_t fresh = dueApp(AppKind::mine, "2", std::nullopt);
    std::int64_t rival = dueApp(AppKind::competitor, "3", std::nullopt);
    std::int64_t edge = dueApp(AppKind::mine, "4", ago(601200));
    std::int64_t early = dueApp(AppKind::mine, "5", ago(601200 - 3600));
    std::int64_t session = dueApp(AppKind::brainstorm, "6", std::nullopt);
    std::int64_t off = dueApp(AppKind::mine, "7", std::nullopt);
    repo().updateApp(off, {{"auto_check", SQLValue(std::string("off"))}});
    std::int64_t bare = addTrackedApp({"us"}, AppKind::mine, "8");  // no keyword, no cell
    (void)early;
    (void)session;
    (void)bare;
    std::vector<std::int64_t> ids;
    for (const auto& app : w().dueApps(testNow())) ids.push_back(app.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{fresh, old, edge, rival}));

    repo().updateApp(session, {{"auto_check", SQLValue(std::string("daily"))}});
    repo().updateApp(old, {{"auto_check", SQLValue(std::string("daily"))}});
    auto settings = repo().settings();
    settings.autoCheck = AutoCheck::off;
    repo().saveSettings(settings);
    ids.clear();
    for (const auto& app : w().dueApps(testNow())) ids.push_back(app.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{old, session}));
}

TEST_F(Scheduler, HoldsAfterAStoppedOrFailedRunAndWhileOneRuns) {
    std::int64_t app = dueApp(AppKind::mine, "1", std::nullopt);
    EXPECT_EQ(w().autoCheckHold(app, testNow()), std::nullopt);
    finishedCheck(app, "stopped", 30 * 60);
    EXPECT_EQ(w().autoCheckHold(app, testNow()), "Stopped by you less than an hour ago");
    finishedCheck(app, "stopped", 61 * 60);
    EXPECT_EQ(w().autoCheckHold(app, testNow()), std::nullopt);
    finishedCheck(app, "failed", 10 * 60);
    EXPECT_EQ(w().autoCheckHold(app, testNow()), "The last check of this app failed less than an hour ago");
    EXPECT_EQ(w().startNextDueCheck(testNow()), std::nullopt);
    finishedCheck(app, "failed", 2 * 3600);
    EXPECT_EQ(w().autoCheckHold(app, testNow()), std::nullopt);
    // A check of one keyword, stopped or failed, holds nothing: it is no run.
    for (const char* status : {"stopped", "failed"})
        db().run("INSERT INTO jobs(app_id,kind,status,total,created,finished,params) VALUES(?,?,?,1,?,?,?)",
                 {app, "check", status, ago(120), ago(60),
                  std::string(R"({"force":false,"keywordIds":[1],"since":"x","store":"ios"})")});
    EXPECT_EQ(w().autoCheckHold(app, testNow()), std::nullopt);
    db().run("INSERT INTO jobs(app_id,kind,status,created,pid) VALUES(?,?,?,?,?)",
             {app, "firstrun", "running", ago(10), std::int64_t(::getpid())});
    EXPECT_EQ(w().autoCheckHold(app, testNow()), "A check of this app is already running");
    EXPECT_EQ(w().startNextDueCheck(testNow()), std::nullopt);
}

// A run that was only interrupted (its process killed, or a backup restored
// over it) is resumed at the next due check; a run that failed by itself waits.
TEST_F(Scheduler, InterruptedRunsAreNotHeldLikeFailedOnes) {
    struct Case {
        std::string message;
        bool held;
    } cases[] = {
        {"Interrupted (the process that ran it quit). Resume picks up from the next cell.", false},
        {"Interrupted (the process that ran it quit)", false},
        {"Interrupted (restored from a backup taken while it ran). Resume picks up from the next cell.",
         false},
        {"You're offline. Stopped after 0 of 1; Resume picks up from the next cell.", true},
        {"Database error: disk I/O error", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::int64_t app = dueApp(AppKind::mine, std::to_string(&c - cases + 10), std::nullopt);
        finishedCheck(app, "failed", 5 * 60, c.message);
        auto hold = w().autoCheckHold(app, testNow());
        if (c.held)
            EXPECT_EQ(hold, "The last check of this app failed less than an hour ago");
        else
            EXPECT_EQ(hold, std::nullopt);
    }
}

TEST_F(Scheduler, ResumesARecentRunInsteadOfStartingAgain) {
    std::int64_t app = dueApp(AppKind::mine, "1", std::nullopt);
    finishedCheck(app, "failed", 2 * 86400);
    std::int64_t old = db().scalar("SELECT MAX(id) FROM jobs").int_().value();
    auto started = w().startNextDueCheck(testNow());
    ASSERT_TRUE(started);
    Job job = waitJob(*started);
    EXPECT_EQ(job.params->resumeOf, old);
    EXPECT_EQ(job.status, "done");
}

TEST_F(Scheduler, RunDueRunsEachDueAppOnceAndSkipsHeldOnes) {
    std::int64_t a = dueApp(AppKind::mine, "1", std::nullopt);
    std::int64_t b = dueApp(AppKind::mine, "2", std::nullopt);
    std::int64_t held = dueApp(AppKind::competitor, "3", std::nullopt);
    finishedCheck(held, "stopped", 60);
    EXPECT_EQ(w().runDue(testNow()), 2);
    EXPECT_TRUE(repo().app(a)->lastChecked);
    EXPECT_TRUE(repo().app(b)->lastChecked);
    EXPECT_FALSE(repo().app(held)->lastChecked);
}

TEST_F(Scheduler, RunDueStopsWaitingWhenARunsFinalWriteFailed) {
    dueApp(AppKind::mine, "1", std::nullopt);
    // The row cannot take a final status: it stays running after the worker ends.
    db().exec(
        "CREATE TRIGGER no_end BEFORE UPDATE OF status ON jobs WHEN NEW.status IN "
        "('done','failed','stopped') "
        "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    EXPECT_EQ(w().runDue(testNow()), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs WHERE status='running'"), 1);
    db().exec("DROP TRIGGER no_end");
}

}  // namespace
