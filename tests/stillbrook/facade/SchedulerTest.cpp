// The automatic-check scheduler: due apps, their order, holds, and the
// background agent's pass over every due app.
#include <unistd.h>

#include <future>

#include "FacadeTestSupport.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/model/TrackedApp.h"

using namespace facadetest;

namespace {

class Scheduler : public FacadeTest {
protected:
    void SetUp() override { open(false); }

    std::int64_t dueApp(AppKind kind, const std::string& storeId, std::optional<std::string> lastChecked) {
        std::int64_t app = addTrackedApp({"us"}, kind, storeId);
        w().keywords().addKeyword(app, "photo editor", "all", "idea", {}, std::nullopt);
        if (lastChecked) repo().apps.updateApp(app, {.lastChecked = *lastChecked});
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
    repo().apps.updateApp(off, {.autoCheck = AutoCheck::off});
    std::int64_t bare = addTrackedApp({"us"}, AppKind::mine, "8");  // no keyword, no cell
    (void)early;
    (void)session;
    (void)bare;
    std::vector<std::int64_t> ids;
    for (const auto& app : w().checks().dueApps(testNow())) ids.push_back(app.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{fresh, old, edge, rival}));

    repo().apps.updateApp(session, {.autoCheck = AutoCheck::daily});
    repo().apps.updateApp(old, {.autoCheck = AutoCheck::daily});
    auto settings = repo().settings.settings();
    settings.autoCheck = AutoCheck::off;
    repo().settings.saveSettings(settings);
    ids.clear();
    for (const auto& app : w().checks().dueApps(testNow())) ids.push_back(app.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{old, session}));
}

TEST_F(Scheduler, HoldsAfterAStoppedRunAndWhileOneRunsButNeverAfterAFailedOne) {
    std::int64_t app = dueApp(AppKind::mine, "1", std::nullopt);
    EXPECT_EQ(w().checks().autoCheckHold(app, testNow()), std::nullopt);
    finishedCheck(app, "stopped", 30 * 60);
    EXPECT_EQ(w().checks().autoCheckHold(app, testNow()), "Stopped by you less than an hour ago");
    finishedCheck(app, "stopped", 61 * 60);
    EXPECT_EQ(w().checks().autoCheckHold(app, testNow()), std::nullopt);
    // A failed run counts as a run and holds nothing: the next due check
    // starts the app again.
    finishedCheck(app, "failed", 10 * 60);
    EXPECT_EQ(w().checks().autoCheckHold(app, testNow()), std::nullopt);
    // A check of one keyword, stopped or failed, holds nothing: it is no run.
    for (const char* status : {"stopped", "failed"})
        db().run("INSERT INTO jobs(app_id,kind,status,total,created,finished,params) VALUES(?,?,?,1,?,?,?)",
                 {app, "check", status, ago(120), ago(60),
                  std::string(R"({"force":false,"keywordIds":[1],"since":"x","store":"ios"})")});
    EXPECT_EQ(w().checks().autoCheckHold(app, testNow()), std::nullopt);
    db().run("INSERT INTO jobs(app_id,kind,status,created,pid) VALUES(?,?,?,?,?)",
             {app, "firstrun", "running", ago(10), std::int64_t(::getpid())});
    EXPECT_EQ(w().checks().autoCheckHold(app, testNow()), "A check of this app is already running");
    EXPECT_EQ(w().checks().startNextDueCheck(testNow()), std::nullopt);
}

// Every check job counts, a run, a keyword check or an index read: while one
// is active its app waits and no automatic run of any app starts; the newest
// check job of the app, whatever its sort, decides the stopped-by-you hold.
TEST_F(Scheduler, EveryCheckJobCountsForTheRunningAndStoppedHolds) {
    const std::string run = R"({"force":false,"since":"x","store":"ios"})";
    const std::string keywords = R"({"force":false,"keywordIds":[1],"since":"x","store":"ios"})";
    struct Row {
        std::string kind;
        std::string status;
        std::optional<std::string> params;
        double minutesAgo;
    };
    struct Case {
        const char* name;
        std::vector<Row> rows;  // oldest first
        std::optional<std::string> hold;
    } cases[] = {
        {"a running index read",
         {{"check", "running", std::nullopt, 1}},
         "A check of this app is already running"},
        {"a running keyword check",
         {{"check", "running", keywords, 1}},
         "A check of this app is already running"},
        {"a running run", {{"check", "queued", run, 1}}, "A check of this app is already running"},
        {"a running first run",
         {{"firstrun", "running", std::nullopt, 1}},
         "A check of this app is already running"},
        {"a running listing read", {{"fetch", "running", std::nullopt, 1}}, std::nullopt},
        {"a keyword check stopped 30 minutes ago",
         {{"check", "stopped", keywords, 30}},
         "Stopped by you less than an hour ago"},
        {"an index read stopped 30 minutes ago",
         {{"check", "stopped", std::nullopt, 30}},
         "Stopped by you less than an hour ago"},
        {"a run stopped 30 minutes ago, then a keyword check done",
         {{"check", "stopped", run, 30}, {"check", "done", keywords, 20}},
         std::nullopt},
        {"a keyword check stopped 61 minutes ago", {{"check", "stopped", keywords, 61}}, std::nullopt},
        {"a run stopped 30 minutes ago behind a newer listing read",
         {{"check", "stopped", run, 30}, {"fetch", "stopped", std::nullopt, 10}},
         "Stopped by you less than an hour ago"},
    };
    std::int64_t app = dueApp(AppKind::mine, "1", std::nullopt);
    std::int64_t other = dueApp(AppKind::mine, "2", std::nullopt);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().run("DELETE FROM jobs");
        bool active = false;
        for (const auto& row : c.rows) {
            db().run(
                "INSERT INTO jobs(app_id,kind,status,total,created,finished,params,pid) "
                "VALUES(?,?,?,1,?,?,?,?)",
                {app, row.kind, row.status, ago(row.minutesAgo * 60 + 60),
                 row.status == "running" || row.status == "queued" ? SQLValue()
                                                                   : SQLValue(ago(row.minutesAgo * 60)),
                 row.params ? SQLValue(*row.params) : SQLValue(), std::int64_t(::getpid())});
            active = active || ((row.status == "running" || row.status == "queued") &&
                                (row.kind == "check" || row.kind == "firstrun"));
        }
        EXPECT_EQ(w().checks().autoCheckHold(app, testNow()), c.hold);
        // An active check of one app holds every other app's automatic run.
        if (active) {
            EXPECT_EQ(w().checks().startNextDueCheck(testNow()), std::nullopt);
        }
        EXPECT_EQ(w().checks().autoCheckHold(other, testNow()), std::nullopt);
    }
}

// Another process may finish a run of an app while this one is about to
// start it from a due list it read before: the choice is made inside the
// write transaction that creates the run, so the app is not checked again.
TEST_F(Scheduler, AnAppCheckedByAnotherProcessMeanwhileIsNotCheckedAgain) {
    std::int64_t app = dueApp(AppKind::mine, "1", std::nullopt);
    Database otherProcess(dbPath());
    auto starter = std::make_unique<Wrenlow>(dbPath(), client, ai, secrets, ascTransport);
    struct Case {
        const char* name;
        std::function<int(Wrenlow&)> start;  // the runs started
    } cases[] = {
        {"the window's timer",
         [](Wrenlow& core) { return core.checks().startNextDueCheck(testNow()) ? 1 : 0; }},
        {"the background check", [](Wrenlow& core) { return core.checks().runDue(testNow()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().run("DELETE FROM jobs");
        repo().apps.updateApp(app, {.lastChecked = std::nullopt});
        std::future<int> started;
        // The other process holds the write lock while the start reads the
        // due list, and ends a run of the app before it lets go.
        otherProcess.transaction([&] {
            started = std::async(std::launch::async, [&] { return c.start(*starter); });
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            otherProcess.run(
                "INSERT INTO jobs(app_id,kind,status,total,created,finished,params) VALUES(?,?,?,1,?,?,?)",
                {app, "check", "done", ago(30), ago(0),
                 std::string(R"({"force":false,"since":"x","store":"ios"})")});
            otherProcess.run("UPDATE apps SET last_checked=? WHERE id=?", {ago(0), app});
        });
        EXPECT_EQ(started.get(), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM jobs WHERE kind='check'"), 1);
    }
}

// Whatever ended a failed run, its own fault or an interruption (its
// process killed, a backup restored over it), the app's next due check starts.
TEST_F(Scheduler, NoFailedRunHoldsItsApp) {
    const std::string messages[] = {
        "Interrupted (the process that ran it quit). Resume picks up from the next cell.",
        "Interrupted (restored from a backup taken while it ran). Resume picks up from the next cell.",
        "You're offline. Stopped after 0 of 1; Resume picks up from the next cell.",
        "Database error: disk I/O error",
    };
    for (const auto& message : messages) {
        SCOPED_TRACE(message);
        std::int64_t app = dueApp(AppKind::mine, std::to_string(&message - messages + 10), std::nullopt);
        finishedCheck(app, "failed", 5 * 60, message);
        EXPECT_EQ(w().checks().autoCheckHold(app, testNow()), std::nullopt);
    }
    auto started = w().checks().startNextDueCheck(testNow());
    ASSERT_TRUE(started);
    waitJob(*started);
}

TEST_F(Scheduler, ResumesARecentRunInsteadOfStartingAgain) {
    std::int64_t app = dueApp(AppKind::mine, "1", std::nullopt);
    finishedCheck(app, "failed", 2 * 86400);
    std::int64_t old = db().scalar("SELECT MAX(id) FROM jobs").int_().value();
    auto started = w().checks().startNextDueCheck(testNow());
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
    EXPECT_EQ(w().checks().runDue(testNow()), 2);
    EXPECT_TRUE(repo().apps.app(a)->lastChecked);
    EXPECT_TRUE(repo().apps.app(b)->lastChecked);
    EXPECT_FALSE(repo().apps.app(held)->lastChecked);
}

TEST_F(Scheduler, RunDueStopsWaitingWhenARunsFinalWriteFailed) {
    dueApp(AppKind::mine, "1", std::nullopt);
    // The row cannot take a final status: it stays running after the worker ends.
    db().exec(
        "CREATE TRIGGER no_end BEFORE UPDATE OF status ON jobs WHEN NEW.status IN "
        "('done','failed','stopped') "
        "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    EXPECT_EQ(w().checks().runDue(testNow()), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs WHERE status='running'"), 1);
    db().exec("DROP TRIGGER no_end");
}

}  // namespace
