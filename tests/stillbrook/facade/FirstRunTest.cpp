// The first run's start rules: a brainstorm entry or an unknown app is
// refused, a first run or check under way is joined, and an app whose
// listing cannot be had fails with the sentence that says so.
#include "FacadeTestSupport.h"
#include "stillbrook/ai/AIError.h"
#include "stillbrook/model/TrackedApp.h"

using namespace facadetest;

namespace {

class FirstRun : public FacadeTest {
protected:
    void SetUp() override { open(true); }
};

TEST_F(FirstRun, BrainstormEntriesAndUnknownAppsAreRefusedWithoutAJob) {
    std::int64_t entry = repo().insertApp("Sleep", std::nullopt, AppKind::brainstorm, {"us"}, "Sleep sounds");
    for (std::int64_t id : {entry, std::int64_t(987654)}) {
        EXPECT_EQ(testsupport::errorOf<AIError>([&] { w().startFirstRun(id); }),
                  "Brainstorms get their phrases from the AI");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), 0);
}

TEST_F(FirstRun, AFirstRunOrCheckUnderWayIsJoined) {
    std::int64_t app = addTrackedApp({"us"});
    CellRunParams run;  // a check run has parameters; a probe job has none
    run.store = "ios";
    run.since = "2026-12-15T12:00:00Z";
    for (const std::string kind : {"firstrun", "check"}) {
        std::int64_t running =
            repo().createJob(app, kind, 0, std::string("Working"), kind == "check" ? &run : nullptr);
        repo().createJob(app, "brainstorm", 0, std::string("Asking for ideas"));
        int before = count("SELECT COUNT(*) FROM jobs");
        EXPECT_EQ(w().startFirstRun(app), running) << kind;
        EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), before) << kind;
        db().run("UPDATE jobs SET status='done'", {});
    }
}

TEST_F(FirstRun, AnAppWithoutAListingToReadFailsWithTheUnreachableSentence) {
    std::int64_t app = repo().insertApp("Lumen", std::nullopt, AppKind::mine, {"us"}, "");
    std::int64_t id = w().startFirstRun(app);
    auto row = repo().job(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->kind, "firstrun");
    EXPECT_EQ(row->total, 0);
    Job done = waitJob(id);
    EXPECT_EQ(done.status, "failed");
    EXPECT_EQ(done.message, std::string(Wrenlow::firstRunUnreachable));
}

TEST_F(FirstRun, CheckingLineNamesThePhraseAndTheUpperCaseMarket) {
    EXPECT_EQ(Wrenlow::firstRunCheckingLine("photo editor", "us"), "Checking \u201Cphoto editor\u201D \u00B7 US");
}

}  // namespace
