// Verdicts on logged listing changes: which changes are judged, over which
// cells and search installs, and when a stored verdict is written or cleared.
#include "AuditFixture.h"

#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/model/ChangeEntry.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/scoring/Verdicts.h"

using namespace facadetest;

namespace {

// Logs listing changes with chosen dates, stores and flags, runs judgeChanges and reads each
// change back to see whether its verdict was written, kept or cleared. A second test feeds funnel
// rows to searchInstalls and checks which fall inside its windows. Dates are fixed and count from
// the fixture's today, 2026-12-15, which is the day new verdicts carry. Each test sets app first,
// since change() looks only among that app's changes.
class AuditVerdicts : public AuditTest {
protected:
    void reading(std::int64_t keyword, const std::string& front, const std::string& day, int rank) {
        CheckRecord c;
        c.keywordId = keyword;
        c.storefront = front;
        c.store = "ios";
        c.day = day;
        c.term = "photo editor";
        c.rank = rank;
        repo().readings.saveCheck(c, "check");
    }
    // Reads the log afresh on each call, so it shows what judgeChanges has just stored; an id not
    // in the app's log gives nullopt.
    std::optional<ChangeEntry> change(std::int64_t id) {
        for (auto& c : repo().audits.changes(app))
            if (c.id == id) return c;
        return std::nullopt;
    }
    std::int64_t app = 0;
};

TEST_F(AuditVerdicts, PendingChangesAreJudgedAndOthersLeftAlone) {
    app = addTrackedApp({"us", "de"});
    std::int64_t k = w().keywords().addKeyword(app, "photo editor", "all", "listing", {}, std::nullopt);
    // One reading on each side of the 1 November change, rank 20 two days before and rank 5
    // twenty-one days after, gives the judge something to compare.
    reading(k, "us", "2026-10-30", 20);
    reading(k, "us", "2026-11-22", 5);
    std::int64_t judged =
        repo().audits.logChange(app, "2026-11-01", "ios", std::nullopt, "keywords", "a", "b", "app");
    std::int64_t held =
        repo().audits.logChange(app, "2026-11-01", "ios", "de-DE", "held out", {}, {}, "app", {}, true);
    std::int64_t play =
        repo().audits.logChange(app, "2026-11-01", "play", std::nullopt, "title", "a", "b", "app");
    // Only five days old on 15 December, so it is still being measured and no verdict is stored.
    std::int64_t recent =
        repo().audits.logChange(app, "2026-12-10", "ios", std::nullopt, "subtitle", "a", "b", "app");
    std::int64_t provisional =
        repo().audits.logChange(app, "2026-12-12", "ios", std::nullopt, "name", "a", "b", "app");
    repo().audits.setVerdict(provisional, "no cells", "none yet");
    std::int64_t final_ =
        repo().audits.logChange(app, "2026-10-01", "ios", std::nullopt, "name", "a", "b", "app");
    repo().audits.setVerdict(final_, "worked", "kept");
    // Moves the judging date to 29 days after the change. A verdict settled by then is not judged
    // again, so this date must survive the run.
    db().run("UPDATE changelog SET judged_at='2026-10-30' WHERE id=?", {final_});

    w().audits().judgeChanges(app);
    auto done = change(judged);
    ASSERT_TRUE(done->verdict);
    EXPECT_NE(*done->verdict, "measuring");
    EXPECT_EQ(done->judgedAt, "2026-12-15");
    EXPECT_FALSE(change(held)->verdict);
    EXPECT_FALSE(change(play)->verdict);
    EXPECT_FALSE(change(recent)->verdict);
    EXPECT_FALSE(change(provisional)->verdict);  // "measuring" withdraws a provisional verdict
    EXPECT_FALSE(change(provisional)->judgedAt);
    EXPECT_EQ(change(final_)->judgedAt, "2026-10-30");

    // Unchanged readings write nothing the second time.
    db().run("UPDATE changelog SET judged_at='2026-12-01' WHERE id=?", {judged});
    w().audits().judgeChanges(app);
    EXPECT_EQ(change(judged)->verdict, done->verdict);
    // The date is checked only for verdicts outside installsOnly() and other than "no cells"; for
    // those the test makes no claim about a rewrite.
    if (!::stillbrook::Verdicts::installsOnly().count(*done->verdict) && *done->verdict != "no cells") {
        EXPECT_EQ(change(judged)->judgedAt, "2026-12-01");
    }
    EXPECT_NO_THROW(w().audits().judgeChanges(99999));
}

TEST_F(AuditVerdicts, SearchInstallsCountTwentyOneDaysEachSide) {
    app = addTrackedApp({"us"});
    // Without any funnel rows the result is nullopt, unlike the pair of zeros that an empty
    // storefront list gives at the end.
    EXPECT_EQ(w().audits().searchInstalls(app, {"us"}, "2026-11-01"), std::nullopt);
    // The download numbers tell which rows were added up. Only 1 and 10 belong: a window one day
    // too long would give 101 or 110, and counting the day itself would add 1000.
    for (const auto& [date, territory, source, downloads] :
         std::vector<std::tuple<std::string, std::string, std::string, int>>{
             {"2026-10-11", "us", "App Store search", 1},     // 21 days before
             {"2026-10-10", "us", "App Store search", 100},   // 22 days before
             {"2026-11-01", "us", "App Store search", 1000},  // the day itself
             {"2026-11-22", "us", "App Store search", 10},    // 21 days after
             {"2026-11-23", "us", "App Store search", 100},
             {"2026-11-05", "de", "App Store search", 100},
             {"2026-11-05", "us", "App Store browse", 100}})
        repo().funnel.saveFunnel(app, date, territory, source, 1, 1, 1, downloads);
    EXPECT_EQ(w().audits().searchInstalls(app, {"us"}, "2026-11-01"),
              (std::pair<std::int64_t, std::int64_t>{1, 10}));
    EXPECT_EQ(w().audits().searchInstalls(app, {}, "2026-11-01"),
              (std::pair<std::int64_t, std::int64_t>{0, 0}));
}

}  // namespace
