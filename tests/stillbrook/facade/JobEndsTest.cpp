// How a process knows its own jobs ended when their rows cannot say it: a
// full disk refuses the final write, the process shows the end it reached,
// Stop still ends what it stops, and the row is written once space returns.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "FacadeStorage.h"
#include "FacadeTestSupport.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TrackedApp.h"

using namespace facadetest;

namespace {

// Refuses what a full disk refuses: the rows' final statuses, or their stop
// flags. A trigger stands in for the disk where the test needs it anywhere;
// the test below on a real full file system needs root.
constexpr const char* refuseEnds =
    "CREATE TRIGGER refuse_ends BEFORE UPDATE OF status ON jobs WHEN NEW.status IN "
    "('done','failed','stopped') "
    "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END";
constexpr const char* refuseStops =
    "CREATE TRIGGER refuse_stops BEFORE UPDATE OF stop_requested ON jobs "
    "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END";

class JobEnds : public FacadeTest {
protected:
    void SetUp() override { open(false); }

    std::int64_t appWithCells(Wrenlow& core, int n, const std::string& storeId = "1000000001") {
        std::int64_t app =
            rowsOf(core).apps.insertApp("Lumen Photo Editor", storeId, AppKind::mine, {"us"}, "");
        for (int i = 1; i <= n; ++i)
            core.keywords().addKeyword(app, "kw" + std::to_string(i), "all", "idea", {}, std::nullopt);
        return app;
    }

    static bool waitUntil(const std::function<bool()>& test) {
        for (int i = 0; i < 2000; ++i) {
            if (test()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // A job of this process that runs until it is stopped.
    std::int64_t untilStopped(std::optional<std::int64_t> app) {
        return w().background().startJob(
            app, "probe", 0, std::nullopt, std::nullopt,
            [](std::int64_t, std::stop_token stop) -> std::optional<std::string> {
                while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                throw CancellationError();
            });
    }
};

TEST_F(JobEnds, ARunWhoseFinalWriteFailsShowsItsEndAndTheRowIsMendedLater) {
    std::int64_t app = appWithCells(w(), 2);
    db().exec(refuseEnds);
    std::int64_t id = w().checks().runCheck(app, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return !w().background().runsJob(id); }));

    EXPECT_EQ(repo().jobs.job(id)->status, "running");  // the row could not say it
    Job seen = *w().background().job(id);
    EXPECT_EQ(seen.status, "done");
    EXPECT_EQ(seen.message, "Checked 2 of 2");
    EXPECT_TRUE(seen.finished);
    EXPECT_TRUE(w().background().jobs(std::nullopt, true, 10).empty());
    auto listed = w().background().jobs(app, false, 10);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front().id, id);
    EXPECT_EQ(listed.front().status, "done");
    // The MCP server's wait answers at once with the end, and the app's
    // automatic run is not held as if the run went on.
    auto waited = w().background().waitForJobs(app, 20);
    ASSERT_FALSE(waited.empty());
    EXPECT_EQ(waited.front().status, "done");
    EXPECT_EQ(w().checks().autoCheckHold(app, testNow()), std::nullopt);

    // Space returns: the row takes the end, as the worker writes it again.
    db().exec("DROP TRIGGER refuse_ends");
    ASSERT_TRUE(waitUntil([&] { return repo().jobs.job(id)->status == "done"; }));
    EXPECT_EQ(repo().jobs.job(id)->message, "Checked 2 of 2");
    EXPECT_EQ(w().background().job(id)->status, "done");
}

// The row refuses the end's sentence but would take its status alone (as
// when another process's lock goes between two tries): the status never
// lands without its sentence, so the row never shows the run ended with the
// last cell's line; the process shows the end, and the row takes both later.
TEST_F(JobEnds, AFinalStatusNeverLandsWithoutItsSentence) {
    std::int64_t app = appWithCells(w(), 2);
    db().exec(
        "CREATE TRIGGER refuse_sentence BEFORE UPDATE OF message ON jobs WHEN NEW.message LIKE 'Checked %' "
        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    std::int64_t id = w().checks().runCheck(app, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return !w().background().runsJob(id); }));

    const Job row = *repo().jobs.job(id);
    EXPECT_EQ(row.status, "running");
    EXPECT_EQ(row.message, "kw2 \u00b7 US");
    const Job seen = *w().background().job(id);
    EXPECT_EQ(seen.status, "done");
    EXPECT_EQ(seen.message, "Checked 2 of 2");

    db().exec("DROP TRIGGER refuse_sentence");
    ASSERT_TRUE(waitUntil([&] { return repo().jobs.job(id)->status == "done"; }));
    EXPECT_EQ(repo().jobs.job(id)->message, "Checked 2 of 2");
}

// Stop ends this process's own jobs even when their rows cannot take the
// flag; only a job of another process left unasked makes it say the error,
// as a stop that did part of its work.
TEST_F(JobEnds, StopEndsOwnJobsWhenTheFlagCannotBeWritten) {
    struct Case {
        const char* name;
        bool otherProcessJob;
        bool throws;
    } cases[] = {
        {"only this process's job", false, false},
        {"and a job of another process", true, true},
    };
    std::int64_t app = addTrackedApp();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().run("DELETE FROM jobs");
        if (c.otherProcessJob)
            db().run("INSERT INTO jobs(app_id,kind,status,created,pid) VALUES(?,?,?,?,?)",
                     {app, "probe", "running", Clock::nowISO(), std::int64_t(::getppid())});
        std::int64_t ours = untilStopped(app);
        db().exec(refuseStops);
        db().exec(refuseEnds);
        if (c.throws) {
            // Its own jobs did stop: the sentence says so and never claims
            // that nothing was changed.
            try {
                w().background().stopJobs(app, std::nullopt);
                ADD_FAILURE() << "the other process's job was left unasked without a word";
            } catch (const PartlyWrittenError& error) {
                const std::string said = PlainError::describe(error);
                EXPECT_NE(said.find("The jobs this Tessarine started were stopped; those another Tessarine "
                                    "process runs go on."),
                          std::string::npos)
                    << said;
                EXPECT_EQ(said.find("othing was changed"), std::string::npos) << said;
            }
        } else {
            EXPECT_EQ(w().background().stopJobs(app, std::nullopt), 1);
        }
        ASSERT_TRUE(waitUntil([&] { return !w().background().runsJob(ours); }));
        EXPECT_EQ(w().background().job(ours)->status, "stopped");
        EXPECT_EQ(repo().jobs.job(ours)->status, "running");
        db().exec("DROP TRIGGER refuse_stops");
        db().exec("DROP TRIGGER refuse_ends");
        ASSERT_TRUE(waitUntil([&] { return repo().jobs.job(ours)->status == "stopped"; }));
    }
}

// A real full file system: a small tmpfs holds the database, and it fills
// while a check runs.
class FullDisk : public JobEnds {
protected:
    void SetUp() override {
        JobEnds::SetUp();
        mountPoint = dir.path() / "small";
        std::filesystem::create_directories(mountPoint);
        if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=8m") != 0)
            GTEST_SKIP() << "a small tmpfs could not be mounted (" << std::strerror(errno)
                         << "); mounting one needs root";
        mounted = true;
    }
    void TearDown() override {
        if (mounted) ::umount2(mountPoint.c_str(), MNT_DETACH);
    }

    // Writes a file until the file system takes no more; its path.
    std::filesystem::path fill() {
        auto filler = mountPoint / "filler";
        int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
        return filler;
    }

    std::filesystem::path mountPoint;
    bool mounted = false;
};

TEST_F(FullDisk, ACheckThatFailsOnAFullDiskEndsFailedInItsOwnProcess) {
    auto core = std::make_unique<Wrenlow>((mountPoint / "wrenlow.sqlite").string(), client, ai, secrets,
                                          ascTransport);
    std::int64_t app = appWithCells(*core, 6);
    std::filesystem::path filler;
    // While the second cell is searched the disk fills up; the file's log is
    // emptied first, so that the next commit needs new room.
    stores.override_("/us/iphone/search?term=kw2", [&](const std::string& target) {
        if (filler.empty()) {
            dbOf(*core).exec("PRAGMA wal_checkpoint(TRUNCATE)");
            filler = fill();
        }
        (void)target;
        return HTTPResponse{200, {{"content-type", "text/html"}}, fixture("appstore-search.html")};
    });
    std::int64_t id = core->checks().runCheck(app, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return !core->background().runsJob(id); }));
    ASSERT_FALSE(filler.empty());

    EXPECT_EQ(rowsOf(*core).jobs.job(id)->status, "running");  // the row could not say it
    Job seen = *core->background().job(id);
    EXPECT_EQ(seen.status, "failed");
    ASSERT_TRUE(seen.message);
    EXPECT_NE(seen.message->find("full"), std::string::npos) << *seen.message;
    EXPECT_TRUE(core->background().jobs(std::nullopt, true, 10).empty());
    EXPECT_EQ(core->checks().autoCheckHold(app, testNow()), std::nullopt);  // a failed run holds nothing
    // Space returns: the row takes the end the process knew.
    std::filesystem::remove(filler);
    EXPECT_TRUE(waitUntil([&] { return rowsOf(*core).jobs.job(id)->status == "failed"; }));
    EXPECT_EQ(rowsOf(*core).jobs.job(id)->message, seen.message);
}

}  // namespace
