// The readings a check of this process stores reach the shown board at once,
// told by the facade's sink, not by the poll: over a real database file with
// the facade tests' fake stores, so that the check really runs.
#include <QSignalSpy>
#include <condition_variable>
#include <memory>
#include <mutex>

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

}  // namespace
