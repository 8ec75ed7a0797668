// Real second processes over the same database file: jobs seen and stopped
// across processes, and a process killed in the middle of a check run.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FacadeTestSupport.h"

extern char** environ;

using namespace facadetest;

namespace {

// A facade_child process with its standard output on a pipe.
class Child {
public:
    explicit Child(std::vector<std::string> args) {
        args.insert(args.begin(), FACADE_CHILD);
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, FACADE_CHILD, &actions, nullptr, argv.data(), environ) != 0)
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
    std::int64_t ours = w().startJob(app, "probe", 1, std::nullopt, std::nullopt,
                                     [this](std::int64_t id, std::stop_token stop) -> std::optional<std::string> {
                                         while (!repo().stopRequested(id) && !stop.stop_requested())
                                             std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                         return std::nullopt;
                                     });
    auto seen = w().waitForJobs(app, 1);
    std::set<std::int64_t> ids;
    for (const auto& job : seen) ids.insert(job.id);
    EXPECT_EQ(ids, (std::set<std::int64_t>{theirs, ours}));
    EXPECT_TRUE(w().runsJob(ours));
    EXPECT_FALSE(w().runsJob(theirs));

    EXPECT_EQ(w().stopJobs(app, std::string("probe")), 2);
    EXPECT_EQ(child.wait(), 0);
    Job other = *repo().job(theirs);
    EXPECT_EQ(other.status, "stopped");
    EXPECT_EQ(other.message, "Held until asked");
    EXPECT_EQ(waitJob(ours).message, "Stopped");
}

TEST_F(Processes, AKilledRunKeepsItsReadingsAndIsReapedAndResumed) {
    // Slow answers keep the child's run going long enough to be killed in it.
    stores.override_("/us/iphone/search?term=", [](const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        return HTTPResponse{200, {{"content-type", "text/html"}}, fixture("appstore-search.html")};
    });
    const int cells = 6;
    int store = 100;
    for (int killAt : {0, 1, 3, 5}) {
        SCOPED_TRACE(killAt);
        std::int64_t app = addTrackedApp({"us"}, AppKind::mine, std::to_string(++store));
        for (int i = 1; i <= cells; ++i)
            w().addKeyword(app, "phrase " + std::to_string(store) + " " + std::to_string(i), "all", "idea", {},
                           std::nullopt);
        auto readings = [&] {
            return count("SELECT COUNT(*) FROM checks c JOIN keywords k ON k.id=c.keyword_id WHERE k.app_id=?",
                         {app});
        };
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
        Job reaped = *next.repo().job(job);
        EXPECT_EQ(reaped.status, "failed");
        EXPECT_EQ(reaped.message, "Interrupted (the process that ran it quit). Resume picks up from the next cell.");
        EXPECT_EQ(next.db().scalar("PRAGMA integrity_check").string(), "ok");
        EXPECT_EQ(readings(), kept);

        std::int64_t resumed = next.resumeCheck(job);
        ASSERT_TRUE(waitUntil([&] { return !next.runsJob(resumed); }));
        Job done = *next.repo().job(resumed);
        EXPECT_EQ(done.status, "done");
        EXPECT_EQ(done.message, "Checked " + std::to_string(cells) + " of " + std::to_string(cells));
        EXPECT_EQ(done.detail->skipped, kept);
        EXPECT_EQ(readings(), cells);
    }
}

}  // namespace
