// Job rows and the reaping of jobs whose process is gone, with real child
// processes.
#include "RepoFixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "stillbrook/model/Clock.h"
#include "stillbrook/platform/Process.h"

// Exercises job rows through repo().jobs and uses db() beside it to look at stored columns, to
// forge rows and to install triggers that refuse a write. The fixture adds one app per test, and
// jobs made by createJob carry the test process's own id and start stamp until setOwner() replaces
// them. The reaper test spawns real children, so that a live process id, a freed one and a
// mismatched start stamp can be told apart. The other tests cover how updateJob groups its writes
// into commits, and which rows listing, stopping and resuming pick.
extern char** environ;

namespace repotest {
namespace {

// A child process running `sleep`, ended and collected when the object goes.
class Child {
public:
    Child() {
        // The argument vector of posix_spawnp takes pointers to non-const char, so the words live
        // in local arrays instead of string literals.
        char sleep[] = "sleep";
        char seconds[] = "300";
        char* argv[] = {sleep, seconds, nullptr};
        // posix_spawnp returns an error number and leaves the id unspecified on failure. Setting
        // -1 lets a test's ASSERT_GT(pid, 0) catch it and makes stop() do nothing.
        if (posix_spawnp(&pid_, "sleep", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    }
    ~Child() { stop(); }
    // A copy would signal and collect the same id a second time, when the system may already have
    // given it to another process.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // Ends the child and collects it, so that its process id is free.
    void stop() {
        // Guards a failed spawn and a second call, such as the destructor's after an explicit
        // stop(). It also matters because kill() with 0 or -1 addresses a whole group of processes
        // instead of one.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        // A killed child stays behind as a zombie that still holds its id until its parent waits
        // for it. SIGKILL cannot be ignored, so this wait ends.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

class RepoJobsTest : public RepoTest {
protected:
    void SetUp() override {
        RepoTest::SetUp();
        app_ = addApp();
    }

    CellRunParams params(std::string store = "ios") {
        CellRunParams p;
        p.store = std::move(store);
        p.since = "2026-01-01T00:00:00Z";
        return p;
    }

    // Overwrites the owner that createJob recorded, so a row can claim to belong to another
    // process. A default SQLValue() stores NULL, meaning that part of the owner is unknown.
    void setOwner(int64_t job, SQLValue pid, SQLValue started) {
        db().run("UPDATE jobs SET pid=?, pid_started=? WHERE id=?", {pid, started, job});
    }

    int64_t app_ = 0;
};

TEST_F(RepoJobsTest, CreateJobRecordsTheOwnerProcess) {
    int64_t id = repo().jobs.createJob(app_, "check", 12, std::string("Starting"));
    auto job = repo().jobs.job(id);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->status, "running");
    EXPECT_EQ(job->progress, 0);
    EXPECT_EQ(job->total, 12);
    EXPECT_EQ(job->appId, app_);
    EXPECT_EQ(job->message, "Starting");
    EXPECT_EQ(job->started, job->created);
    EXPECT_FALSE(job->params);
    EXPECT_FALSE(job->finished);
    // Absent parameters are stored as NULL and not as empty text; the empty optional further down
    // must give the same.
    EXPECT_TRUE(db().scalar("SELECT params FROM jobs WHERE id=?", {id}).isNull());
    EXPECT_EQ(db().scalar("SELECT pid FROM jobs WHERE id=?", {id}).int_(), int64_t(::getpid()));
    auto stamp = ProcStart::of(::getpid());
    ASSERT_TRUE(stamp);
    // The id alone does not identify the owner, since ids are reused; the stamp stored beside it
    // is what the reaper compares.
    EXPECT_EQ(db().scalar("SELECT pid_started FROM jobs WHERE id=?", {id}).int_(), *stamp);

    auto p = params();
    int64_t withParams = repo().jobs.createJob(std::nullopt, "check", 1, std::nullopt, &p);
    EXPECT_EQ(repo().jobs.job(withParams)->params, p);
    EXPECT_FALSE(repo().jobs.job(withParams)->appId);

    // The same through an optional value.
    int64_t viaOptional =
        repo().jobs.createJob(app_, "check", 1, std::nullopt, std::optional<CellRunParams>(p));
    EXPECT_EQ(repo().jobs.job(viaOptional)->params, p);
    int64_t withoutParams =
        repo().jobs.createJob(app_, "check", 1, std::nullopt, std::optional<CellRunParams>());
    EXPECT_TRUE(db().scalar("SELECT params FROM jobs WHERE id=?", {withoutParams}).isNull());
}

TEST_F(RepoJobsTest, ProcStartNamesOneProcess) {
    auto own = ProcStart::of(::getpid());
    ASSERT_TRUE(own);
    EXPECT_GT(*own, 0);
    EXPECT_EQ(ProcStart::of(::getpid()), own);  // the same at every reading

    Child child;
    ASSERT_GT(child.pid(), 0);
    EXPECT_TRUE(ProcStart::of(child.pid()));
    // The id is copied first because stop() resets the one in the object to -1.
    pid_t gone = child.pid();
    child.stop();
    EXPECT_FALSE(ProcStart::of(gone));
    // Zero and negative numbers name process groups in calls such as kill(), never a single
    // process, so no start stamp may come back for them.
    EXPECT_FALSE(ProcStart::of(0));
    EXPECT_FALSE(ProcStart::of(-5));
}

TEST_F(RepoJobsTest, UpdateJobStampsFinishOnlyForFinalStatuses) {
    int64_t id = repo().jobs.createJob(app_, "check", 10);
    // The stamp is compared around the empty call to show that the database was not touched at
    // all, not merely that the row looks the same.
    std::int64_t stamp = db().changeStamp();
    repo().jobs.updateJob(id);  // nothing given: no statement runs
    EXPECT_EQ(db().changeStamp(), stamp);
    repo().jobs.updateJob(id, 3, 20, std::string("Working"), std::string("running"));
    auto job = repo().jobs.job(id);
    EXPECT_EQ(job->progress, 3);
    EXPECT_EQ(job->total, 20);
    EXPECT_EQ(job->message, "Working");
    EXPECT_FALSE(job->finished);

    // Final statuses are matched exactly: "Done" with a capital is not "done", so no finish time
    // is set. "stopped" in the next call is one, and sets it.
    repo().jobs.updateJob(id, std::nullopt, std::nullopt, std::nullopt, std::string("Done"));
    EXPECT_FALSE(repo().jobs.job(id)->finished);
    repo().jobs.updateJob(id, std::nullopt, std::nullopt, std::nullopt, std::string("stopped"));
    EXPECT_TRUE(repo().jobs.job(id)->finished);
    EXPECT_EQ(repo().jobs.job(id)->status, "stopped");

    JobDetail detail;
    detail.done = 4;
    detail.warnings = {"Hint budget used up"};
    repo().jobs.setJobDetail(id, detail);
    EXPECT_EQ(repo().jobs.job(id)->detail, detail);
}

// A write that fails leaves the others done: the progress and the total land
// even when the status or its message cannot, which stay one write (a final
// status beside an earlier sentence would not be its own), and the first
// failure still reaches the caller.
TEST_F(RepoJobsTest, UpdateJobTriesEveryWriteAndThrowsTheFirstFailure) {
    // The column whose update is refused, then the values expected in the row afterwards. Refusing
    // message or status loses both and keeps 4 of 12; refusing progress leaves it at 0 while the
    // total, message and status still land.
    struct Case {
        const char* column;
        int progress, total;
        std::optional<std::string> message, status;
    } cases[] = {
        {"message", 4, 12, std::nullopt, "running"},
        {"progress", 0, 12, "Working", "done"},
        {"status", 4, 12, std::nullopt, "running"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        int64_t id = repo().jobs.createJob(app_, "check", 10);
        // The trigger fires for an UPDATE that names this column in its SET list, and ABORT undoes
        // that statement only. Writes that do not name the column pass, which is what separates
        // the three cases.
        db().exec(std::string("CREATE TRIGGER refuse BEFORE UPDATE OF ") + c.column +
                  " ON jobs BEGIN SELECT RAISE(ABORT,'no'); END");
        EXPECT_THROW(repo().jobs.updateJob(id, 4, 12, std::string("Working"), std::string("done")), DBError);
        // Dropped before the next round, which creates a trigger of the same name.
        db().exec("DROP TRIGGER refuse");
        auto job = repo().jobs.job(id);
        EXPECT_EQ(job->progress, c.progress);
        EXPECT_EQ(job->total, c.total);
        EXPECT_EQ(job->message, c.message);
        EXPECT_EQ(job->status, *c.status);
        // The finish time must share the fate of the status: present when "done" landed, absent
        // when the row stayed "running".
        EXPECT_EQ(job->finished.has_value(), *c.status == "done");
    }
}

// A cell's progress, total and line land in one commit, so the file is synced
// once for them. The write-ahead log shows it: the job's page is written once,
// where a commit a field writes it once a field.
TEST_F(RepoJobsTest, UpdateJobWritesItsFieldsInOneCommit) {
    const int64_t id = repo().jobs.createJob(app_, "check", 10);
    const std::int64_t pageSize = db().scalar("PRAGMA page_size").int_().value();
    const std::filesystem::path wal = dbPath() + "-wal";
    // Counts the page images one write appends to the log. TRUNCATE first empties the log to zero
    // bytes, so the size afterwards comes from this write alone. With a 4096-byte page, one frame
    // makes 32 + 24 + 4096 = 4152 bytes, and (4152 - 32) / 4120 = 1.
    auto framesAfter = [&](auto&& write) {
        db().exec("PRAGMA wal_checkpoint(TRUNCATE)");
        EXPECT_EQ(std::filesystem::file_size(wal), 0u);
        write();
        const auto size = static_cast<std::int64_t>(std::filesystem::file_size(wal));
        return (size - 32) / (24 + pageSize);  // the log's header, then one header and page a frame
    };
    EXPECT_EQ(framesAfter([&] { repo().jobs.updateJob(id, 4, 12, std::string("photo editor \u00b7 US")); }),
              1);
    auto job = repo().jobs.job(id);
    EXPECT_EQ(job->progress, 4);
    EXPECT_EQ(job->total, 12);
    EXPECT_EQ(job->message, "photo editor \u00b7 US");
    // The measure itself: the same fields written one by one take a frame each.
    EXPECT_EQ(framesAfter([&] {
                  repo().jobs.updateJob(id, 5);
                  repo().jobs.updateJob(id, std::nullopt, 13);
                  repo().jobs.updateJob(id, std::nullopt, std::nullopt, std::string("next"));
              }),
              3);
}

// Inside a caller's transaction the writes are savepoints of it: a refused
// field is undone with the status it goes with, and the rest waits for the
// caller's commit.
TEST_F(RepoJobsTest, UpdateJobInsideATransactionKeepsTheCallersCommit) {
    const int64_t id = repo().jobs.createJob(app_, "check", 10);
    db().exec("CREATE TRIGGER refuse BEFORE UPDATE OF message ON jobs BEGIN SELECT RAISE(ABORT,'no'); END");
    // EXPECT_THROW catches the error inside the lambda, so the transaction goes on and commits.
    // Progress 7 and the later total of 20 are kept, while the refused message takes the "done"
    // status back with it.
    db().transaction([&] {
        EXPECT_THROW(repo().jobs.updateJob(id, 7, std::nullopt, std::string("Working"), std::string("done")),
                     DBError);
        db().run("UPDATE jobs SET total=? WHERE id=?", {20, id});
    });
    db().exec("DROP TRIGGER refuse");
    auto job = repo().jobs.job(id);
    EXPECT_EQ(job->progress, 7);
    EXPECT_EQ(job->total, 20);
    EXPECT_FALSE(job->message.has_value());
    EXPECT_EQ(job->status, "running");
}

TEST_F(RepoJobsTest, JobsListNewestFirstAndFilters) {
    int64_t other = addApp("Other");
    int64_t a = repo().jobs.createJob(app_, "check", 1);
    int64_t b = repo().jobs.createJob(other, "check", 1);
    int64_t c = repo().jobs.createJob(app_, "funnel", 1);
    repo().jobs.updateJob(a, std::nullopt, std::nullopt, std::nullopt, std::string("done"));

    auto ids = [](const std::vector<Job>& jobs) {
        std::vector<int64_t> out;
        for (const auto& j : jobs) out.push_back(j.id);
        return out;
    };
    // The arguments are the app, whether to list active jobs only, and the limit. Job a is "done",
    // so it drops out of the active lists; a limit of 0 means no rows, not all of them.
    EXPECT_EQ(ids(repo().jobs.jobs(std::nullopt, false, 10)), (std::vector<int64_t>{c, b, a}));
    EXPECT_EQ(ids(repo().jobs.jobs(std::nullopt, true, 10)), (std::vector<int64_t>{c, b}));
    EXPECT_EQ(ids(repo().jobs.jobs(app_, false, 10)), (std::vector<int64_t>{c, a}));
    EXPECT_EQ(ids(repo().jobs.jobs(app_, true, 1)), (std::vector<int64_t>{c}));
    EXPECT_TRUE(repo().jobs.jobs(std::nullopt, false, 0).empty());
}

TEST_F(RepoJobsTest, RequestStopFlagsOnlyActiveJobs) {
    int64_t other = addApp("Other");
    int64_t a = repo().jobs.createJob(app_, "check", 1);
    repo().jobs.createJob(other, "check", 1);
    int64_t c = repo().jobs.createJob(app_, "funnel", 1);
    int64_t ended = repo().jobs.createJob(app_, "check", 1);
    repo().jobs.updateJob(ended, std::nullopt, std::nullopt, std::nullopt, std::string("done"));

    // Only a matches: c is a funnel, the second job belongs to another app and the last has ended.
    EXPECT_EQ(repo().jobs.requestStop(app_, std::string("check")), 1);
    EXPECT_TRUE(repo().jobs.stopRequested(a));
    EXPECT_FALSE(repo().jobs.stopRequested(c));
    EXPECT_EQ(repo().jobs.requestStop(), 3);
    // The count covers active jobs that match, not newly flagged ones, so asking again still gives
    // 3.
    EXPECT_EQ(repo().jobs.requestStop(), 3);
    EXPECT_FALSE(repo().jobs.stopRequested(ended));
    EXPECT_FALSE(repo().jobs.stopRequested(9999));
    // The flag is read as zero or non-zero, so 2 counts as a request, and it is read whatever the
    // job's status. An unknown id, as 9999 above, reads as no request.
    db().run("UPDATE jobs SET stop_requested=2 WHERE id=?", {ended});
    EXPECT_TRUE(repo().jobs.stopRequested(ended));
}

TEST_F(RepoJobsTest, ResumableJobTakesOnlyTheNewestCheckRunWithParameters) {
    // Pins the present so that the age limits can be worked out exactly. The clock is shared
    // beyond this test, which is why the last line releases it.
    Clock::fixedNow = Clock::parseISO("2026-06-20T12:00:00Z");
    auto p = params("ios");
    int64_t old = repo().jobs.createJob(app_, "check", 10, std::nullopt, &p);
    repo().jobs.updateJob(old, 4, std::nullopt, std::nullopt, std::string("stopped"));
    db().run("UPDATE jobs SET created='2026-06-05T11:59:59Z' WHERE id=?", {old});  // 15 days ago
    // Fourteen days back from the pinned time is June 6 at 12:00, after this job's creation;
    // sixteen days back is June 4, before it. So the first call finds nothing and the second finds
    // the job.
    EXPECT_FALSE(repo().jobs.resumableJob(app_, std::nullopt, 14));
    EXPECT_EQ(repo().jobs.resumableJob(app_, std::nullopt, 16)->id, old);

    int64_t recent = repo().jobs.createJob(app_, "check", 10, std::nullopt, &p);
    repo().jobs.updateJob(recent, 4, std::nullopt, std::nullopt, std::string("failed"));
    EXPECT_EQ(repo().jobs.resumableJob(app_, std::string("ios"), 14)->id, recent);
    EXPECT_FALSE(repo().jobs.resumableJob(app_, std::string("play"), 14));

    // A check of one keyword finished since is no run: the run before it
    // still resumes.
    auto oneKeyword = p;
    // A list of keyword ids is what marks a check as partial, so the search passes over it
    // although it is the newest row.
    oneKeyword.keywordIds = std::vector<int64_t>{7};
    int64_t keywordCheck = repo().jobs.createJob(app_, "check", 1, std::nullopt, &oneKeyword);
    repo().jobs.updateJob(keywordCheck, 0, std::nullopt, std::nullopt, std::string("stopped"));
    EXPECT_EQ(repo().jobs.resumableJob(app_, std::string("ios"), 14)->id, recent);
    // With its parameters unreadable the row can no longer be recognised as a keyword check. It
    // then stands as the newest run, cannot be resumed, and hides the one before it.
    db().run("UPDATE jobs SET params='{broken' WHERE id=?", {keywordCheck});  // unreadable: counts as a run
    EXPECT_FALSE(repo().jobs.resumableJob(app_, std::string("ios"), 14));

    // The newest run with parameters decides, even when an older one could resume.
    int64_t finished = repo().jobs.createJob(app_, "check", 10, std::nullopt, &p);
    repo().jobs.updateJob(finished, 10, std::nullopt, std::nullopt, std::string("done"));
    EXPECT_FALSE(repo().jobs.resumableJob(app_, std::nullopt, 14));
    Clock::fixedNow.reset();
}

TEST_F(RepoJobsTest, ReaperFailsJobsOfVanishedProcessesAndKeepsLiveOnes) {
    Child alive;
    Child gone;
    ASSERT_GT(alive.pid(), 0);
    ASSERT_GT(gone.pid(), 0);
    // Both stamps are read while the children live, since none can be had once a child is
    // collected.
    auto aliveStart = platform::processStartStamp(alive.pid());
    auto goneStart = platform::processStartStamp(gone.pid());
    ASSERT_TRUE(aliveStart);
    ASSERT_TRUE(goneStart);
    gone.stop();

    auto p = params();
    int64_t keptAlive = repo().jobs.createJob(app_, "check", 5);
    setOwner(keptAlive, alive.pid(), *aliveStart);
    int64_t keptNoStart = repo().jobs.createJob(app_, "check", 5);
    // Without a stored stamp there is nothing to compare, so a live process with that id is enough
    // to keep the job.
    setOwner(keptNoStart, alive.pid(), SQLValue());
    int64_t keptNoPid = repo().jobs.createJob(app_, "check", 5);
    // A job with no recorded process cannot be shown to be orphaned, so it is kept.
    setOwner(keptNoPid, SQLValue(), SQLValue());
    int64_t keptOwn = repo().jobs.createJob(app_, "check", 5);
    // This process's id with another start stamp: an earlier process that had
    // the same id (as every first process of a container has) and was killed.
    int64_t reapedOwnId = repo().jobs.createJob(app_, "check", 5, std::nullopt, &p);
    auto ownStart = platform::processStartStamp(::getpid());
    ASSERT_TRUE(ownStart);
    setOwner(reapedOwnId, int64_t(::getpid()), *ownStart - 1);
    int64_t reapedGone = repo().jobs.createJob(app_, "check", 5);
    setOwner(reapedGone, gone.pid(), *goneStart);
    // Queued jobs are reaped as well as running ones.
    db().run("UPDATE jobs SET status='queued' WHERE id=?", {reapedGone});
    int64_t reapedWithParams = repo().jobs.createJob(app_, "check", 5, std::nullopt, &p);
    repo().jobs.updateJob(reapedWithParams, 2);
    // No stamp is needed here: an id that names no process settles it.
    setOwner(reapedWithParams, gone.pid(), SQLValue());
    int64_t reapedReused = repo().jobs.createJob(app_, "check", 5);
    setOwner(reapedReused, alive.pid(), *aliveStart + 1);  // the id now names another process
    int64_t endedGone = repo().jobs.createJob(app_, "check", 5);
    repo().jobs.updateJob(endedGone, std::nullopt, std::nullopt, std::string("All done"),
                          std::string("done"));
    // The owner is gone here too, but the job had ended, so its status and message must survive.
    setOwner(endedGone, gone.pid(), *goneStart);

    repo().jobs.reapOrphanJobs();

    for (int64_t id : {keptAlive, keptNoStart, keptNoPid, keptOwn}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(repo().jobs.job(id)->status, "running");
        EXPECT_FALSE(repo().jobs.job(id)->message);
    }
    // This job has no parameters, so its message ends without the sentence about resuming. The
    // next one has them and gets it, and keeps its progress of 2 as the place to go on from.
    auto short_ = repo().jobs.job(reapedGone);
    EXPECT_EQ(short_->status, "failed");
    EXPECT_EQ(short_->message, "Interrupted (the process that ran it quit)");
    EXPECT_TRUE(short_->finished);
    auto resumable = repo().jobs.job(reapedWithParams);
    EXPECT_EQ(resumable->status, "failed");
    EXPECT_EQ(resumable->message,
              "Interrupted (the process that ran it quit). Resume picks up from the next cell.");
    EXPECT_EQ(resumable->progress, 2);
    EXPECT_TRUE(resumable->isResumable());
    EXPECT_EQ(repo().jobs.job(reapedReused)->status, "failed");
    EXPECT_EQ(repo().jobs.job(reapedOwnId)->status, "failed");
    EXPECT_TRUE(repo().jobs.job(reapedOwnId)->isResumable());
    EXPECT_EQ(repo().jobs.job(endedGone)->status, "done");
    EXPECT_EQ(repo().jobs.job(endedGone)->message, "All done");

    // Reaping again changes nothing more; the live child's job stays.
    repo().jobs.reapOrphanJobs();
    EXPECT_EQ(repo().jobs.job(keptAlive)->status, "running");
}

TEST_F(RepoJobsTest, ReaperWalksNewestFirstAndStopsAtAFailingStatement) {
    int64_t older = repo().jobs.createJob(app_, "check", 1);
    int64_t newer = repo().jobs.createJob(app_, "check", 1);
    // 2^40 does not fit a 32-bit process id, and its low 32 bits are all zero. It has to be judged
    // at full width, since cutting it down would turn it into 0.
    for (int64_t id : {older, newer}) setOwner(id, int64_t(1) << 40, SQLValue());  // no such process
    // Refuses the reaper's message for the older job alone. Because the newer one is visited
    // first, it is already failed when the error is thrown; in the opposite order it would still
    // be running.
    db().exec("CREATE TRIGGER keep_older BEFORE UPDATE OF message ON jobs WHEN NEW.id=" +
              std::to_string(older) + " BEGIN SELECT RAISE(ABORT,'no'); END");
    EXPECT_THROW(repo().jobs.reapOrphanJobs(), DBError);
    EXPECT_EQ(repo().jobs.job(newer)->status, "failed");  // reaped before the failure: stays reaped
    EXPECT_EQ(repo().jobs.job(older)->status, "running");
}

TEST_F(RepoJobsTest, ReaperTreatsImpossibleProcessIdsAsGone) {
    int64_t zero = repo().jobs.createJob(app_, "check", 1);
    // Zero needs care because kill(0, 0) addresses the caller's own process group and succeeds,
    // which would make the owner look alive.
    setOwner(zero, 0, SQLValue());
    int64_t huge = repo().jobs.createJob(app_, "check", 1);
    setOwner(huge, int64_t(1) << 40, SQLValue());
    repo().jobs.reapOrphanJobs();
    EXPECT_EQ(repo().jobs.job(zero)->status, "failed");
    EXPECT_EQ(repo().jobs.job(huge)->status, "failed");
}

}  // namespace
}  // namespace repotest
