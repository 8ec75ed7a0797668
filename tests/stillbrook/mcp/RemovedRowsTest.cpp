// Work on an app that another process removes: an import onto it, a key
// offered for it, a run resumed for it, and a question that cannot be asked,
// each told in one sentence with nothing left behind.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "ChildProcess.h"
#include "ToolsTestSupport.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/ads/AdsWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/model/Job.h"
#include "stillbrook/model/MissingRow.h"
#include "stillbrook/searchads/Revenue.h"

using namespace facadetest;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class RemovedRows : public mcptest::ToolTest {
protected:
    void SetUp() override { start(true); }

    // A second process on the same file, as another window or agent.
    std::unique_ptr<ChildProcess> otherProcess() {
        auto other = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/sqlite3", dbPath()});
        other->send(".timeout 5000");
        other->send("PRAGMA foreign_keys=ON;");
        return other;
    }
    void removeInAnotherProcess(std::int64_t app) {
        auto other = otherProcess();
        other->send("DELETE FROM apps WHERE id=" + std::to_string(app) + ";");
        other->closeInput();
        ASSERT_EQ(other->wait(), 0);
    }
    std::int64_t stoppedRun(std::int64_t app) {
        CellRunParams params;
        params.store = "ios";
        params.since = "2026-01-01T00:00:00Z";
        const std::int64_t job = repo().jobs.createJob(app, "check", 1, std::nullopt, params);
        repo().jobs.updateJob(job, std::nullopt, std::nullopt, std::nullopt, "stopped");
        return job;
    }
    std::string astroFile(int rows) {
        const std::string path = (dir.path() / ("astro-" + std::to_string(rows) + ".csv")).string();
        std::ofstream out(path);
        out << "Keyword,Popularity,Difficulty,Country\n";
        for (int i = 0; i < rows; ++i) out << "phrase " << i << "," << (i % 90 + 6) << ",30,US\n";
        return path;
    }
    static std::string noApp(std::int64_t app) { return MissingRowError::sentence("app", app); }
};

TEST_F(RemovedRows, AnImportOntoAnAppRemovedBeforeItStoresNothing) {
    const std::int64_t app = addTrackedApp({"us"});
    removeInAnotherProcess(app);
    EXPECT_EQ(refusal("import_astro", {{"file", astroFile(3)}, {"appId", app}}), noApp(app));
    EXPECT_EQ(count("SELECT COUNT(*) FROM instruments"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 0);
}

// The other process removes the app while the import reads its file: the
// import's write then finds the app gone and writes none of its rows, where
// it once kept the reading of the row whose keyword failed.
TEST_F(RemovedRows, AnImportOntoAnAppRemovedMidImportStoresNothing) {
    const std::int64_t app = addTrackedApp({"us"});
    const std::string file = astroFile(2000);
    auto other = otherProcess();
    other->send("BEGIN IMMEDIATE;");
    other->send("DELETE FROM apps WHERE id=" + std::to_string(app) + ";");
    other->send(".print removing");
    ASSERT_EQ(other->readLine(), "removing");
    // The import looks at the app (still there for every reader), reads the
    // file and then waits for the other process's write to end.
    auto import = std::async(std::launch::async, [&] {
        return call("import_astro", {{"file", file}, {"appId", app}});
    });
    EXPECT_EQ(import.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout)
        << "the import did not wait for the other process";
    other->send("COMMIT;");
    other->closeInput();
    ASSERT_EQ(other->wait(), 0);
    const json result = import.get();
    EXPECT_EQ(result["isError"], true) << result.dump().substr(0, 300);
    EXPECT_EQ(result["content"][0]["text"], noApp(app));
    EXPECT_EQ(count("SELECT COUNT(*) FROM instruments"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM terms"), 0);
}

TEST_F(RemovedRows, AnImportOntoAnAppThatStaysIsWhole) {
    const std::int64_t app = addTrackedApp({"us"});
    json done = answer("import_astro", {{"file", astroFile(50)}, {"appId", app}});
    EXPECT_EQ(done["readings"], 50);
    EXPECT_EQ(count("SELECT COUNT(*) FROM instruments"), 50);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE app_id=?", {app}), 50);
}

TEST_F(RemovedRows, AKeyOfferedForARemovedAppIsNotKept) {
    const std::int64_t kept = addTrackedApp({"us"});
    const std::int64_t app = addTrackedApp({"us"});
    removeInAnotherProcess(app);
    EXPECT_EQ(refusal("revenue_get", {{"appId", app}, {"projectId", "proj-gone"}, {"secretKey", "sk_gone"}}),
              noApp(app));
    EXPECT_FALSE(secrets->get(RevenueCat::keyAccount("proj-gone")));
    // Below the server too: the facade's own write refuses it and keeps no key.
    try {
        w().ads().setRevenueCat(app, std::string("proj-gone"), std::string("sk_gone"));
        ADD_FAILURE() << "a key was taken for a removed app";
    } catch (const MissingRowError& error) {
        EXPECT_EQ(error.plainSentence(), noApp(app));
    }
    EXPECT_FALSE(secrets->get(RevenueCat::keyAccount("proj-gone")));
    // An app that is there keeps its key as before.
    answer("revenue_get", {{"appId", kept}, {"projectId", "proj-kept"}, {"secretKey", "sk_kept"}});
    EXPECT_EQ(secrets->get(RevenueCat::keyAccount("proj-kept")), "sk_kept");
    EXPECT_EQ(repo().apps.app(kept)->revenueCatKey, "proj-kept");
}

TEST_F(RemovedRows, ARunIsResumedOnlyForItsOwnApp) {
    const std::int64_t mine = addTrackedApp({"us"});
    const std::int64_t other = addTrackedApp({"us"});
    const std::int64_t gone = addTrackedApp({"us"});
    const std::int64_t otherRun = stoppedRun(other);
    const std::int64_t goneRun = stoppedRun(gone);
    const std::int64_t fetch = repo().jobs.createJob(other, "fetch", 1, std::nullopt, std::nullopt);
    const std::int64_t loose = repo().jobs.createJob(std::nullopt, "appleads", 1, std::nullopt, std::nullopt);
    for (const std::int64_t job : {fetch, loose})
        repo().jobs.updateJob(job, std::nullopt, std::nullopt, std::nullopt, "done");
    removeInAnotherProcess(gone);
    const int jobs = count("SELECT COUNT(*) FROM jobs");
    // The refusal says whose run it is, so the agent can ask for that app.
    EXPECT_EQ(refusal("check_resume", {{"appId", mine}, {"jobId", otherRun}}),
              "Job " + std::to_string(otherRun) + " is a check run of app " + std::to_string(other) +
                  ", not of app " + std::to_string(mine) + ". Nothing was started.");
    EXPECT_EQ(refusal("check_resume", {{"appId", mine}, {"jobId", goneRun}}),
              "Job " + std::to_string(goneRun) + " was a check run of app " + std::to_string(gone) +
                  ", which was removed, not of app " + std::to_string(mine) + ". Nothing was started.");
    EXPECT_EQ(refusal("check_resume", {{"appId", mine}, {"jobId", fetch}}),
              "Job " + std::to_string(fetch) + " is a job of app " + std::to_string(other) +
                  ", not a check run of app " + std::to_string(mine) + ". Nothing was started.");
    EXPECT_EQ(refusal("check_resume", {{"appId", mine}, {"jobId", loose}}),
              "Job " + std::to_string(loose) + " belongs to no app; it is not a check run of app " +
                  std::to_string(mine) + ". Nothing was started.");
    EXPECT_EQ(refusal("check_resume", {{"appId", gone}, {"jobId", goneRun}}),
              MissingRowError::sentence("app", gone, "Nothing was started."));
    EXPECT_EQ(refusal("check_resume", {{"appId", mine}, {"jobId", 4242}}),
              MissingRowError::sentence("job", 4242, "Nothing was started."));
    // The facade holds the same rule for every caller.
    EXPECT_THROW(w().checks().resumeCheck(otherRun, mine), RefusalError);
    EXPECT_THROW(w().checks().resumeCheck(goneRun, gone), MissingRowError);
    waitAll();
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), jobs);
    EXPECT_EQ(repo().jobs.job(otherRun)->status, "stopped");
    // Its own run is resumed.
    const std::int64_t own = stoppedRun(mine);
    EXPECT_TRUE(answer("check_resume", {{"appId", mine}, {"jobId", own}})["jobId"].is_number_integer());
    waitAll();
}

TEST_F(RemovedRows, AQuestionNoAIToolCanAnswerLeavesTheChatAsItWas) {
    const std::int64_t app = addTrackedApp({"us"});
    const fs::path empty = dir.path() / "no-tools";
    fs::create_directories(empty);
    testsupport::ScopedEnv path{"PATH", empty.c_str()};
    const std::string said = refusal("agent_ask", {{"appId", app}, {"text", "What next?"}});
    EXPECT_NE(said.find("Nothing was changed."), std::string::npos) << said;
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat"), 0) << said;
}

}  // namespace
