// The app model's actions over a real database with checks that really run:
// adding and localising keywords, the generic wrapper with its toasts, the
// resumable run, and the screen state that announces only real changes.
#include <QSignalSpy>

#include "FacadeStorage.h"
#include "FixtureWork.h"
#include "ModelRoad.h"
#include "quillmere/model/BoardModel.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/MapModel.h"
#include "quillmere/model/OptimizeModel.h"
#include "stillbrook/facade/keywords/KeywordWork.h"

using namespace modelroad;
using quillmere::AppModel;
using quillmere::OptimizeModel;
using quillmere::Selection;

namespace {

// The localize tests differ in the storefronts of their app, so they share one helper that drives
// the model and hands back what the job left behind.
class ModelActions : public ModelRoad {
protected:
    struct Localized {
        // Stays default-constructed, with toasted false, when localize() left no job row.
        Job job;
        std::int64_t keyword = 0;
        bool toasted = false;
    };

    // Localises one keyword of the app through the model; the ended job, and
    // whether its message came as the toast.
    Localized localizeIn(std::int64_t app) {
        Localized out;
        out.keyword = core->keywords().addKeyword(app, "photo editor", "all", "listing", {}, std::nullopt);
        auto m = model(app);
        // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and
        // so cannot be used in a function that returns one.
        EXPECT_TRUE(settle(*m));
        m->boardModel().localize(out.keyword);
        EXPECT_TRUE(settle(*m));
        auto jobs = fixture([&] { return rowsOf(*core).jobs.jobs(app, false, 10); });
        EXPECT_EQ(jobs.size(), 1u);
        if (jobs.empty()) return out;
        out.job = waitJob(jobs[0].id);
        // The ended job is read from the database, while the toast reaches the model separately,
        // so this keeps the event loop turning for up to 20 seconds. The test for a message comes
        // first because an empty message would equal an empty toast and count as toasted.
        out.toasted =
            QTest::qWaitFor([&] { return out.job.message && m->toast() == out.job.message; }, 20000);
        return out;
    }
};

TEST_F(ModelActions, AddKeywordAddsThePhraseAndChecksItAlone) {
    std::int64_t app = addApp({"us", "gb"});
    std::int64_t old = core->keywords().addKeyword(app, "photo editor", "all", "listing", {}, std::nullopt);
    auto m = model(app);
    ASSERT_TRUE(settle(*m));
    // Empty, one space, and spaces around a tab must all be refused, leaving just the keyword
    // inserted above.
    for (const char* blank : {"", " ", " \t  "}) m->boardModel().addKeyword(blank, "all");
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 1);

    m->boardModel().addKeyword(" filter ", "english");
    ASSERT_TRUE(settle(*m));
    ASSERT_EQ(count("SELECT COUNT(*) FROM keywords"), 2);
    // With exactly two rows, leaving out the old id yields the new one.
    std::int64_t added = count("SELECT id FROM keywords WHERE id<>?", {old});
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM keywords WHERE id=? AND section='idea' AND scope='english'", {added}), 1);
    ASSERT_TRUE(jobsEnd());
    // One keyword in two storefronts makes 2 checks. The old keyword must stay at 0, which shows
    // that adding does not recheck the whole board.
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks WHERE keyword_id=?", {added}), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks WHERE keyword_id=?", {old}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->toast() == "Checked 2 of 2"; }, 20000));
    ASSERT_TRUE(m->shown().board());
    EXPECT_EQ(m->shown().board()->rows.size(), 2u);
}

TEST_F(ModelActions, ActionsWithoutAnAppDoNothing) {
    std::int64_t app = addApp({"us"});
    // A real id, so that localize() below is held back by the missing app and not by an unknown
    // keyword.
    std::int64_t keyword =
        core->keywords().addKeyword(app, "photo editor", "all", "listing", {}, std::nullopt);
    auto m = model();
    m->select(Selection::settings());
    m->boardModel().addKeyword("filter", "all");
    m->boardModel().localize(keyword);
    m->checks().checkNow(false);
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), 0);
    EXPECT_FALSE(m->toast());
}

TEST_F(ModelActions, LocalizeInEnglishMarketsStillChecksEveryCell) {
    auto localized = localizeIn(addApp({"us", "gb"}));
    EXPECT_EQ(localized.job.kind, "localize");
    EXPECT_EQ(localized.job.status, "done");
    EXPECT_EQ(localized.job.message, "Localized 0 markets");
    EXPECT_TRUE(localized.toasted);
    // Both storefronts are English, so nothing needs a new phrase and the message counts 0
    // markets, yet the keyword is still checked in each: 1 x 2 = 2.
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks WHERE keyword_id=?", {localized.keyword}), 2);
}

TEST_F(ModelActions, ALocalizeWhosePhraseSearchFailsFailsTheJob) {
    // No AI tool answers here, so the German phrase cannot be found.
    auto localized = localizeIn(addApp({"us", "de"}));
    EXPECT_EQ(localized.job.status, "failed");
    EXPECT_TRUE(localized.job.message);
    EXPECT_TRUE(localized.toasted);
    // Not even the us cell is checked, although its phrase needs no translation: the failure comes
    // before any check is stored.
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks"), 0);
}

TEST_F(ModelActions, SelectingAnUnreadAppReadsItsListingOnce) {
    std::int64_t unread = rowsOf(*core).apps.insertApp("Lumen", "1000000001", AppKind::mine, {"us"}, "");
    std::int64_t starting = rowsOf(*core).apps.insertApp("PixelBay", "1000000002", AppKind::mine, {"us"}, "");
    // The first run of the other app is already going, in another process.
    Database other(dbPath());
    other.run("INSERT INTO jobs(app_id, kind, status, created) VALUES(?, 'firstrun', 'running', ?)",
              {starting, Clock::nowISO()});
    auto m = model(starting);
    ASSERT_TRUE(settle(*m));
    m->select(Selection::app(unread));
    // The second selection follows with no wait between, so the model must not start another read
    // for the same app.
    m->select(Selection::app(unread));
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs WHERE kind='fetch' AND app_id=?", {starting}), 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return count("SELECT COUNT(*) FROM jobs WHERE kind='fetch' AND status='done'") == 1; }, 20000));
    // Counted over both apps and every status, so a duplicate that is still queued or running
    // would show up too.
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs WHERE kind='fetch'"), 1);
    EXPECT_TRUE(fixture([&] { return rowsOf(*core).apps.app(unread)->lastFetched; }));
}

TEST_F(ModelActions, RunReloadsAndReportsItsOutcome) {
    auto m = model();
    ASSERT_TRUE(settle(*m));
    // One way for an operation to end: the toast it must leave, and the number of apps the model
    // must then list.
    struct Case {
        std::function<std::optional<std::string>(Wrenlow&)> operation;
        std::optional<std::string> toast;
        std::size_t apps;
    };
    // Each operation stores its app before it ends, so the expected count grows 1, 2, 3 over the
    // cases. Even the throwing one leaves a new row that only a reload can bring into the model.
    auto add = [this](const std::string& name) { addApp({"us"}, AppKind::competitor, name); };
    std::vector<Case> cases = {
        {[&](Wrenlow&) {
             add("One");
             return std::optional<std::string>("Tracking One");
         },
         "Tracking One", 1},
        {[&](Wrenlow&) {
             add("Two");
             return std::optional<std::string>();
         },
         std::nullopt, 2},
        {[&](Wrenlow&) -> std::optional<std::string> {
             add("Three");
             // The label given to run() is put in front and a full stop added: "Track" and this
             // text give the toast below.
             throw RefusalError("No app found for \"three\"");
         },
         "Track: No app found for \"three\".", 3},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Clears the last case's toast, so that "Tracking One" cannot linger into the case that
        // expects none.
        m->status().setToast(std::nullopt);
        m->run("Track", cases[i].operation);
        ASSERT_TRUE(settle(*m));
        EXPECT_EQ(m->toast(), cases[i].toast) << i;
        EXPECT_EQ(m->apps().size(), cases[i].apps) << i;  // reloaded either way
    }
}

TEST_F(ModelActions, AStoppedRunIsResumableUntilAJobOfTheAppIsActive) {
    std::int64_t app = addApp({"us", "gb"});
    auto m = model(app);
    ASSERT_TRUE(settle(*m));
    EXPECT_FALSE(m->checks().resumableJob());
    Database other(dbPath());
    // A check run stopped after 1 of 4. The raw string ends just after the opening quote of
    // "since"; the time, the closing quote and the brace are appended to complete the JSON.
    other.run(
        "INSERT INTO jobs(app_id, kind, status, total, progress, created, params) VALUES(?, 'check', "
        "'stopped', "
        "4, 1, ?, ?)",
        {app, Clock::nowISO(), R"({"store":"ios","force":false,"since":")" + Clock::nowISO() + "\"}"});
    // Read on a worker: the first ask starts the read, its answer is kept.
    m->checks().resumableJob();
    ASSERT_TRUE(settle(*m));
    auto job = m->checks().resumableJob();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->status, "stopped");
    // Any active job of the app, of any kind, hides it.
    other.run("INSERT INTO jobs(app_id, kind, status, created) VALUES(?, 'import', 'running', ?)",
              {app, Clock::nowISO()});
    // The new row came through the other connection, so the model has to look again before its
    // kept answer can change.
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    EXPECT_FALSE(m->checks().resumableJob());
}

TEST_F(ModelActions, ScreenStateAnnouncesOnlyRealChanges) {
    std::int64_t app = addApp({"us"});
    auto m = model(app);
    ASSERT_TRUE(settle(*m));
    QSignalSpy hover(&m->mapModel().hoverState(), &quillmere::HoverState::idChanged);
    m->mapModel().setMapHover(5);
    m->mapModel().setMapHover(5);
    m->mapModel().setMapHover(std::nullopt);
    // 5 is a change, the second 5 is not, and clearing is: 2 signals from three calls.
    EXPECT_EQ(hover.count(), 2);
    QSignalSpy scope(&m.get()->optimizeModel(), &OptimizeModel::chatScopeChanged);
    m->optimizeModel().setChatScope("keywords");
    m->optimizeModel().setChatScope("listing");
    // One signal from two calls, so the scope was already "keywords" and only the move to
    // "listing" counts.
    EXPECT_EQ(scope.count(), 1);

    // A storefront the shown app does not list leaves the Map tab at the next apply.
    m->mapModel().setMapMarket("us");
    m->reloadCurrent();
    EXPECT_EQ(m->mapModel().mapMarket(), "us");
    // The app lists only us, so the reload keeps us and drops de.
    m->mapModel().setMapMarket("de");
    m->reloadCurrent();
    EXPECT_FALSE(m->mapModel().mapMarket());

    // A new selection closes the change list and forgets the chosen cell.
    m->boardModel().setChangesOpen(true);
    m->shown().setSelectedCell(quillmere::CellRef{1, "us"});
    // The same app is selected again, and that still counts as a new selection. Both values are
    // read before any settle, so select() must clear them itself, not leave it to a later load.
    m->select(Selection::app(app));
    EXPECT_FALSE(m->boardModel().changesOpen());
    EXPECT_FALSE(m->shown().selectedCell());
    ASSERT_TRUE(settle(*m));
}

}  // namespace
