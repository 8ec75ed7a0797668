// Cells checked one by one under a job, through the fake stores on loopback
// HTTP: what a pass checks, counts and writes on the job's row, which stops
// end it, and the localise job that finds local phrases and then checks.
#include <mutex>
#include <set>
#include <stop_token>

#include "FacadeTestSupport.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/model/TextTools.h"

using namespace facadetest;

namespace {

class CellChecks : public FacadeTest {
protected:
    void SetUp() override { open(true); }

    // An app in the US and the UK with two keywords: four cells, US first.
    struct Seeded {
        std::int64_t app = 0;
        std::vector<std::int64_t> keywords;
        std::vector<CheckWork::CheckTarget> cells;
        std::int64_t job = 0;
    };
    Seeded seed() {
        Seeded s;
        s.app = addTrackedApp({"us", "gb"});
        s.keywords = {repo().keywords.addKeyword(s.app, "photo editor"),
                      repo().keywords.addKeyword(s.app, "collage maker")};
        s.cells = w().checks().checkTargets(s.app, std::nullopt, s.keywords);
        s.job = repo().jobs.createJob(s.app, "test", 0, std::string("Checking"));
        return s;
    }

    // Every UK search fails, the page and the Search API alike.
    void ukSearchesFail() {
        stores.override_("/gb/iphone/search", [](const std::string&) {
            return HTTPResponse{500, {}, "busy"};
        });
        stores.override_("/search", [](const std::string& target) {
            if (queryValue(target, "country") == "gb") return HTTPResponse{500, {}, "busy"};
            return HTTPResponse{200, {{"content-type", "application/json"}}, fixture("search-api.json")};
        });
    }

    int readings(std::int64_t app) {
        return count("SELECT COUNT(*) FROM checks c JOIN keywords k ON k.id=c.keyword_id WHERE k.app_id=?",
                     {app});
    }
};

TEST_F(CellChecks, AFailedCellCostsTheOthersNothingAndTheRowFollows) {
    Seeded s = seed();
    ASSERT_EQ(s.cells.size(), 4u);
    ukSearchesFail();
    const auto tally = w().checks().checkCells(s.app, s.job, s.cells, {});
    EXPECT_EQ(tally, (CheckWork::CellsChecked{.checked = 2, .failed = 2, .discarded = 0}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks WHERE storefront='us'"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks WHERE storefront='gb'"), 0);
    auto job = repo().jobs.job(s.job);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->total, 4);
    EXPECT_EQ(job->progress, 4);

    // Checked again the same day, the stored readings stand: no new search.
    stores.clearOverrides();
    const int searches = stores.count("/us/iphone/search");
    EXPECT_EQ(w().checks().checkCells(s.app, s.job, s.cells, {}).checked, 4);
    EXPECT_EQ(stores.count("/us/iphone/search"), searches);
    EXPECT_EQ(readings(s.app), 4);
}

// Each stop ends the pass before the next cell, whoever asked for it: this
// process (the token), a Stop of any process or the app's removal (the row).
enum class StopBy { token, rowFlag, appRemoved };

class CellStops : public CellChecks, public ::testing::WithParamInterface<StopBy> {};

TEST_P(CellStops, EndThePassBeforeTheNextCell) {
    const StopBy how = GetParam();
    Seeded s = seed();
    // A stop of the token can end the pass while this answer is still being
    // made, so the answer holds its own share of what it uses after that.
    auto source = std::make_shared<std::stop_source>();
    // The first search asks for the stop; that cell's own check may end
    // either way, but no later cell is searched.
    std::mutex lock;
    std::set<std::string> searched;
    stores.override_(
        "/us/iphone/search", [&, how, source, job = s.job, app = s.app](const std::string& target) {
            {
                std::lock_guard guard(lock);
                searched.insert(queryValue(target, "term"));
            }
            if (how == StopBy::rowFlag) repo().jobs.requestJobStop(job);
            if (how == StopBy::appRemoved) repo().apps.deleteApp(app);
            if (how == StopBy::token) source->request_stop();
            return HTTPResponse{200, {{"content-type", "text/html"}}, fixture("appstore-search.html")};
        });
    EXPECT_THROW(w().checks().checkCells(s.app, s.job, s.cells, source->get_token()), CancellationError);
    EXPECT_EQ(searched, std::set<std::string>{s.cells.front().phrase});
    EXPECT_EQ(stores.count("/gb/iphone/search"), 0);
    EXPECT_LE(readings(s.app), 1);
}

INSTANTIATE_TEST_SUITE_P(EveryStop, CellStops,
                         ::testing::Values(StopBy::token, StopBy::rowFlag, StopBy::appRemoved),
                         [](const auto& info) {
                             switch (info.param) {
                                 case StopBy::token:
                                     return std::string("ThisProcess");
                                 case StopBy::rowFlag:
                                     return std::string("TheRowsFlag");
                                 case StopBy::appRemoved:
                                     return std::string("TheAppRemoved");
                             }
                             return std::string();
                         });

TEST_F(CellChecks, ADiscardedReadingIsNeitherCheckedNorFailed) {
    Seeded s = seed();
    // The keyword of the first cell goes while its search is on the way.
    const std::int64_t gone = s.cells.front().keyword.id;
    stores.override_("/us/iphone/search", [&, gone](const std::string&) {
        repo().keywords.removeKeyword(gone);
        return HTTPResponse{200, {{"content-type", "text/html"}}, fixture("appstore-search.html")};
    });
    const auto tally = w().checks().checkCells(s.app, s.job, s.cells, {});
    EXPECT_EQ(tally.failed, 0);
    EXPECT_GE(tally.discarded, 1);
    EXPECT_EQ(tally.checked + tally.discarded, 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks WHERE keyword_id=?", {gone}), 0);
}

TEST_F(CellChecks, TheLocaliseJobChecksEveryCellOfTheKeywordOnly) {
    const std::int64_t app = addTrackedApp({"us", "gb"});
    const std::int64_t keyword =
        w().keywords().addKeyword(app, "photo editor", "all", "listing", {}, std::nullopt);
    const std::int64_t other =
        w().keywords().addKeyword(app, "collage maker", "all", "listing", {}, std::nullopt);
    Job done = waitJob(w().keywords().startLocalize(keyword));
    EXPECT_EQ(done.kind, "localize");
    EXPECT_EQ(done.appId, app);
    EXPECT_EQ(done.status, "done");
    // English markets need no AI: nothing to localise, every cell checked.
    EXPECT_EQ(done.message, "Localized 0 markets");
    EXPECT_EQ(done.total, 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks WHERE keyword_id=?", {keyword}), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks WHERE keyword_id=?", {other}), 0);

    EXPECT_THROW(w().keywords().startLocalize(999999), RefusalError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), 1);
}

TEST_F(CellChecks, ALocaliseJobStoppedFromTheRowEndsStoppedAndChecksNoMore) {
    const std::int64_t app = addTrackedApp({"us", "gb"});
    const std::int64_t keyword =
        w().keywords().addKeyword(app, "photo editor", "all", "listing", {}, std::nullopt);
    // The first search flags the job's row, as a Stop of another process does.
    stores.override_("/us/iphone/search", [&](const std::string&) {
        for (const auto& job : repo().jobs.jobs(app, true, 10)) repo().jobs.requestJobStop(job.id);
        return HTTPResponse{200, {{"content-type", "text/html"}}, fixture("appstore-search.html")};
    });
    Job done = waitJob(w().keywords().startLocalize(keyword));
    EXPECT_EQ(done.status, "stopped");
    EXPECT_EQ(stores.count("/gb/iphone/search"), 0);
    EXPECT_LE(count("SELECT COUNT(*) FROM checks WHERE keyword_id=?", {keyword}), 1);
}

}  // namespace
