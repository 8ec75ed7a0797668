// Real second processes over the same database file: jobs seen and stopped
// across processes, and a process killed in the middle of a check run.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <sstream>

#include "FacadeStorage.h"
#include "FacadeTestSupport.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"

extern char** environ;

using namespace facadetest;

namespace {

// A facade_child process with its standard output on a pipe.
class Child {
public:
    explicit Child(std::vector<std::string> args) : Child(FACADE_CHILD, std::move(args)) {}
    // Another program, for example one that starts facade_child in a box.
    Child(const std::string& program, std::vector<std::string> args) {
        args.insert(args.begin(), program);
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("spawn");
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
    }

    // The first line the child prints (its job id).
    std::int64_t jobId() {
        std::string line;
        char c;
        while (::read(out_, &c, 1) == 1 && c != '\n') line += c;
        return line.empty() ? -1 : std::stoll(line);
    }
    void kill() { ::kill(pid_, SIGKILL); }
    pid_t pid() const { return pid_; }
    // The next line the child prints, without its line end.
    std::string line() {
        std::string text;
        char c;
        while (::read(out_, &c, 1) == 1 && c != '\n') text += c;
        return text;
    }
    // The state letter of /proc/<pid>/stat ('Z' once it has ended and waits
    // to be collected), '?' when unreadable.
    char state() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        auto close = text.rfind(')');
        return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
    }
    // The exit status (bounded wait: 20 s), -1 when it did not end.
    int wait() {
        for (int i = 0; i < 2000; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

class Processes : public FacadeTest {
protected:
    void SetUp() override { open(true); }

    // An app in us with `cells` keywords, whose searches answer slowly enough
    // for a run to be killed in the middle.
    std::int64_t slowApp(int cells, const std::string& storeId) {
        stores.override_("/us/iphone/search?term=", [](const std::string&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            return HTTPResponse{200, {{"content-type", "text/html"}}, fixture("appstore-search.html")};
        });
        std::int64_t app = addTrackedApp({"us"}, AppKind::mine, storeId);
        for (int i = 1; i <= cells; ++i)
            w().keywords().addKeyword(app, "phrase " + storeId + " " + std::to_string(i), "all", "idea", {},
                                      std::nullopt);
        return app;
    }

    int readings(std::int64_t app) {
        return count("SELECT COUNT(*) FROM checks c JOIN keywords k ON k.id=c.keyword_id WHERE k.app_id=?",
                     {app});
    }

    bool waitUntil(const std::function<bool()>& test) {
        for (int i = 0; i < 2000; ++i) {
            if (test()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(Processes, EachSeesTheOthersJobsAndAStopFromOneEndsTheOthers) {
    std::int64_t app = addTrackedApp();
    Child child({"hold", dbPath(), std::to_string(app)});
    std::int64_t theirs = child.jobId();
    ASSERT_GT(theirs, 0);
    std::int64_t ours = w().background().startJob(
        app, "probe", 1, std::nullopt, std::nullopt,
        [this](std::int64_t id, std::stop_token stop) -> std::optional<std::string> {
            while (!repo().jobs.stopRequested(id) && !stop.stop_requested())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return std::nullopt;
        });
    auto seen = w().background().waitForJobs(app, 1);
    std::set<std::int64_t> ids;
    for (const auto& job : seen) ids.insert(job.id);
    EXPECT_EQ(ids, (std::set<std::int64_t>{theirs, ours}));
    EXPECT_TRUE(w().background().runsJob(ours));
    EXPECT_FALSE(w().background().runsJob(theirs));

    EXPECT_EQ(w().background().stopJobs(app, std::string("probe")), 2);
    EXPECT_EQ(child.wait(), 0);
    Job other = *repo().jobs.job(theirs);
    EXPECT_EQ(other.status, "stopped");
    EXPECT_EQ(other.message, "Held until asked");
    EXPECT_EQ(waitJob(ours).message, "Stopped");
}

TEST_F(Processes, AKilledRunKeepsItsReadingsAndIsReapedAndResumed) {
    const int cells = 6;
    int store = 100;
    for (int killAt : {0, 1, 3, 5}) {
        SCOPED_TRACE(killAt);
        std::int64_t app = slowApp(cells, std::to_string(++store));
        auto readings = [&] { return this->readings(app); };
        std::int64_t job;
        {
            Child child({"check", dbPath(), server.base(), std::to_string(app)});
            job = child.jobId();
            ASSERT_GT(job, 0);
            ASSERT_TRUE(waitUntil([&] { return readings() >= killAt; }));
            child.kill();
            child.wait();
        }
        int kept = readings();
        ASSERT_GE(kept, killAt);
        ASSERT_LT(kept, cells);

        // The next process to open the database reaps the run.
        Wrenlow next(dbPath(), client, ai, secrets, std::make_shared<MockTransport>([](const HTTPRequest&) {
                         return HTTPResponse{500, {}, ""};
                     }));
        Job reaped = *rowsOf(next).jobs.job(job);
        EXPECT_EQ(reaped.status, "failed");
        EXPECT_EQ(reaped.message,
                  "Interrupted (the process that ran it quit). Resume picks up from the next cell.");
        EXPECT_EQ(dbOf(next).scalar("PRAGMA integrity_check").string(), "ok");
        EXPECT_EQ(readings(), kept);

        std::int64_t resumed = next.checks().resumeCheck(job);
        ASSERT_TRUE(waitUntil([&] { return !next.background().runsJob(resumed); }));
        Job done = *rowsOf(next).jobs.job(resumed);
        EXPECT_EQ(done.status, "done");
        EXPECT_EQ(done.message, "Checked " + std::to_string(cells) + " of " + std::to_string(cells));
        EXPECT_EQ(done.detail->skipped, kept);
        EXPECT_EQ(readings(), cells);
    }
}

// Another process removes the app whose run this one goes through, then adds
// an app and keywords of its own. The new app and keywords get ids of their
// own, the run stops at its next cell and stores nothing more, and the new
// app's jobs, runs and board know nothing of the removed app's run.
TEST_F(Processes, ARemovedAppsRunStopsAndNeverReachesTheAppAddedAfterIt) {
    std::int64_t app = addTrackedApp({"us"}, AppKind::mine, "1000000001");
    for (const char* label : {"alpha", "bravo", "charlie", "delta"})
        w().keywords().addKeyword(app, label, "all", "idea", {}, std::nullopt);
    std::int64_t oldKeywordMax = count("SELECT MAX(id) FROM keywords");
    std::promise<void> removedPromise;
    auto removed = removedPromise.get_future().share();
    std::atomic<bool> once{false};
    std::int64_t other = 0;
    std::vector<std::int64_t> otherKeywords;
    // While the other process searches its second cell, this one removes the
    // app and adds another with two keywords.
    stores.override_("/us/iphone/search?term=bravo", [&](const std::string&) {
        if (!once.exchange(true)) {
            repo().apps.deleteApp(app);
            other = addTrackedApp({"us"}, AppKind::mine, "1000000002");
            otherKeywords.push_back(
                w().keywords().addKeyword(other, "selfie", "all", "idea", {}, std::nullopt));
            otherKeywords.push_back(
                w().keywords().addKeyword(other, "camera", "all", "idea", {}, std::nullopt));
            removedPromise.set_value();
        }
        return HTTPResponse{200, {{"content-type", "text/html"}}, fixture("appstore-search.html")};
    });
    Child child({"check", dbPath(), server.base(), std::to_string(app)});
    std::int64_t job = child.jobId();
    ASSERT_GT(job, 0);
    ASSERT_EQ(removed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(child.wait(), 0);

    EXPECT_GT(other, app);
    for (auto id : otherKeywords) EXPECT_GT(id, oldKeywordMax);
    Job ended = *repo().jobs.job(job);
    EXPECT_EQ(ended.status, "stopped");
    EXPECT_EQ(ended.message, "Stopped: the app was removed.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks"), 0);  // the app's own readings went with it
    EXPECT_TRUE(repo().jobs.jobs(other, false, 10).empty());

    std::int64_t run = w().checks().runCheck(other, std::nullopt, std::nullopt, false);
    EXPECT_NE(run, job);
    Job done = waitJob(run);
    EXPECT_EQ(done.message, "Checked 2 of 2");
    auto board = repo().readings.latestChecks(other, "ios");
    EXPECT_EQ(board.size(), 2u);
    for (const auto& [keyword, cells] : board) EXPECT_EQ(cells.at("us").rank, 2) << keyword;
}

// An app removed by another process ends its listing read as it ends check
// runs: after the request under way, never after the remaining markets.
TEST_F(Processes, RemovingAnAppStopsItsListingReadInAnotherProcessWithinARequest) {
    std::int64_t app = addTrackedApp({"us", "de", "fr", "gb", "jp", "it", "es", "br", "ca", "au"});
    // Every store request takes a while, so that the read lasts.
    stores.override_("/", [](const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return HTTPResponse{200, {{"content-type", "text/html"}}, fixture("appstore-search.html")};
    });
    Child child({"fetch", dbPath(), server.base(), std::to_string(app)});
    std::int64_t job = child.jobId();
    ASSERT_GT(job, 0);
    ASSERT_TRUE(waitUntil([&] { return stores.count("/") >= 3; }));
    repo().apps.deleteApp(app);
    const int atRemoval = stores.count("/");
    EXPECT_EQ(child.wait(), 0);
    EXPECT_LE(stores.count("/") - atRemoval, 1);
    Job ended = *repo().jobs.job(job);
    EXPECT_EQ(ended.status, "stopped");
    EXPECT_EQ(ended.message, "Stopped: the app was removed.");
}

// Two background checks at once share the due apps: each follows, counts and
// reports only the runs it started itself, never a run of the other that one
// of its starts found going.
TEST_F(Processes, TwoCheckDuesAtOnceEachCountOnlyTheRunsTheyStarted) {
    const int apps = 4;
    for (int i = 0; i < apps; ++i) slowApp(2, std::to_string(500 + i));
    Child first({"due", dbPath(), server.base()});
    Child second({"due", dbPath(), server.base()});
    std::map<pid_t, std::string> said{{first.pid(), first.line()}, {second.pid(), second.line()}};
    const pid_t firstPid = first.pid(), secondPid = second.pid();
    EXPECT_EQ(first.wait(), 0);
    EXPECT_EQ(second.wait(), 0);

    std::set<std::int64_t> listed;
    int counted = 0;
    for (const auto& [pid, line] : said) {
        SCOPED_TRACE(line);
        std::istringstream words(line);
        int count = -1;
        words >> count;
        std::vector<std::int64_t> ids;
        for (std::int64_t id; words >> id;) ids.push_back(id);
        EXPECT_EQ(count, int(ids.size()));
        counted += count;
        for (auto id : ids) {
            EXPECT_EQ(db().scalar("SELECT pid FROM jobs WHERE id=?", {id}).int_(), std::int64_t(pid)) << id;
            EXPECT_TRUE(listed.insert(id).second) << id;
        }
    }
    EXPECT_TRUE(said.count(firstPid) && said.count(secondPid));
    std::set<std::int64_t> runs;
    for (const auto& row : db().query("SELECT id FROM jobs WHERE kind='check'")) runs.insert(*row.int_("id"));
    EXPECT_EQ(listed, runs);
    EXPECT_EQ(counted, apps);
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs WHERE kind='check' AND status='done'"), apps);
}

// A killed process that its parent has not collected yet (a zombie) still
// answers signal 0 with its old start time; its run is still reaped, and a
// new run of the app starts instead of being refused or joining the dead one.
TEST_F(Processes, ARunOfAKilledProcessNotYetCollectedIsReapedAndANewRunStarts) {
    const int cells = 6;
    std::int64_t app = slowApp(cells, "400");
    Child child({"check", dbPath(), server.base(), std::to_string(app)});
    std::int64_t job = child.jobId();
    ASSERT_GT(job, 0);
    ASSERT_TRUE(waitUntil([&] { return readings(app) >= 1; }));
    child.kill();
    ASSERT_TRUE(waitUntil([&] { return child.state() == 'Z'; }));
    EXPECT_EQ(repo().jobs.job(job)->status, "running");

    std::int64_t next = w().checks().runCheck(app, std::nullopt, std::nullopt, false);
    EXPECT_NE(next, job);
    Job reaped = *repo().jobs.job(job);
    EXPECT_EQ(reaped.status, "failed");
    EXPECT_EQ(reaped.message,
              "Interrupted (the process that ran it quit). Resume picks up from the next cell.");
    ASSERT_TRUE(waitUntil([&] { return !w().background().runsJob(next); }));
    EXPECT_EQ(repo().jobs.job(next)->status, "done");
    EXPECT_EQ(child.state(), 'Z');  // collected only now
    EXPECT_EQ(child.wait(), 128 + SIGKILL);
}

// In a container (a PID namespace of its own) every start of the program gets
// the same process id: the next start finds the killed run under its own id,
// reaps it by its start stamp and resumes it.
TEST_F(Processes, ARunKilledInAContainerIsReapedByTheNextStartWithTheSameId) {
    const std::string unshare = "/usr/bin/unshare";
    if (::access(unshare.c_str(), X_OK) != 0) GTEST_SKIP() << "unshare is not installed";
    {
        Child probe(unshare, {"-p", "-f", "--mount-proc", "true"});
        if (probe.wait() != 0)
            GTEST_SKIP() << "no PID namespace can be made here (it needs root or user namespaces)";
    }
    const std::vector<std::string> box = {"-p", "-f", "--mount-proc", "--kill-child=SIGKILL", FACADE_CHILD};
    auto boxed = [&](std::vector<std::string> args) {
        args.insert(args.begin(), box.begin(), box.end());
        return args;
    };
    const int cells = 6;
    std::int64_t app = slowApp(cells, "300");
    std::int64_t job;
    {
        Child child(unshare, boxed({"check", dbPath(), server.base(), std::to_string(app)}));
        job = child.jobId();
        ASSERT_GT(job, 0);
        ASSERT_TRUE(waitUntil([&] { return readings(app) >= 2; }));
        child.kill();  // unshare, and with it every process of its box
        child.wait();
    }
    int kept = readings(app);
    ASSERT_LT(kept, cells);
    EXPECT_EQ(db().scalar("SELECT pid FROM jobs WHERE id=?", {job}).int_(), 1);
    EXPECT_EQ(repo().jobs.job(job)->status, "running");

    Child next(unshare, boxed({"check", dbPath(), server.base(), std::to_string(app), std::to_string(job)}));
    std::int64_t resumed = next.jobId();
    ASSERT_GT(resumed, 0) << "the next start did not reap the killed run";
    EXPECT_EQ(next.wait(), 0);
    Job reaped = *repo().jobs.job(job);
    EXPECT_EQ(reaped.status, "failed");
    EXPECT_EQ(reaped.message,
              "Interrupted (the process that ran it quit). Resume picks up from the next cell.");
    Job done = *repo().jobs.job(resumed);
    EXPECT_EQ(done.status, "done");
    EXPECT_EQ(done.detail->skipped, kept);
    EXPECT_EQ(readings(app), cells);
}

}  // namespace
