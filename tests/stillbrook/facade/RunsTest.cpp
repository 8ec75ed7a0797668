// Jobs and check runs through a mock transport that can fail on cue: the job
// life cycle, stop and resume, failed cells, the lost-network stop and one
// run per app.
#include <future>

#include "FacadeTestSupport.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/store/StoreError.h"

using namespace facadetest;

namespace {

class Runs : public FacadeTest {
protected:
    void SetUp() override { open(false); }

    // An app in us with `n` keywords "kw1" ... "kwn": n cells.
    std::int64_t appWithCells(int n) {
        std::int64_t app = addTrackedApp({"us"});
        for (int i = 1; i <= n; ++i)
            w().keywords().addKeyword(app, "kw" + std::to_string(i), "all", "idea", {}, std::nullopt);
        return app;
    }

    // Makes every store request for a term fail with the transport error.
    void offlineFor(const std::string& term) {
        for (const auto& prefix : {"/us/iphone/search?term=" + term, "/search?term=" + term}) {
            stores.override_(prefix, [](const std::string&) -> HTTPResponse {
                throw TransportError(TransportError::Code::notConnectedToInternet, "", "offline");
            });
        }
    }
};

TEST_F(Runs, JobOutcomesBecomeRowStatusesAndMessages) {
    struct Case {
        BackgroundWork::JobWork work;
        bool flag;
        std::string status;
        std::string message;
    };
    std::vector<Case> cases{
        {[](std::int64_t, std::stop_token) { return std::nullopt; }, false, "done", "Done"},
        {[](std::int64_t, std::stop_token) { return std::optional<std::string>("All read"); }, false, "done",
         "All read"},
        {[](std::int64_t, std::stop_token) { return std::optional<std::string>("Half read"); }, true,
         "stopped", "Half read"},
        {[](std::int64_t, std::stop_token) -> std::optional<std::string> { throw CancellationError(); },
         false, "stopped", "Stopped"},
        {[](std::int64_t, std::stop_token) -> std::optional<std::string> {
             throw StoreError::throttled("127.0.0.1", 429);
         },
         false, "failed", StoreError::throttled("127.0.0.1", 429).what()},
    };
    for (const auto& c : cases) {
        std::promise<void> go;
        auto gate = go.get_future().share();
        auto work = c.work;
        std::int64_t id =
            w().background().startJob(std::nullopt, "audit", 3, std::string("Starting"), std::nullopt,
                                      [gate, work](std::int64_t job, std::stop_token stop) {
                                          gate.wait();
                                          return work(job, stop);
                                      });
        EXPECT_TRUE(w().hasActiveTasks());
        Job running = *repo().jobs.job(id);
        EXPECT_EQ(running.status, "running");
        EXPECT_EQ(running.message, "Starting");
        EXPECT_EQ(running.created, Clock::nowISO());
        if (c.flag) {
            EXPECT_EQ(w().background().stopJobs(std::nullopt, std::string("audit")), 1);
        }
        go.set_value();
        Job done = waitJob(id);
        EXPECT_EQ(done.status, c.status) << c.message;
        EXPECT_EQ(done.message, c.message);
        EXPECT_EQ(done.finished, Clock::nowISO());
    }
    EXPECT_FALSE(w().hasActiveTasks());
}

TEST_F(Runs, StopOwnJobsCancelsWhatDoesNotEndByItself) {
    std::int64_t id =
        w().background().startJob(std::nullopt, "funnel", 0, std::nullopt, std::nullopt,
                                  [](std::int64_t, std::stop_token stop) -> std::optional<std::string> {
                                      while (!stop.stop_requested())
                                          std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                      throw CancellationError();
                                  });
    w().stopOwnJobs(0);
    Job done = waitJob(id);
    EXPECT_EQ(done.status, "stopped");
    EXPECT_TRUE(done.stopRequested);
}

// While a cell is searched its keyword may be renamed, given another phrase
// in the market, or removed and a new keyword added (which once got the
// removed one's id): the reading belongs to the phrase searched and is
// stored only while its keyword still holds it; the run goes on with the
// other cells and counts those cells as done with.
TEST_F(Runs, AReadingIsStoredOnlyWhileItsKeywordStillHoldsThePhraseSearched) {
    std::int64_t app = appWithCells(4);
    std::map<std::string, std::int64_t> ids;
    for (const auto& keyword : repo().keywords.keywords(app, true)) ids[keyword.label] = keyword.id;
    std::int64_t added = 0;
    auto plain = [](const std::string&) {
        return HTTPResponse{200, {{"content-type", "text/html"}}, fixture("appstore-search.html")};
    };
    stores.override_("/us/iphone/search?term=kw2", [&, plain](const std::string& target) {
        repo().keywords.updateKeyword(ids["kw2"], std::string("renamed"));
        return plain(target);
    });
    stores.override_("/us/iphone/search?term=kw3", [&, plain](const std::string& target) {
        repo().keywords.setTerm(ids["kw3"], "us", "local phrase", "manual");
        return plain(target);
    });
    stores.override_("/us/iphone/search?term=kw4", [&, plain](const std::string& target) {
        repo().keywords.removeKeyword(ids["kw4"]);
        added = w().keywords().addKeyword(app, "selfie camera", "all", "idea", {}, std::nullopt);
        return plain(target);
    });
    Job done = waitJob(w().checks().runCheck(app, std::nullopt, std::nullopt, false));
    EXPECT_EQ(done.status, "done");
    EXPECT_EQ(done.message,
              "Checked 1 of 4; 3 readings were dropped because their keywords changed or were removed during "
              "the run");
    EXPECT_EQ(done.detail->failed, 0);

    EXPECT_GT(added, ids["kw4"]);
    auto stored = [&](std::int64_t keyword) {
        return count("SELECT COUNT(*) FROM checks WHERE keyword_id=?", {keyword});
    };
    EXPECT_EQ(stored(ids["kw1"]), 1);
    EXPECT_EQ(stored(ids["kw2"]), 0);
    EXPECT_EQ(stored(ids["kw3"]), 0);
    EXPECT_EQ(stored(added), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks"), 1);
    auto board = repo().readings.latestChecks(app, "ios");
    EXPECT_EQ(board.size(), 1u);
    EXPECT_TRUE(board.count(ids["kw1"]));

    // The next run reads the keywords as they are now.
    Job next = waitJob(w().checks().runCheck(app, std::nullopt, std::nullopt, true));
    EXPECT_EQ(next.message, "Checked 4 of 4");
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks WHERE keyword_id=? AND term='renamed'", {ids["kw2"]}), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks WHERE keyword_id=? AND term='local phrase'", {ids["kw3"]}),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks WHERE keyword_id=? AND term='selfie camera'", {added}), 1);
}

TEST_F(Runs, StopFromAnotherProcessEndsAfterTheCellAndResumeFinishes) {
    std::int64_t app = appWithCells(4);
    // The flag arrives the way another process writes it, while cell 2 searches.
    stores.override_("/us/iphone/search?term=kw2", [this](const std::string& target) {
        db().run("UPDATE jobs SET stop_requested=1 WHERE status='running'");
        stores.clearOverrides();
        return stores.answer(target);
    });
    std::int64_t first = w().checks().runCheck(app, std::nullopt, std::nullopt, false);
    Job stopped = waitJob(first);
    EXPECT_EQ(stopped.status, "stopped");
    EXPECT_EQ(stopped.message, "Stopped after 2 of 4. Resume picks up from the next cell.");
    EXPECT_FALSE(repo().apps.app(app)->lastChecked);
    EXPECT_TRUE(stopped.isResumable());

    std::int64_t second = w().checks().resumeCheck(first);
    Job resumed = waitJob(second);
    EXPECT_EQ(resumed.total, 4);
    EXPECT_EQ(resumed.params->resumeOf, first);
    EXPECT_EQ(resumed.params->since, stopped.params->since);
    EXPECT_EQ(resumed.status, "done");
    EXPECT_EQ(resumed.message, "Checked 4 of 4");
    EXPECT_EQ(resumed.detail->skipped, 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks"), 4);
    EXPECT_EQ(stores.count("/us/iphone/search?term=kw1"), 1);
}

TEST_F(Runs, ResumeMessagesAndRefusals) {
    std::int64_t app = appWithCells(2);
    EXPECT_EQ(testsupport::errorOf<Error>([&] { w().checks().resumeCheck(999); }),
              "There is no job 999 (it may have been removed). Nothing was started.");
    std::promise<void> go;
    auto gate = go.get_future().share();
    stores.override_("/us/iphone/search", [this, gate](const std::string& target) {
        gate.wait();
        stores.clearOverrides();
        return stores.answer(target);
    });
    std::int64_t job = w().checks().runCheck(app, std::nullopt, std::nullopt, false);
    EXPECT_EQ(repo().jobs.job(job)->message, "Checking 2 phrases");
    EXPECT_EQ(testsupport::errorOf<Error>([&] { w().checks().resumeCheck(job); }),
              "That run is still going.");
    go.set_value();
    EXPECT_EQ(waitJob(job).status, "done");
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs WHERE kind='check'"), 1);
    EXPECT_EQ(testsupport::errorOf<Error>([&] { w().checks().runPlayCheck(app, std::nullopt, false); }),
              "Set the app's Google Play package first (App details).");
}

// While a run goes, asking for the same store and markets follows it, any
// other run is refused with a sentence naming it, and a check of one keyword
// runs beside it.
TEST_F(Runs, ASecondRunFollowsOnlyTheSameCells) {
    std::int64_t app = addTrackedApp({"us", "gb"});
    for (const char* phrase : {"kw1", "kw2"})
        w().keywords().addKeyword(app, phrase, "all", "idea", {}, std::nullopt);
    repo().apps.updateApp(app, {.playPackage = "com.example.photo"});
    std::promise<void> go;
    auto gate = go.get_future().share();
    stores.override_("/us/iphone/search?term=kw1", [this, gate](const std::string& target) {
        gate.wait();
        return stores.answer("/gb" + target.substr(3));
    });
    std::int64_t job = w().checks().runCheck(app, std::nullopt, std::nullopt, false);
    const std::string refusal =
        "Run #" + std::to_string(job) +
        " is still checking this app on the App Store in all its markets; wait for it to "
        "end or stop it first.";
    using Markets = std::optional<std::vector<std::string>>;
    struct Case {
        const char* name;
        std::function<std::int64_t()> ask;
        bool follows;
    } cases[] = {
        {"same cells, forced", [&] { return w().checks().runCheck(app, std::nullopt, std::nullopt, true); },
         true},
        {"empty market list",
         [&] { return w().checks().runCheck(app, Markets(std::vector<std::string>{}), std::nullopt, false); },
         true},
        {"other markets, forced",
         [&] { return w().checks().runCheck(app, Markets({"GB"}), std::nullopt, true); }, false},
        {"Google Play", [&] { return w().checks().runPlayCheck(app, std::nullopt, false); }, false},
        {"Google Play, same markets",
         [&] {
             return w().checks().runPlayCheck(app, Markets({"us", "gb"}), true);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.follows)
            EXPECT_EQ(c.ask(), job);
        else
            EXPECT_EQ(testsupport::errorOf<Error>([&] { c.ask(); }), refusal);
    }
    // A keyword added during the run is checked at once, by its own job.
    auto keywords = repo().keywords.keywords(app, false);
    std::int64_t kw2 =
        std::find_if(keywords.begin(), keywords.end(), [](const Keyword& k) { return k.label == "kw2"; })->id;
    std::int64_t single = w().checks().runCheck(app, std::nullopt, std::vector<std::int64_t>{kw2}, false);
    EXPECT_NE(single, job);
    Job checked = waitJob(single);
    EXPECT_EQ(checked.status, "done");
    EXPECT_EQ(checked.message, "Checked 2 of 2");
    EXPECT_TRUE(repo().jobs.job(job)->isActive());
    // The keyword check never stands in for a run either.
    go.set_value();
    EXPECT_EQ(waitJob(job).status, "done");
    std::int64_t play = w().checks().runPlayCheck(app, std::nullopt, false);
    EXPECT_NE(play, job);
    EXPECT_EQ(waitJob(play).params->store, "play");
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs WHERE kind='check'"), 3);
}

TEST_F(Runs, AFailedCellLeavesItsLineAndTheRunGoesOn) {
    std::int64_t app = appWithCells(3);
    for (const auto& prefix : {"/us/iphone/search?term=kw2", "/search?term=kw2"})
        stores.override_(prefix, [](const std::string&) {
            return HTTPResponse{200, {}, "<html>nothing</html>"};
        });
    Job done = waitJob(w().checks().runCheck(app, std::nullopt, std::nullopt, false));
    EXPECT_EQ(done.status, "done");
    EXPECT_EQ(done.message, "Checked 2 of 3 (1 failed; Resume tries them again)");
    EXPECT_EQ(done.progress, 3);
    EXPECT_EQ(done.detail->failed, 1);
    EXPECT_TRUE(done.isResumable());
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks"), 2);
}

// A cell's reading and its progress are written in one commit; a refused
// progress write is undone alone, so the reading stays and the run fails on
// the refusal as it did with separate writes.
TEST_F(Runs, ARefusedProgressWriteKeepsTheCellsReading) {
    std::int64_t app = appWithCells(3);
    db().exec(
        "CREATE TRIGGER refuse BEFORE UPDATE OF progress ON jobs WHEN NEW.progress = 2 "
        "BEGIN SELECT RAISE(ABORT,'no'); END");
    Job failed = waitJob(w().checks().runCheck(app, std::nullopt, std::nullopt, false));
    EXPECT_EQ(failed.status, "failed");
    EXPECT_EQ(failed.progress, 1);
    EXPECT_EQ(failed.message, "Database error: no, so nothing was changed.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks c JOIN keywords k ON k.id=c.keyword_id WHERE k.label='kw2'"),
              1);
}

// A write of a job's row that the file refuses is no reason to end the run,
// and it never goes unseen: the log names the job, what was being written and
// the database's error.
class RefusedJobWrites : public Runs {
protected:
    void SetUp() override {
        Runs::SetUp();
        Log::shared().configure(dir.path() / "logs", "app");
    }

    // The WARN line of the job that holds every fragment; empty when none does.
    std::string warning(std::int64_t job, const std::vector<std::string>& fragments) const {
        for (const auto& line : Log::shared().tail(400)) {
            if (line.find(" WARN ") == std::string::npos) continue;
            if (line.find("job #" + std::to_string(job) + " ") == std::string::npos) continue;
            if (std::all_of(fragments.begin(), fragments.end(),
                            [&](const std::string& f) { return line.find(f) != std::string::npos; }))
                return line;
        }
        return {};
    }
};

TEST_F(RefusedJobWrites, ARunGoesOnAndTheLogSaysWhatWasNotWritten) {
    struct Case {
        std::string refusal;  // the WHEN and target of a trigger on jobs
        std::string message;  // the run's final message
        std::vector<std::string> logged;
    };
    const std::vector<Case> cases{
        {"BEFORE UPDATE OF detail ON jobs",
         "Checked 1 of 2 (1 failed; Resume tries them again)",
         {"detail (", "not written: Database error: disk is full, so nothing was changed."}},
        {"BEFORE UPDATE OF message ON jobs WHEN NEW.message LIKE 'kw2 (US): %'",
         "Checked 1 of 2 (1 failed; Resume tries them again)",
         {"message \"kw2 (US): ", "\" not written: Database error: disk is full, so nothing was changed."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        std::int64_t app = appWithCells(2);
        for (const auto& prefix : {"/us/iphone/search?term=kw2", "/search?term=kw2"})
            stores.override_(prefix, [](const std::string&) {
                return HTTPResponse{200, {}, "<html>nothing</html>"};
            });
        db().exec("CREATE TRIGGER refuse " + c.refusal + " BEGIN SELECT RAISE(ABORT,'disk is full'); END");
        std::int64_t job = w().checks().runCheck(app, std::nullopt, std::nullopt, false);
        Job done = waitJob(job);
        db().exec("DROP TRIGGER refuse");
        EXPECT_EQ(done.status, "done");
        EXPECT_EQ(done.message, c.message);
        EXPECT_EQ(done.progress, 2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM checks c JOIN keywords k ON k.id=c.keyword_id WHERE k.app_id=?",
                        {app}),
                  1);
        EXPECT_NE(warning(job, c.logged), "");
    }
}

// The row's stop flag is one of two roads: when it cannot be written the
// job's own stop source still ends it, and the log says the flag is missing.
TEST_F(RefusedJobWrites, AStopOfOwnJobsThatCannotBeWrittenStillStopsThem) {
    std::int64_t id =
        w().background().startJob(std::nullopt, "funnel", 0, std::nullopt, std::nullopt,
                                  [](std::int64_t, std::stop_token stop) -> std::optional<std::string> {
                                      while (!stop.stop_requested())
                                          std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                      throw CancellationError();
                                  });
    db().exec(
        "CREATE TRIGGER refuse BEFORE UPDATE OF stop_requested ON jobs "
        "BEGIN SELECT RAISE(ABORT,'disk is full'); END");
    w().stopOwnJobs(0);
    Job done = waitJob(id);
    EXPECT_EQ(done.status, "stopped");
    EXPECT_FALSE(done.stopRequested);
    EXPECT_NE(
        warning(id, {"stop request not written: Database error: disk is full, so nothing was changed."}), "");
    // The statement that failed is in the log, beside the user's sentence.
    const auto lines = Log::shared().tail(400);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("database: disk is full \u2014 UPDATE jobs SET stop_requested=1") !=
               std::string::npos;
    }));
}

TEST_F(Runs, TwoLostNetworkCellsInARowInterruptTheRun) {
    std::int64_t app = appWithCells(3);
    offlineFor("kw1");
    offlineFor("kw2");
    Job failed = waitJob(w().checks().runCheck(app, std::nullopt, std::nullopt, false));
    EXPECT_EQ(failed.status, "failed");
    EXPECT_EQ(failed.message, StoreError::offline().description() +
                                  " Stopped after 0 of 3; Resume picks up from the next cell.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks"), 0);
    EXPECT_FALSE(repo().apps.app(app)->lastChecked);
}

TEST_F(Runs, ASuccessBetweenLostNetworkCellsKeepsTheRunGoing) {
    std::int64_t app = appWithCells(3);
    offlineFor("kw1");
    offlineFor("kw3");
    Job done = waitJob(w().checks().runCheck(app, std::nullopt, std::nullopt, false));
    EXPECT_EQ(done.status, "done");
    EXPECT_EQ(done.message, "Checked 1 of 3 (2 failed; Resume tries them again)");
}

// A second run the same day finds every cell's reading of today: it asks
// the store nothing, and its job still ends with every cell counted and the
// last cell's progress written, as the first run's does.
TEST_F(Runs, ARunAnsweredFromTodaysReadingsCountsEveryCell) {
    std::int64_t app = appWithCells(12);
    Job first = waitJob(w().checks().runCheck(app, std::nullopt, std::nullopt, false));
    ASSERT_EQ(first.message, "Checked 12 of 12");
    const std::int64_t readings = count("SELECT COUNT(*) FROM checks");
    Job again = waitJob(w().checks().runCheck(app, std::nullopt, std::nullopt, false));
    EXPECT_EQ(again.status, "done");
    EXPECT_EQ(again.message, "Checked 12 of 12");
    EXPECT_EQ(again.progress, 12);
    EXPECT_EQ(again.total, 12);
    EXPECT_EQ(again.detail->done, 12);
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks"), readings) << "nothing stored again";
}

// A run's progress rides in its cells' commits: each fresh reading's commit
// carries the cell's count, line and detail, and the run adds only a few
// writes of its own (its row, its first count, its last detail, the app
// marked checked, its end). The ticker writes only after two seconds
// without a commit, so a slow machine may add one for each two seconds.
TEST_F(Runs, ARunWritesOnceForEachCellAndAFewTimesForItself) {
    constexpr int cells = 15;
    std::int64_t app = appWithCells(cells);
    std::vector<std::pair<int, int>> seen;  // (readings told, the row's detail then)
    std::vector<std::string> lines;
    const auto sink = w().checks().addReadingSink([&](const StoredReading& stored) {
        const Job row = *repo().jobs.job(stored.jobId);
        seen.emplace_back(int(seen.size()) + 1, row.detail ? row.detail->done : -1);
        lines.push_back(row.message.value_or(""));
    });
    const std::uint64_t before = db().commitsWritten();
    const auto began = std::chrono::steady_clock::now();
    Job done = waitJob(w().checks().runCheck(app, std::nullopt, std::nullopt, false));
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
    const std::uint64_t commits = db().commitsWritten() - before;
    w().checks().removeReadingSink(sink);

    ASSERT_EQ(done.message, "Checked 15 of 15");
    ASSERT_EQ(seen.size(), std::size_t(cells));
    for (const auto& [told, detailDone] : seen) EXPECT_EQ(detailDone, told) << "the commit of cell " << told;
    EXPECT_EQ(lines.front(), "kw1 \u00b7 US");
    constexpr std::uint64_t own = 5;
    EXPECT_LE(commits, cells + own + std::uint64_t(seconds.count() / 2)) << "in " << seconds.count() << " s";
    EXPECT_GE(commits, std::uint64_t(cells));
}

TEST_F(Runs, AnAppWithoutCellsEndsAtOnce) {
    std::int64_t app = addTrackedApp({"us"});
    Job done = waitJob(w().checks().runCheck(app, std::nullopt, std::nullopt, false));
    EXPECT_EQ(done.status, "done");
    EXPECT_EQ(done.message, "Checked 0 of 0");
    EXPECT_EQ(done.total, 0);
    EXPECT_FALSE(repo().apps.app(app)->lastChecked);
}

TEST_F(Runs, CellsFollowMarketsScopesAndTerms) {
    std::int64_t app = addTrackedApp({"gb", "us", "de"});
    std::int64_t all =
        w().keywords().addKeyword(app, "photo editor", "all", "idea", {{"de", "-"}}, std::nullopt);
    std::int64_t english = w().keywords().addKeyword(app, "retouch", "english", "idea", {}, std::nullopt);
    std::int64_t local = w().keywords().addKeyword(app, "bildbearbeitung", "local", "listing",
                                                   {{"de", "bildbearbeitung"}}, std::nullopt);
    repo().keywords.updateKeyword(english, std::nullopt, true);  // hidden
    auto cells = w().checks().checkTargets(app, std::vector<std::string>{"UK", " us", "fr"}, std::nullopt);
    std::vector<std::string> seen;
    for (const auto& cell : cells) seen.push_back(std::to_string(cell.keyword.id) + ":" + cell.storefront);
    EXPECT_EQ(seen, (std::vector<std::string>{std::to_string(all) + ":gb", std::to_string(all) + ":us"}));
    EXPECT_EQ(w().checks().checkTargets(app, std::vector<std::string>{}, std::nullopt).size(), 3u);
    EXPECT_TRUE(w().checks().checkTargets(app, std::nullopt, std::vector<std::int64_t>{}).empty());
    EXPECT_TRUE(w().checks().checkTargets(app, std::nullopt, std::vector<std::int64_t>{english}).empty());
    EXPECT_EQ(w().checks().checkTargets(app, std::nullopt, std::vector<std::int64_t>{local})[0].storefront,
              "de");
    EXPECT_TRUE(w().checks().hasCheckTargets(app));
    EXPECT_FALSE(w().checks().hasCheckTargets(4242));
}

// The app is removed while its listing is read (as app_add's read goes on
// after the answer): the read's job ends stopped, not failed on the missing
// app, and nothing of the app is written back.
TEST_F(Runs, AListingReadOfAnAppRemovedMeanwhileEndsStopped) {
    std::int64_t app = addTrackedApp({"us"});
    stores.override_("/", [&](const std::string& target) {
        repo().apps.deleteApp(app);
        stores.clearOverrides();
        return stores.answer(target);
    });
    std::int64_t job = w().background().startJob(
        app, "fetch", 0, std::string("Reading the listing"), std::nullopt,
        [this, app](std::int64_t, std::stop_token stop) -> std::optional<std::string> {
            w().keywords().fetchListing(app, stop);
            return "Listing read";
        });
    Job ended = waitJob(job);
    EXPECT_EQ(ended.status, "stopped");
    EXPECT_EQ(ended.message, "Stopped: the app was removed.");
    EXPECT_TRUE(ended.stopRequested);
    EXPECT_FALSE(repo().apps.app(app));
    EXPECT_EQ(count("SELECT COUNT(*) FROM listings"), 0);
}

TEST_F(Runs, ListingFetchThatReadsNothingChangesNothing) {
    std::int64_t app = addTrackedApp({"us"});
    stores.override_("/", [](const std::string&) -> HTTPResponse {
        throw TransportError(TransportError::Code::notConnectedToInternet, "", "offline");
    });
    EXPECT_EQ(testsupport::errorOf<Error>([&] { w().keywords().fetchListing(app); }),
              "The App Store could not be read for this app, so nothing was changed.");
    EXPECT_FALSE(repo().apps.app(app)->lastFetched);
    EXPECT_EQ(repo().apps.app(app)->ratingCount, 0);
}

}  // namespace
