// The app model's loading of the shown app's data and its start-up over a
// real database with checks that really run: the board and what is built
// from it, the stale copy shown before the fresh one, a lost race cached but
// not shown, the look-ahead, landed cells, one toast per finished job, and
// the start selection's fallbacks.
#include <QSignalSpy>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "FacadeStorage.h"
#include "FixtureWork.h"
#include "ModelRoad.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/ShownAppModel.h"
#include "quillmere/model/WorkPool.h"
#include "quillmere/window/MainWindow.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/model/Version.h"
#include "stillbrook/platform/UserDefaults.h"
#include "stillbrook/telemetry/Telemetry.h"

using namespace modelroad;
using quillmere::AppModel;
using quillmere::MainTab;
using quillmere::Selection;
using quillmere::ShownAppModel;

namespace {

class ModelLoad : public ModelRoad {};

// Every field of the shown data equals what a whole load of the app in the
// store reads now (`whole`).
void expectAsAWholeLoad(AppModel& m, const ShownAppModel::AppData& whole) {
    const ShownAppModel& shown = m.shown();
    EXPECT_EQ(shown.board(), whole.board);
    EXPECT_EQ(shown.boardOverview(), whole.boardOverview);
    EXPECT_EQ(shown.losing(), whole.losing);
    EXPECT_EQ(shown.audit(), whole.audit);
    EXPECT_EQ(shown.reachAudit(), whole.reachAudit);
    EXPECT_EQ(shown.chat(), whole.chat);
    EXPECT_EQ(shown.opportunities(), whole.opportunities);
    EXPECT_EQ(shown.changes(), whole.changes);
    EXPECT_EQ(shown.history(), whole.history);
    EXPECT_EQ(shown.historyByMarket(), whole.historyByMarket);
    EXPECT_EQ(shown.funnel(), whole.funnel);
    EXPECT_EQ(shown.lastDigest(), whole.digest);
    EXPECT_EQ(shown.digestSeen(), whole.digestSeen);
}

TEST_F(ModelLoad, ShowsTheBoardAndWhatIsBuiltFromIt) {
    std::int64_t app = addApp({"us", "gb"});
    std::int64_t keyword =
        core->keywords().addKeyword(app, "photo editor", "all", "listing", {}, std::nullopt);
    ASSERT_EQ(waitJob(core->checks().runCheck(app, std::nullopt, std::nullopt, false)).status, "done");
    auto m = model(app);
    ASSERT_TRUE(settle(*m));
    ASSERT_TRUE(m->shown().board());
    ASSERT_EQ(m->shown().board()->rows.size(), 1u);
    EXPECT_EQ(m->shown().board()->rows[0].keyword.id, keyword);
    EXPECT_TRUE(m->shown().board()->rows[0].cells.at("us").check);
    EXPECT_EQ(m->shown().history().size(), 2u);
    // What the facade builds from the same board.
    EXPECT_EQ(m->shown().opportunities(),
              fixture([&] { return core->reports().opportunities(*m->shown().board()); }));
    EXPECT_EQ(m->shown().losing(), fixture([&] { return core->reports().losingTo(app, "ios"); }));
    EXPECT_EQ(m->shown().lastDigest(), fixture([&] { return core->setup().lastChanges(app, "ios"); }));
    // No selection empties the board only.
    m->select(Selection::none());
    EXPECT_FALSE(m->shown().board());
    EXPECT_EQ(m->shown().history().size(), 2u);
}

TEST_F(ModelLoad, AStaleCopyShowsAtOnceAndTheFreshDataFollows) {
    std::int64_t app = addApp({"us"});
    auto m = model(app);
    ASSERT_TRUE(settle(*m));
    EXPECT_TRUE(m->shown().chat().empty());
    // Another connection writes, as a job or another process would.
    Database other(dbPath());
    other.run(
        "INSERT INTO chat(app_id, scope, role, text, actions, created) VALUES(?, 'keywords', 'user', 'hi', "
        "'[]', '2026-12-15T12:00:00Z')",
        {app});
    QSignalSpy chat(&m.get()->shown(), &ShownAppModel::chatChanged);
    QSignalSpy board(&m.get()->shown(), &ShownAppModel::boardChanged);
    m->reloadCurrent();
    EXPECT_TRUE(m->shown().chat().empty());  // the stale copy, until the load reports back
    ASSERT_TRUE(settle(*m));
    ASSERT_EQ(m->shown().chat().size(), 1u);
    EXPECT_EQ(chat.count(), 1);
    EXPECT_EQ(board.count(), 0);  // an unchanged field is not announced
}

// A reload asked while the same data is loading waits for that load and
// then loads once, however often it was asked: two copies of a large board
// are never built side by side.
TEST_F(ModelLoad, AReloadAskedWhileTheSameDataLoadsWaitsAndLoadsOnce) {
    std::int64_t app = addApp({"us"});
    auto m = model(app);
    ASSERT_TRUE(settle(*m));
    Database other(dbPath());
    const std::string say =
        "INSERT INTO chat(app_id, scope, role, text, actions, created) VALUES(?, 'keywords', "
        "'user', ?, '[]', '2026-12-15T12:00:00Z')";
    other.run(say, {app, std::string("first")});
    const int loads = m->shown().loadCount();
    m->reloadCurrent();
    // The first load has read before the second message lands, however slow
    // its worker is: its answer then waits for this thread, which has not
    // taken it yet, so the load is still on its way for the asks below.
    ASSERT_TRUE(quillmere::workPool().waitForDone(20000));
    other.run(say, {app, std::string("second")});
    m->reloadCurrent();
    m->reloadCurrent();
    // Whether the data changed is the worker's answer: a load counts once it
    // is back. The first and one more for all the asks made meanwhile.
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(m->shown().loadCount(), loads + 2);
    ASSERT_EQ(m->shown().chat().size(), 2u);
    EXPECT_EQ(m->shown().chat()[1].text, "second");
    // Nothing newer: asking again loads nothing.
    m->reloadCurrent();
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(m->shown().loadCount(), loads + 2);
}

TEST_F(ModelLoad, ALoadThatLostTheRaceIsCachedButNotShown) {
    std::int64_t a = addApp({"us"}, AppKind::mine, "Alpha");
    std::int64_t b = addApp({"us"}, AppKind::mine, "Beta");
    rowsOf(*core).audits.addChat(b, "keywords", "user", "about beta", {});
    auto m = model(a);
    ASSERT_TRUE(settle(*m));
    m->select(Selection::app(b));
    ASSERT_TRUE(settle(*m));
    fixture([&] { return rowsOf(*core).audits.addChat(a, "keywords", "user", "about alpha", {}); });
    m->select(Selection::app(a));
    m->select(Selection::app(b));  // before Alpha's fresh load reports back
    ASSERT_TRUE(settle(*m));
    ASSERT_EQ(m->shown().chat().size(), 1u);
    EXPECT_EQ(m->shown().chat()[0].text, "about beta");
    // Alpha's result was kept: showing it again loads nothing.
    int loads = m->shown().loadCount();
    m->select(Selection::app(a));
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(m->shown().loadCount(), loads);
    ASSERT_EQ(m->shown().chat().size(), 1u);
    EXPECT_EQ(m->shown().chat()[0].text, "about alpha");
}

// The database has one connection, and a large app's first load holds it
// for hundreds of milliseconds. The window's build reads on the GUI thread,
// so the start's background work waits until the window has read; without a
// window, only until the event loop runs.
TEST_F(ModelLoad, TheStartsBackgroundWorkWaitsUntilTheWindowHasRead) {
    const std::string fetches = "SELECT COUNT(*) FROM jobs WHERE kind='fetch'";
    // Never read, so that showing it starts a listing read of its own.
    std::int64_t unread = rowsOf(*core).apps.insertApp("Lumen", "1000000001", AppKind::mine, {"us"}, "");
    core->keywords().addKeyword(unread, "photo editor", "all", "listing", {}, std::nullopt);
    auto m = model(unread);
    ASSERT_TRUE(m->busy());
    // Nothing of the model's is on the pool yet: no listing job was made.
    ASSERT_TRUE(quillmere::workPool().waitForDone(20000));
    EXPECT_EQ(count(fetches), 0);
    {
        quillmere::MainWindow window(*m, "/opt/Tessarine/tessarine");
        // Built: the work has begun, before the event loop ran.
        ASSERT_TRUE(quillmere::workPool().waitForDone(20000));
        EXPECT_EQ(count(fetches), 1);
        ASSERT_TRUE(settle(*m));
        ASSERT_TRUE(m->shown().board());
        EXPECT_EQ(m->shown().board()->rows.size(), 1u);
    }
    ASSERT_TRUE(jobsEnd());
    // No window: the work begins with the event loop.
    std::int64_t read = addApp({"us"}, AppKind::mine, "Read");
    auto alone = model(read);
    ASSERT_TRUE(settle(*alone));
    ASSERT_TRUE(alone->shown().board());
    EXPECT_EQ(alone->selection(), Selection::app(read));
}

// Showing the window right after its build reads nothing again: by then the
// start's load of a large app holds the database.
TEST_F(ModelLoad, TheWindowsFirstShowDoesNotWaitForTheDatabase) {
    std::int64_t app = addApp({"us"});
    auto m = model(app);
    quillmere::MainWindow window(*m, "/opt/Tessarine/tessarine");
    ASSERT_TRUE(settle(*m));
    // Another thread of the process holds the connection, as a long load does.
    std::promise<void> holding, release;
    std::atomic<bool> held{false};
    std::thread holder([&] {
        dbOf(*core).transaction([&] {
            held = true;
            holding.set_value();
            release.get_future().wait_for(std::chrono::seconds(10));
            held = false;
        });
    });
    holding.get_future().wait();
    window.show();
    const bool shownWhileHeld = held;
    release.set_value();
    holder.join();
    EXPECT_TRUE(shownWhileHeld);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
}

TEST_F(ModelLoad, PollsThatFindNoChangeReloadNothing) {
    std::int64_t app = addApp({"us"});
    auto m = model(app);
    ASSERT_TRUE(settle(*m));
    int loads = m->shown().loadCount();
    QSignalSpy data(&m.get()->shown(), &ShownAppModel::dataChanged);
    for (int i = 0; i < 3; ++i) {
        m->checks().poll();
        ASSERT_TRUE(settle(*m));
    }
    EXPECT_EQ(m->shown().loadCount(), loads);
    EXPECT_EQ(data.count(), 0);
}

TEST_F(ModelLoad, TheLookAheadCachesOtherAppsButNotBrainstorms) {
    std::int64_t mine = addApp({"us"}, AppKind::mine, "Mine");
    std::int64_t rival = addApp({"us"}, AppKind::competitor, "Rival");
    std::int64_t idea = addApp({"us"}, AppKind::brainstorm, "Idea");
    auto m = model(mine);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->shown().cache().cached(rival); }, 15000));
    EXPECT_FALSE(m->shown().cache().cached(idea));
    ASSERT_TRUE(settle(*m));
    int loads = m->shown().loadCount();
    m->select(Selection::app(rival));
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(m->shown().loadCount(), loads);
    m->select(Selection::app(idea));
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(m->shown().loadCount(), loads + 1);
}

TEST_F(ModelLoad, SnapshotModelsLoadAtOnceAndLookNoFurther) {
    std::int64_t mine = addApp({"us"}, AppKind::mine, "Mine");
    std::int64_t rival = addApp({"us"}, AppKind::competitor, "Rival");
    rowsOf(*core).audits.addChat(mine, "keywords", "user", "hello", {});
    AppModel m(core, true, std::nullopt, std::nullopt);
    ASSERT_EQ(m.shown().chat().size(), 1u);  // no waiting
    QTest::qWait(2000);
    EXPECT_FALSE(m.shown().cache().cached(rival));
    EXPECT_TRUE(m.settingsModel().aiStatus().empty());
}

TEST_F(ModelLoad, FreshlyCheckedCellsAreMarkedLandedForTheirHold) {
    std::int64_t app = addApp({"us", "gb"});
    std::int64_t keyword =
        core->keywords().addKeyword(app, "photo editor", "all", "listing", {}, std::nullopt);
    // Yesterday's readings, so that today's differ from them.
    Clock::fixedNow = facadetest::testNow() - std::chrono::hours(24);
    ASSERT_EQ(waitJob(core->checks().runCheck(app, std::nullopt, std::nullopt, false)).status, "done");
    Clock::fixedNow = facadetest::testNow();
    auto m = model(app);
    ASSERT_TRUE(settle(*m));
    // What was there when the app was selected is not news.
    EXPECT_TRUE(m->shown().landing().cells().empty());

    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> marked, cleared;
    QObject::connect(&m->shown().landing().state(), &quillmere::LandedState::cellsChanged, [&] {
        if (!m->shown().landing().cells().empty() && !marked) marked = Clock::now();
        if (m->shown().landing().cells().empty() && marked && !cleared) cleared = Clock::now();
    });
    // Only the British cell is checked today.
    fixture(
        [&] { return core->checks().runCheck(app, std::vector<std::string>{"gb"}, std::nullopt, false); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return marked.has_value(); }, 20000));
    ASSERT_EQ(m->shown().landing().cells().size(), 1u);
    EXPECT_EQ(m->shown().landing().cells().begin()->first, (quillmere::CellRef{keyword, "gb"}));
    // The hold counts from the mark's own stamp, taken just before the
    // signal that reported it: measured from the signal, a timer that fires
    // on time would look a few microseconds short.
    const Clock::time_point stamp = m->shown().landing().cells().begin()->second;
    EXPECT_LE(stamp, *marked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cleared.has_value(); }, 10000));
    EXPECT_GE(*cleared - stamp, quillmere::LandedCells::landedHold);
}

// A check of the shown app stores its readings one by one: the poll that
// first finds the check begun, and each poll that finds only its progress
// moved, show the new readings in their cells (marked as landed) and in the
// board's head without reading the whole app again; once the check has
// ended the whole app is read once more.
TEST_F(ModelLoad, AReadingThatLandsDuringACheckShowsWithoutAWholeReload) {
    std::int64_t app = addApp({"us", "gb"});
    const std::int64_t editor =
        fixture([&] { return rowsOf(*core).keywords.addKeyword(app, "photo editor"); });
    const std::int64_t filter =
        fixture([&] { return rowsOf(*core).keywords.addKeyword(app, "photo filter"); });
    auto m = model(app);
    ASSERT_TRUE(settle(*m));
    ASSERT_TRUE(m->shown().board());
    EXPECT_EQ(m->shown().boardOverview()->summary.cells, 0);
    const int loads = m->shown().loadCount();

    const std::int64_t job = runningCheck(app, 4);
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    ASSERT_TRUE(m->checks().activeJob(app));
    EXPECT_EQ(m->shown().loadCount(), loads) << "the check's start reloaded the whole app";

    auto land = [&](std::int64_t keyword, const std::string& market, int rank, int progress) {
        fixture([&] {
            CheckRecord reading;
            reading.keywordId = keyword;
            reading.storefront = market;
            reading.store = "ios";
            reading.day = Clock::today();
            reading.term = keyword == editor ? "photo editor" : "photo filter";
            reading.rank = rank;
            reading.resultsSeen = 50;
            rowsOf(*core).readings.saveCheck(reading, "check");
            rowsOf(*core).jobs.setJobProgress(job, progress);
            return true;
        });
        m->checks().poll();
        ASSERT_TRUE(settle(*m));
    };
    auto rankOf = [&](std::int64_t keyword, const std::string& market) -> std::optional<int> {
        for (const auto& row : m->shown().board()->rows)
            if (row.keyword.id == keyword && row.cells.at(market).check)
                return row.cells.at(market).check->rank;
        return std::nullopt;
    };
    // The rest of the data stays the one its load made: a large app's
    // history and audit are not copied and compared for every reading.
    const auto* history = &m->shown().history();
    const auto* audit = &m->shown().audit();
    land(editor, "gb", 7, 1);
    EXPECT_EQ(&m->shown().history(), history) << "the whole app's data was copied for one reading";
    EXPECT_EQ(&m->shown().audit(), audit);
    EXPECT_EQ(m->shown().changedRows(), std::vector<std::int64_t>{editor});
    EXPECT_EQ(rankOf(editor, "gb"), 7);
    EXPECT_FALSE(rankOf(editor, "us"));
    EXPECT_EQ(m->shown().boardOverview()->summary.cells, 1);
    land(filter, "us", 3, 2);
    EXPECT_EQ(rankOf(filter, "us"), 3);
    EXPECT_EQ(rankOf(editor, "gb"), 7);
    EXPECT_EQ(m->shown().boardOverview()->summary.cells, 2);
    EXPECT_EQ(m->shown().boardOverview()->summary.top10, 2);
    EXPECT_TRUE(m->shown().landing().cells().count(quillmere::CellRef{filter, "us"}));
    EXPECT_EQ(m->shown().loadCount(), loads) << "a reading reloaded the whole app";
    // The board as a whole load builds it.
    EXPECT_EQ(*m->shown().board(), fixture([&] { return core->reports().board(app, "ios", false); }));

    fixture([&] {
        rowsOf(*core).jobs.updateJob(job, 2, std::nullopt, std::string("Checked 2 of 4"),
                                     std::string("done"));
        return true;
    });
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(m->shown().loadCount(), loads) << "the check's end read the whole app again";
    EXPECT_EQ(rankOf(filter, "us"), 3);
    expectAsAWholeLoad(*m, fixture([&] { return quillmere::loadShownApp(*core, app, "ios", false); }));
}

// A followed check's end reads only what the run changed, and the window
// then shows what a whole load would: the rows, the summary, the history and
// the rivals ahead (moved or not by the run), in either store shown.
TEST_F(ModelLoad, AFollowedChecksEndShowsWhatAWholeLoadReads) {
    struct Case {
        const char* name;
        std::string store;
        bool rivals;
    };
    for (const Case& c : {Case{"rivals ahead move", "ios", true}, Case{"no rival moves", "ios", false},
                          Case{"Google Play shown", "play", true}}) {
        SCOPED_TRACE(c.name);
        std::int64_t app = addApp({"us", "gb"});
        std::vector<std::int64_t> keywords;
        for (const char* phrase : {"photo editor", "photo filter", "collage maker"})
            keywords.push_back(fixture([&] { return rowsOf(*core).keywords.addKeyword(app, phrase); }));
        // A reading with three apps on its first page, named by `page`.
        auto reading = [&](std::int64_t keyword, const std::string& market, const std::string& day, int rank,
                           int page) {
            CheckRecord r;
            r.keywordId = keyword;
            r.storefront = market;
            r.store = "ios";
            r.day = day;
            r.term = keyword == keywords[0]   ? "photo editor"
                     : keyword == keywords[1] ? "photo filter"
                                              : "collage maker";
            r.rank = rank;
            r.resultsSeen = 50;
            r.difficulty = 30 + rank;
            for (int i = 0; i < 3; ++i)
                r.topApps.push_back(
                    stillbrook::StoreApp{"99" + std::to_string(page) + std::to_string(i),
                                         "Rival " + std::to_string(page) + std::to_string(i)});
            rowsOf(*core).readings.saveCheck(r, "check");
        };
        // Yesterday's readings, each with its first page ahead of the app.
        fixture([&] {
            if (c.store == "play")
                dbOf(*core).run("UPDATE apps SET play_package='com.lumen.photo' WHERE id=?", {app});
            for (auto keyword : keywords)
                for (const char* market : {"us", "gb"})
                    reading(keyword, market, Clock::addDays(Clock::today(), -1), 5, 1);
            return true;
        });
        auto m = model(app);
        if (c.store == "play") m->switchStore("play");
        ASSERT_TRUE(settle(*m));
        ASSERT_EQ(m->store(), c.store);
        ASSERT_TRUE(m->shown().board());
        const int loads = m->shown().loadCount();
        const std::int64_t job = runningCheck(app, 3);
        m->checks().poll();
        ASSERT_TRUE(settle(*m));
        int progress = 0;
        // Today's readings move the ranks; the rivals ahead move only when
        // the case has a new first page and ranks above it.
        for (auto [keyword, market, rank] :
             {std::tuple{keywords[0], "us", 2}, {keywords[1], "gb", 12}, {keywords[0], "gb", 7}}) {
            fixture([&] {
                reading(keyword, market, Clock::today(), c.rivals ? rank : rank + 4, c.rivals ? rank : 1);
                rowsOf(*core).jobs.setJobProgress(job, ++progress);
                return true;
            });
            m->checks().poll();
            ASSERT_TRUE(settle(*m));
        }
        fixture([&] {
            rowsOf(*core).jobs.updateJob(job, 3, std::nullopt, std::string("Checked 3 of 3"),
                                         std::string("done"));
            return true;
        });
        m->checks().poll();
        ASSERT_TRUE(settle(*m));
        EXPECT_FALSE(m->checks().activeJob(app));
        if (c.store == "ios") {
            EXPECT_EQ(m->shown().loadCount(), loads) << "the end read the whole app";
        }
        const auto whole = fixture([&] { return quillmere::loadShownApp(*core, app, c.store, false); });
        // The App Store's rivals ahead; the Google Play view has its own.
        if (c.rivals && c.store == "ios") {
            EXPECT_FALSE(whole.losing.empty());
        }
        expectAsAWholeLoad(*m, whole);
    }
}

// A check that ends stores its last reading and its end at once: the
// reading shows as the others did, before the whole load that the end asks
// for (on a large board that load takes most of a second).
TEST_F(ModelLoad, TheLastReadingOfACheckShowsBeforeTheWholeLoadAtItsEnd) {
    std::int64_t app = addApp({"us", "gb"});
    const std::int64_t editor =
        fixture([&] { return rowsOf(*core).keywords.addKeyword(app, "photo editor"); });
    auto m = model(app);
    ASSERT_TRUE(settle(*m));
    ASSERT_TRUE(m->shown().board());
    const int loads = m->shown().loadCount();
    const std::int64_t job = runningCheck(app, 2);
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    auto store = [&](const std::string& market, int rank) {
        CheckRecord reading;
        reading.keywordId = editor;
        reading.storefront = market;
        reading.store = "ios";
        reading.day = Clock::today();
        reading.term = "photo editor";
        reading.rank = rank;
        reading.resultsSeen = 50;
        rowsOf(*core).readings.saveCheck(reading, "check");
    };
    fixture([&] {
        store("us", 5);
        rowsOf(*core).jobs.setJobProgress(job, 1);
        return true;
    });
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    ASSERT_EQ(m->shown().loadCount(), loads);

    // What the board showed each time it changed, and how many whole loads
    // had come back by then.
    struct Shown {
        int loads;
        std::optional<int> gb;
    };
    std::vector<Shown> shown;
    QObject::connect(&m.get()->shown(), &ShownAppModel::boardChanged, m.get(), [&] {
        std::optional<int> gb;
        for (const auto& row : m->shown().board()->rows)
            if (row.keyword.id == editor && row.cells.at("gb").check) gb = row.cells.at("gb").check->rank;
        shown.push_back({m->shown().loadCount(), gb});
    });
    fixture([&] {
        store("gb", 8);
        rowsOf(*core).jobs.updateJob(job, 2, std::nullopt, std::string("Checked 2 of 2"),
                                     std::string("done"));
        return true;
    });
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().loads, loads) << "the last reading waited for the whole load";
    EXPECT_EQ(shown.front().gb, 8);
    EXPECT_EQ(m->shown().loadCount(), loads) << "the check's end read the whole app again";
    EXPECT_FALSE(m->checks().activeJob(app));
    expectAsAWholeLoad(*m, fixture([&] { return quillmere::loadShownApp(*core, app, "ios", false); }));
}

TEST_F(ModelLoad, EachFinishedJobGivesOneToast) {
    auto m = model();
    ASSERT_TRUE(settle(*m));
    Database other(dbPath());
    auto insert = [&](const char* status, const char* message) {
        // Without a process id, so that no reaping ends them.
        other.run(
            "INSERT INTO jobs(kind, status, total, progress, message, created) "
            "VALUES('import', ?, 1, 0, ?, '2026-12-15T12:00:00Z')",
            {status, message ? SQLValue(message) : SQLValue()});
    };
    insert("running", "older");
    insert("running", nullptr);
    insert("done", "finished unseen");
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    EXPECT_FALSE(m->toast());  // a job never seen active gives none
    ASSERT_EQ(m->jobs().size(), 3u);

    QSignalSpy toasts(&m->status(), &quillmere::StatusState::toastChanged);
    // Both running jobs finish in the same tick: one toast, of the newest.
    other.run("UPDATE jobs SET status='done' WHERE status='running'");
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(toasts.count(), 1);
    EXPECT_EQ(m->toast(), "Done");
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(toasts.count(), 1);
}

TEST_F(ModelLoad, AFinishedCheckToastsItsMessage) {
    std::int64_t app = addApp({"us"});
    core->keywords().addKeyword(app, "photo editor", "all", "listing", {}, std::nullopt);
    auto m = model(app);
    ASSERT_TRUE(settle(*m));
    // The usage event of the run, with its size as a range.
    auto previous = Telemetry::defaults();
    Telemetry::setDefaults(std::make_shared<platform::UserDefaults>());
    std::mutex lock;
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> events;
    Telemetry::setSink([&](const std::string& name, const std::map<std::string, std::string>& parameters) {
        std::lock_guard guard(lock);
        events.emplace_back(name, parameters);
    });
    m->checks().checkNow(false);
    ASSERT_TRUE(settle(*m));
    Telemetry::setSink({});
    Telemetry::setDefaults(previous);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "check_run");
    EXPECT_EQ(events[0].second, (std::map<std::string, std::string>{{"cells", "1-10"}}));
    EXPECT_EQ(m->toast(), "Checking Lumen Photo Editor");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->toast() == "Checked 1 of 1"; }, 20000));
    EXPECT_FALSE(m->checks().activeJob(app));
}

TEST_F(ModelLoad, StartingTellsTheOpeningAndAnInstalledUpdateOnce) {
    auto previous = Telemetry::defaults();
    auto store = std::make_shared<platform::UserDefaults>();
    Telemetry::setDefaults(store);
    std::mutex lock;
    std::vector<std::string> events;
    Telemetry::setSink([&](const std::string& name, const std::map<std::string, std::string>&) {
        std::lock_guard guard(lock);
        events.push_back(name);
    });
    auto start = [&](bool snapshot) {
        AppModel m(core, snapshot, std::nullopt, std::nullopt);
        EXPECT_TRUE(settle(m));
    };
    start(false);  // first start: nothing stored before
    start(false);  // the same build again
    store->set(std::string(Telemetry::lastBuildKey), std::int64_t(AppVersion::build - 1));
    start(false);  // a lower build ran last
    start(true);   // a snapshot model tells nothing
    Telemetry::setSink({});
    Telemetry::setDefaults(previous);
    EXPECT_EQ(events, (std::vector<std::string>{"app_open", "app_open", "update_installed", "app_open"}));
}

struct StartCase {
    const char* name;
    std::vector<AppKind> kinds;          // apps added in this order
    std::optional<std::string> lastApp;  // "#n" stands for the id of the n-th app
    std::optional<std::string> lastTab;
    int selected;  // index of the app selected; -1 for none, -2 for the first in the list
    MainTab tab;
};

class StartChoice : public ModelLoad, public ::testing::WithParamInterface<StartCase> {};
// Names the case in the test list by its name, not by its bytes.
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(StartChoice, FallsBackInOrder) {
    const StartCase& c = GetParam();
    std::vector<std::int64_t> ids;
    for (AppKind kind : c.kinds) ids.push_back(addApp({"us"}, kind, "App " + std::to_string(ids.size())));
    if (c.lastApp) {
        std::string text = *c.lastApp;
        if (text.starts_with("#")) text = std::to_string(ids.at(std::stoi(text.substr(1))));
        rowsOf(*core).settings.setKV("ui.lastApp", text);
    }
    if (c.lastTab) rowsOf(*core).settings.setKV("ui.lastTab", *c.lastTab);
    auto m = model();
    ASSERT_TRUE(settle(*m));
    if (c.selected == -2) {
        ASSERT_FALSE(m->apps().empty());
        EXPECT_EQ(m->selection(), Selection::app(m->apps().front().id));
    } else {
        EXPECT_EQ(m->selection(), c.selected < 0 ? Selection::none() : Selection::app(ids.at(c.selected)));
    }
    EXPECT_EQ(m->tab(), c.tab);
    // A start on the board writes no tab back; another tab is written as read.
    EXPECT_EQ(fixture([&] { return rowsOf(*core).settings.kv("ui.lastTab"); }), c.lastTab);
}

INSTANTIATE_TEST_SUITE_P(
    Model, StartChoice,
    ::testing::Values(
        StartCase{"empty", {}, std::nullopt, std::nullopt, -1, MainTab::board},
        StartCase{"remembered", {AppKind::mine, AppKind::competitor}, "#1", "map", 1, MainTab::map},
        StartCase{
            "deletedFallsToOwn", {AppKind::competitor, AppKind::mine}, "999", "history", 1, MainTab::history},
        StartCase{"onlyOthers",
                  {AppKind::competitor, AppKind::brainstorm},
                  std::nullopt,
                  "Board",
                  -2,
                  MainTab::board},
        StartCase{"garbled", {AppKind::brainstorm, AppKind::mine}, "12abc", "nothing", 1, MainTab::board}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
