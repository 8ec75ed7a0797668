// The readings of a running check reach the shown board as patches of it:
// those a check of this process stores at once, told by the facade's sink,
// those of another process by the poll, the last ones by the run's end. Over
// a real database file with the facade tests' fake stores, so that the check
// really runs.
#include <QSignalSpy>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "ChildProcess.h"
#include "FacadeStorage.h"
#include "FixtureWork.h"
#include "ModelRoad.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/ShownAppModel.h"
#include "stillbrook/db/StatementWatch.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/reports/ReportWork.h"

using namespace modelroad;
using quillmere::AppModel;
using quillmere::ShownAppModel;

namespace {

class ModelStoredReadings : public ModelRoad {
protected:
    // The shown app's App Store readings on the board, by cell.
    static std::map<std::pair<std::int64_t, std::string>, std::optional<int>> shownRanks(AppModel& m) {
        std::map<std::pair<std::int64_t, std::string>, std::optional<int>> out;
        if (!m.shown().board()) return out;
        for (const auto& row : m.shown().board()->rows)
            for (const auto& [market, cell] : row.cells)
                if (cell.check) out[{row.keyword.id, market}] = cell.check->rank;
        return out;
    }
    // A reading of a cell stored as a check of another process stores it.
    void store(std::int64_t keyword, const std::string& phrase, const std::string& market,
               std::optional<int> rank) {
        fixture([&] {
            CheckRecord reading;
            reading.keywordId = keyword;
            reading.storefront = market;
            reading.store = "ios";
            reading.day = Clock::today();
            reading.term = phrase;
            reading.rank = rank;
            reading.resultsSeen = 50;
            return rowsOf(*core).readings.saveCheck(reading, "check");
        });
    }
    void progress(std::int64_t job, int handled, const char* status = "running") {
        fixture([&] {
            rowsOf(*core).jobs.updateJob(job, handled, std::nullopt, std::string("Checking"),
                                         std::string(status));
            return true;
        });
    }
    // Waits for the job's end without a turn of the GUI thread's events, so
    // that what its run told is still queued there.
    bool endsUnseen(std::int64_t job) {
        for (int i = 0; i < 2000; ++i) {
            const bool ended = fixture([&] {
                auto found = rowsOf(*core).jobs.job(job);
                return found && !found->isActive() && !core->background().runsJob(job);
            });
            if (ended) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

// Holds the searches of one phrase until opened; shared with the server's
// thread, which may still hold a request when the test ends.
struct Gate {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    bool reached = false;
    void pass() {
        std::unique_lock guard(lock);
        reached = true;
        opened.wait(guard, [&] { return open; });
    }
    void release() {
        std::lock_guard guard(lock);
        open = true;
        opened.notify_all();
    }
    bool wasReached() {
        std::lock_guard guard(lock);
        return reached;
    }
};

// With the poll's timer stopped, nothing but the sink can bring a reading
// in: every cell's reading shows as its run stores it, in place (no whole
// load), and the board is the one a whole load builds.
TEST_F(ModelStoredReadings, AReadingThisProcessStoresShowsWithoutWaitingForThePoll) {
    std::int64_t app = addApp({"us", "gb"});
    const std::int64_t editor =
        fixture([&] { return rowsOf(*core).keywords.addKeyword(app, "photo editor"); });
    const std::int64_t filter =
        fixture([&] { return rowsOf(*core).keywords.addKeyword(app, "photo filter"); });
    auto m = model(app);
    ASSERT_TRUE(settle(*m));
    ASSERT_TRUE(m->shown().board());
    ASSERT_TRUE(shownRanks(*m).empty());
    ASSERT_NE(m->checks().pollTimer(), nullptr);
    m->checks().pollTimer()->stop();
    const int loads = m->shown().loadCount();
    QSignalSpy changes(&m.get()->shown(), &ShownAppModel::boardChanged);

    const std::int64_t job =
        fixture([&] { return core->checks().runCheck(app, std::nullopt, std::nullopt, false); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownRanks(*m).size() == 4; }, 20000))
        << shownRanks(*m).size() << " of 4 readings shown";
    EXPECT_EQ(waitJob(job).status, "done");
    ASSERT_TRUE(settle(*m));
    EXPECT_FALSE(m->checks().pollTimer()->isActive()) << "the poll ran meanwhile";
    EXPECT_EQ(m->shown().loadCount(), loads) << "a reading reloaded the whole app";
    EXPECT_GE(changes.count(), 1);
    for (const auto& [keyword, market] :
         {std::pair{editor, std::string("us")}, {editor, "gb"}, {filter, "us"}, {filter, "gb"}})
        EXPECT_TRUE(shownRanks(*m).count({keyword, market})) << market;
    const auto whole = fixture([&] { return core->reports().board(app, "ios", false); });
    EXPECT_EQ(m->shown().board()->rows, whole.rows);
    EXPECT_EQ(*m->shown().boardOverview(), whole.overview());

    // The poll that finds the run ended reads the whole app once, as before.
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(m->shown().loadCount(), loads + 1);
    EXPECT_EQ(*m->shown().board(), fixture([&] { return core->reports().board(app, "ios", false); }));
}

// The sink hands the window each reading as stored: the window places it in
// its row from what the shown board holds, and reads no board rows back (no
// rank history of a cell is read while the run goes). A reading of a cell
// the row cannot tell is still read.
TEST_F(ModelStoredReadings, AToldReadingIsPlacedWithoutReadingItBack) {
    std::int64_t app = addApp({"us", "gb"});
    fixture([&] { return rowsOf(*core).keywords.addKeyword(app, "photo editor"); });
    fixture([&] { return rowsOf(*core).keywords.addKeyword(app, "photo filter"); });
    auto m = model(app);
    ASSERT_TRUE(settle(*m));
    m->checks().pollTimer()->stop();
    const int loads = m->shown().loadCount();
    std::mutex counted;
    int rowReads = 0;
    {
        StatementWatch::Scope watch(dbOf(*core), [&](std::string_view sql) {
            std::lock_guard guard(counted);
            if (sql.find("FROM cell JOIN checks") != std::string_view::npos) ++rowReads;
        });
        // A first run gives every cell its first reading; a second, forced,
        // checks them again the same day.
        for (const bool force : {false, true}) {
            const std::int64_t job =
                fixture([&] { return core->checks().runCheck(app, std::nullopt, std::nullopt, force); });
            EXPECT_EQ(waitJob(job).status, "done");
            ASSERT_TRUE(QTest::qWaitFor([&] { return shownRanks(*m).size() == 4; }, 20000));
            QCoreApplication::processEvents();
            ASSERT_TRUE(settle(*m));
        }
    }
    {
        std::lock_guard guard(counted);
        EXPECT_EQ(rowReads, 0) << "the window read a told reading back";
    }
    EXPECT_EQ(m->shown().loadCount(), loads);
    const auto whole = fixture([&] { return core->reports().board(app, "ios", false); });
    EXPECT_EQ(m->shown().board()->rows, whole.rows);
    EXPECT_EQ(*m->shown().boardOverview(), whole.overview());
}

// While such a run goes, its progress moves on every reading; the poll that
// sees it brings in nothing more: it reads no readings or rows of its own
// for cells the sink told, and shows nothing twice.
TEST_F(ModelStoredReadings, ThePollReadsNothingMoreForAToldReading) {
    std::int64_t app = addApp({"us"});
    fixture([&] { return rowsOf(*core).keywords.addKeyword(app, "editor"); });
    fixture([&] { return rowsOf(*core).keywords.addKeyword(app, "filter"); });
    auto m = model(app);
    ASSERT_TRUE(settle(*m));
    m->checks().pollTimer()->stop();
    const int loads = m->shown().loadCount();
    // The second cell's search waits, so the run is under way after the first.
    auto gate = std::make_shared<Gate>();
    // Opened on every way out, so that the run can end before the stores go.
    struct Opener {
        std::shared_ptr<Gate> gate;
        ~Opener() { gate->release(); }
    } opener{gate};
    for (const auto& prefix :
         {std::string("/us/iphone/search?term=filter"), std::string("/search?term=filter")})
        stores.override_(prefix, [this, gate](const std::string& target) {
            gate->pass();
            return stores.answer(target.substr(0, target.find('?')) + "?term=lumen");
        });
    const std::int64_t job =
        fixture([&] { return core->checks().runCheck(app, std::nullopt, std::nullopt, false); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownRanks(*m).size() == 1 && gate->wasReached(); }, 20000));
    ASSERT_TRUE(settle(*m));

    QSignalSpy changes(&m.get()->shown(), &ShownAppModel::boardChanged);
    int checkReads = 0;
    std::mutex counted;
    {
        StatementWatch::Scope watch(dbOf(*core), [&](std::string_view sql) {
            std::lock_guard guard(counted);
            if (sql.find("FROM checks") != std::string_view::npos ||
                sql.find("FROM keywords WHERE") != std::string_view::npos)
                ++checkReads;
        });
        m->checks().poll();
        ASSERT_TRUE(settle(*m));
        m->checks().poll();
        ASSERT_TRUE(settle(*m));
    }
    ASSERT_TRUE(m->checks().activeJob(app)) << "the run ended before the poll saw it going";
    {
        std::lock_guard guard(counted);
        EXPECT_EQ(checkReads, 0) << "the poll read the told readings again";
    }
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(m->shown().loadCount(), loads);

    gate->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownRanks(*m).size() == 2; }, 20000));
    EXPECT_EQ(waitJob(job).status, "done");
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(m->shown().loadCount(), loads);
}

// A check run by another process tells this one nothing: its readings
// arrive by the poll, into their rows in place while the run goes, and the
// whole app is read again only once it has ended.
TEST_F(ModelStoredReadings, AnotherProcesssReadingsStillArriveByThePoll) {
    // The other process keeps the real time: both must store and read the
    // same day.
    Clock::fixedNow.reset();
    std::int64_t app = addApp({"us"});
    for (const char* phrase : {"editor", "crop", "filter"})
        fixture([&] { return rowsOf(*core).keywords.addKeyword(app, phrase); });
    auto m = model(app);
    ASSERT_TRUE(settle(*m));
    const int loads = m->shown().loadCount();
    // The last cell's search waits until the first two readings are shown.
    auto gate = std::make_shared<Gate>();
    struct Opener {
        std::shared_ptr<Gate> gate;
        ~Opener() { gate->release(); }
    } opener{gate};
    for (const auto& prefix :
         {std::string("/us/iphone/search?term=filter"), std::string("/search?term=filter")})
        stores.override_(prefix, [this, gate](const std::string& target) {
            gate->pass();
            return stores.answer(target.substr(0, target.find('?')) + "?term=lumen");
        });
    ChildProcess child({FACADE_CHILD, "check", dbPath(), server.base(), std::to_string(app)});
    auto job = child.readLine();
    ASSERT_TRUE(job) << "the other process started no check";
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownRanks(*m).size() == 2; }, 20000))
        << shownRanks(*m).size() << " of 2 readings shown while the run went";
    EXPECT_TRUE(gate->wasReached());
    EXPECT_EQ(m->shown().loadCount(), loads) << "a reading of the other process reloaded the whole app";
    gate->release();
    EXPECT_EQ(child.wait(), 0);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shownRanks(*m).size() == 3 && !m->checks().activeJob(app); }, 20000));
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(*m->shown().board(), fixture([&] { return core->reports().board(app, "ios", false); }));
}

// A reading of an app that is not shown changes nothing the window shows,
// and reads nothing for it.
TEST_F(ModelStoredReadings, AReadingOfAnAppNotShownIsLeftAlone) {
    std::int64_t shown = addApp({"us"});
    std::int64_t other = addApp({"us"}, AppKind::mine, "Other Photo App");
    fixture([&] { return rowsOf(*core).keywords.addKeyword(shown, "photo editor"); });
    fixture([&] { return rowsOf(*core).keywords.addKeyword(other, "photo editor"); });
    auto m = model(shown);
    ASSERT_TRUE(settle(*m));
    m->checks().pollTimer()->stop();
    const int loads = m->shown().loadCount();
    QSignalSpy changes(&m.get()->shown(), &ShownAppModel::boardChanged);
    const std::int64_t job =
        fixture([&] { return core->checks().runCheck(other, std::nullopt, std::nullopt, false); });
    EXPECT_EQ(waitJob(job).status, "done");
    // What the run told has reached the GUI thread's queue by now.
    QCoreApplication::processEvents();
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(m->shown().loadCount(), loads);
    EXPECT_TRUE(shownRanks(*m).empty());
}

// Each way readings reach the window comes to a patch of the shown board,
// and leaves the board a whole load builds of the same database: the run's
// sink (a check of this process), a poll of another process's running check
// (reading by reading), and the run's end (every reading at once, once the
// run has ended). None reads the whole app again.
enum class Source { sink, poll, runEnd };

class ModelReadingSources : public ModelStoredReadings, public testing::WithParamInterface<Source> {};

TEST_P(ModelReadingSources, GiveTheBoardAWholeLoadBuildsWithoutOne) {
    std::int64_t app = addApp({"us", "gb"});
    const std::int64_t editor =
        fixture([&] { return rowsOf(*core).keywords.addKeyword(app, "photo editor"); });
    const std::int64_t filter =
        fixture([&] { return rowsOf(*core).keywords.addKeyword(app, "photo filter"); });
    auto m = model(app);
    ASSERT_TRUE(settle(*m));
    m->checks().pollTimer()->stop();
    const int loads = m->shown().loadCount();
    const std::vector<std::tuple<std::int64_t, std::string, std::string, std::optional<int>>> cells = {
        {editor, "photo editor", "us", 4},
        {editor, "photo editor", "gb", 12},
        {filter, "photo filter", "us", 1},
        {filter, "photo filter", "gb", std::nullopt}};
    switch (GetParam()) {
        case Source::sink: {
            const std::int64_t job =
                fixture([&] { return core->checks().runCheck(app, std::nullopt, std::nullopt, false); });
            EXPECT_EQ(waitJob(job).status, "done");
            ASSERT_TRUE(QTest::qWaitFor([&] { return shownRanks(*m).size() == 4; }, 20000));
            break;
        }
        case Source::poll: {
            const std::int64_t job = runningCheck(app, 4);
            m->checks().poll();
            ASSERT_TRUE(settle(*m));
            int handled = 0;
            for (const auto& [keyword, phrase, market, rank] : cells) {
                store(keyword, phrase, market, rank);
                progress(job, ++handled);
                m->checks().poll();
                ASSERT_TRUE(settle(*m));
                EXPECT_EQ(m->shown().changedRows(), std::vector<std::int64_t>{keyword}) << market;
                EXPECT_EQ(shownRanks(*m).at({keyword, market}), rank) << market;
            }
            break;
        }
        case Source::runEnd: {
            // The run is followed from its start; its readings come only
            // once it has ended.
            const std::int64_t job = runningCheck(app, 4);
            m->checks().poll();
            ASSERT_TRUE(settle(*m));
            ASSERT_TRUE(m->shown().readings().followsCheck(job, app));
            for (const auto& [keyword, phrase, market, rank] : cells) store(keyword, phrase, market, rank);
            progress(job, 4, "done");
            m->checks().poll();
            ASSERT_TRUE(settle(*m));
            break;
        }
    }
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(m->shown().loadCount(), loads) << "the readings read the whole app again";
    EXPECT_EQ(shownRanks(*m).size(), 4u);
    const auto whole = fixture([&] { return core->reports().board(app, "ios", false); });
    EXPECT_EQ(m->shown().board()->rows, whole.rows);
    EXPECT_EQ(*m->shown().boardOverview(), whole.overview());
    // A run of this process marks the app checked at its end, which the sink
    // does not tell: the next poll does.
    if (GetParam() != Source::sink) {
        EXPECT_EQ(*m->shown().board(), whole);
    }
}

INSTANTIATE_TEST_SUITE_P(Model, ModelReadingSources,
                         testing::Values(Source::sink, Source::poll, Source::runEnd),
                         [](const testing::TestParamInfo<Source>& info) {
                             switch (info.param) {
                                 case Source::sink:
                                     return std::string("TheRunsSink");
                                 case Source::poll:
                                     return std::string("APollWhileTheRunGoes");
                                 case Source::runEnd:
                                     return std::string("TheRunsEnd");
                             }
                             return std::string();
                         });

// A patch goes only into the board it was made against: the shown app's App
// Store board, at rows that are the board's. Any other is refused whole, and
// the board and the screens are left as they were.
TEST_F(ModelStoredReadings, APatchOfAnotherBoardIsNotApplied) {
    std::int64_t app = addApp({"us"});
    std::int64_t other = addApp({"us"}, AppKind::mine, "Other Photo App");
    const std::int64_t editor = fixture([&] { return rowsOf(*core).keywords.addKeyword(app, "editor"); });
    fixture([&] { return rowsOf(*core).keywords.addKeyword(app, "filter"); });
    auto m = model(app);
    ASSERT_TRUE(settle(*m));
    m->checks().pollTimer()->stop();
    store(editor, "editor", "us", 5);
    const auto made = fixture([&] {
        return core->reports().boardPatchOf(app, "ios", false, {editor}, *m->shown().board(), nullptr);
    });
    ASSERT_EQ(made.rows.size(), 1u);
    ASSERT_TRUE(made.tally);
    const std::size_t place = made.rows.front().first;
    const std::vector<std::pair<const char*, std::function<void(stillbrook::BoardPatch&)>>> refused = {
        {"of another app", [&](auto& patch) { patch.appId = other; }},
        {"of the Google Play store", [](auto& patch) { patch.store = "play"; }},
        {"at another keyword's row", [&](auto& patch) { patch.rows.front().first = 1 - place; }},
        {"past the board's rows", [](auto& patch) { patch.rows.front().first = 7; }},
        {"with rows but no counts", [](auto& patch) { patch.tally.reset(); }},
        {"that could not be made", [](auto& patch) { patch.whole = true; }},
    };
    const stillbrook::Board before = *m->shown().board();
    QSignalSpy changes(&m.get()->shown(), &ShownAppModel::boardChanged);
    for (const auto& [name, spoil] : refused) {
        auto patch = made;
        spoil(patch);
        EXPECT_FALSE(m->shown().applyPatch(std::move(patch))) << name;
        EXPECT_EQ(*m->shown().board(), before) << name;
    }
    EXPECT_EQ(changes.count(), 0);

    // As made, it goes in.
    EXPECT_TRUE(m->shown().applyPatch(made));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(m->shown().changedRows(), std::vector<std::int64_t>{editor});
    EXPECT_EQ(shownRanks(*m).at({editor, "us"}), 5);
    EXPECT_EQ(*m->shown().board(), fixture([&] { return core->reports().board(app, "ios", false); }));

    // The Google Play view shown: no App Store patch goes into it.
    fixture([&] {
        dbOf(*core).run("UPDATE apps SET play_package='com.lumen.photo' WHERE id=?", {app});
        return true;
    });
    m->reloadAll();
    ASSERT_TRUE(settle(*m));
    m->switchStore("play");
    ASSERT_TRUE(settle(*m));
    ASSERT_EQ(m->store(), "play");
    const auto playBoard = *m->shown().board();
    store(editor, "editor", "us", 2);
    auto patch = fixture([&] {
        return core->reports().boardPatchOf(app, "ios", false, {editor}, *m->shown().board(), nullptr);
    });
    ASSERT_FALSE(patch.rows.empty());
    EXPECT_FALSE(m->shown().applyPatch(std::move(patch)));
    EXPECT_EQ(*m->shown().board(), playBoard);
}

// A reading of a hidden keyword's cell has no row to go into while hidden
// keywords are not shown: nothing changes and nothing is read again whole;
// the other rows still take theirs, and showing the hidden keywords shows it.
TEST_F(ModelStoredReadings, AReadingOfAHiddenRowChangesNothingShown) {
    std::int64_t app = addApp({"us"});
    const std::int64_t editor = fixture([&] { return rowsOf(*core).keywords.addKeyword(app, "editor"); });
    const std::int64_t secret = fixture([&] { return rowsOf(*core).keywords.addKeyword(app, "secret"); });
    fixture([&] {
        rowsOf(*core).keywords.updateKeyword(secret, std::nullopt, true);
        return true;
    });
    auto m = model(app);
    ASSERT_TRUE(settle(*m));
    m->checks().pollTimer()->stop();
    ASSERT_EQ(m->shown().board()->rows.size(), 1u);
    const int loads = m->shown().loadCount();
    const std::int64_t job = runningCheck(app, 2);
    m->checks().poll();
    ASSERT_TRUE(settle(*m));

    QSignalSpy changes(&m.get()->shown(), &ShownAppModel::boardChanged);
    store(secret, "secret", "us", 2);
    progress(job, 1);
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(m->shown().loadCount(), loads) << "a hidden row's reading read the whole app";
    EXPECT_TRUE(shownRanks(*m).empty());

    store(editor, "editor", "us", 3);
    progress(job, 2);
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(shownRanks(*m),
              (std::map<std::pair<std::int64_t, std::string>, std::optional<int>>{{{editor, "us"}, 3}}));
    EXPECT_EQ(m->shown().loadCount(), loads);

    m->setShowHidden(true);
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(shownRanks(*m).at({secret, "us"}), 2);
}

// Readings told while a whole load of the shown app is on its way wait for
// it: the load shows them, and they are not put on top of the board before
// it or after it (one change of the board, as a whole, and one load).
TEST_F(ModelStoredReadings, ReadingsToldWhileAWholeLoadIsOnItsWayWaitForIt) {
    std::int64_t app = addApp({"us", "gb"});
    fixture([&] { return rowsOf(*core).keywords.addKeyword(app, "photo editor"); });
    fixture([&] { return rowsOf(*core).keywords.addKeyword(app, "photo filter"); });
    auto m = model(app);
    ASSERT_TRUE(settle(*m));
    m->checks().pollTimer()->stop();
    const int loads = m->shown().loadCount();
    const std::int64_t job =
        fixture([&] { return core->checks().runCheck(app, std::nullopt, std::nullopt, false); });
    // Its four readings are queued on the GUI thread, not yet taken in.
    ASSERT_TRUE(endsUnseen(job));
    EXPECT_TRUE(shownRanks(*m).empty());
    QSignalSpy changes(&m.get()->shown(), &ShownAppModel::boardChanged);
    // The database moved: a whole load sets out, and the told readings are
    // taken in while it is on its way.
    m->shown().reload();
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(m->shown().loadCount(), loads + 1);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(m->shown().changedRows()) << "a told reading was put on top of the loaded board";
    EXPECT_EQ(shownRanks(*m).size(), 4u);
    const auto whole = fixture([&] { return core->reports().board(app, "ios", false); });
    EXPECT_EQ(*m->shown().board(), whole);
    EXPECT_EQ(*m->shown().boardOverview(), whole.overview());
}

}  // namespace
