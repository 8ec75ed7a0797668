// A check run tells each reading it stores the moment it is committed, to
// every sink the window (or any caller) set, and reads what every cell is
// judged by once for the run: over a real database file with the stores
// served over loopback.
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "FacadeTestSupport.h"
#include "stillbrook/db/StatementWatch.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/scoring/Brands.h"

using namespace facadetest;

namespace {

class StoredReadings : public FacadeTest {
protected:
    void SetUp() override { open(true); }

    // An app in the markets with the keywords "kw1" ... "kwn".
    std::int64_t appWith(const std::vector<std::string>& markets, int keywords) {
        std::int64_t app = addTrackedApp(markets);
        for (int i = 1; i <= keywords; ++i)
            w().keywords().addKeyword(app, "kw" + std::to_string(i), "all", "idea", {}, std::nullopt);
        return app;
    }
};

// What a sink heard, with what the database held for the cell right then.
struct Heard {
    StoredReading told;
    bool committed = false;
    std::string checkedAt;
    // The cell's newest reading as the stores read it back.
    std::optional<CheckRecord> stored;
};

TEST_F(StoredReadings, ARunTellsEachFreshReadingOnceItIsCommitted) {
    const std::int64_t app = appWith({"us", "gb"}, 2);
    std::mutex lock;
    std::vector<Heard> heard;
    const std::uint64_t sink = w().checks().addReadingSink([&](const StoredReading& told) {
        // On the run's worker, after the commit: another connection sees it.
        Heard h{told, false, "", std::nullopt};
        auto row = db().one(
            "SELECT checked_at FROM checks WHERE keyword_id=? AND storefront=? AND store=? AND day=?",
            {told.keywordId, told.storefront, told.store, Clock::today()});
        h.committed = row.has_value();
        if (row) h.checkedAt = row->str("checked_at").value_or("");
        auto latest = rowsOf(w()).readings.latestChecks(told.appId, told.store);
        if (auto keyword = latest.find(told.keywordId); keyword != latest.end())
            if (auto cell = keyword->second.find(told.storefront); cell != keyword->second.end())
                h.stored = cell->second;
        std::lock_guard guard(lock);
        heard.push_back(std::move(h));
    });
    const std::int64_t job = w().checks().runCheck(app, std::nullopt, std::nullopt, false);
    ASSERT_EQ(waitJob(job).status, "done");

    std::set<std::pair<std::int64_t, std::string>> cells;
    {
        std::lock_guard guard(lock);
        ASSERT_EQ(heard.size(), 4u);
        for (const auto& h : heard) {
            EXPECT_EQ(h.told.appId, app);
            EXPECT_EQ(h.told.jobId, job);
            EXPECT_EQ(h.told.store, "ios");
            EXPECT_TRUE(h.committed) << "told before its commit: " << h.told.keywordId << " "
                                     << h.told.storefront;
            // A read of the readings stored since that moment finds it.
            EXPECT_LE(h.told.storedFrom, h.checkedAt);
            // The reading itself comes along, as it was stored.
            ASSERT_TRUE(h.stored);
            EXPECT_NE(h.told.record.id, 0);
            EXPECT_FALSE(h.told.record.topApps.empty());
            EXPECT_EQ(h.told.record, *h.stored);
            cells.emplace(h.told.keywordId, h.told.storefront);
        }
    }
    EXPECT_EQ(cells.size(), 4u) << "a cell was told twice";

    // Today's readings reused store nothing, so nothing is told.
    ASSERT_EQ(waitJob(w().checks().runCheck(app, std::nullopt, std::nullopt, false)).status, "done");
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(heard.size(), 4u);
    }
    // A sink removed hears nothing more, even of fresh readings.
    w().checks().removeReadingSink(sink);
    ASSERT_EQ(waitJob(w().checks().runCheck(app, std::nullopt, std::nullopt, true)).status, "done");
    std::lock_guard guard(lock);
    EXPECT_EQ(heard.size(), 4u);
}

TEST_F(StoredReadings, ASinkThatThrowsCostsTheRunNothingAndTheOtherSinksHearIt) {
    const std::int64_t app = appWith({"us"}, 3);
    std::atomic<int> heard{0};
    const std::uint64_t failing =
        w().checks().addReadingSink([](const StoredReading&) { throw std::runtime_error("gone"); });
    const std::uint64_t counting = w().checks().addReadingSink([&](const StoredReading&) { ++heard; });
    Job done = waitJob(w().checks().runCheck(app, std::nullopt, std::nullopt, false));
    EXPECT_EQ(done.status, "done");
    EXPECT_EQ(done.message, "Checked 3 of 3");
    EXPECT_EQ(heard.load(), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks", {}), 3);
    w().checks().removeReadingSink(failing);
    w().checks().removeReadingSink(counting);
}

// The readings a run stored come to one patch of the board read before it,
// however they are brought: placed from the told readings, read since the
// run's start, or read as the rows of their keywords. Each, put into that
// board, gives the board a whole read builds now, with its overview.
TEST_F(StoredReadings, EveryPatchOfARunsReadingsGivesTheBoardAWholeReadBuilds) {
    const std::int64_t app = appWith({"us", "gb"}, 3);
    const Board before = w().reports().board(app, "ios", false);
    const std::string since = Clock::nowISO();
    std::mutex lock;
    std::vector<CheckRecord> told;
    const std::uint64_t sink = w().checks().addReadingSink([&](const StoredReading& stored) {
        std::lock_guard guard(lock);
        told.push_back(stored.record);
    });
    EXPECT_EQ(waitJob(w().checks().runCheck(app, std::nullopt, std::nullopt, false)).status, "done");
    w().checks().removeReadingSink(sink);
    ASSERT_EQ(told.size(), 6u);
    const Board after = w().reports().board(app, "ios", false);
    std::vector<std::int64_t> keywords;
    for (const auto& row : before.rows) keywords.push_back(row.keyword.id);
    const Board::OverviewTally counted(before);
    const std::vector<std::pair<const char*, std::function<BoardPatch()>>> ways = {
        {"the told readings", [&] { return ReportWork::boardPatchWith(app, "ios", before, nullptr, told); }},
        {"the readings since the start",
         [&] {
             return w().reports().boardPatchSince(app, "ios", false, since, std::nullopt, std::nullopt,
                                                  before, &counted);
         }},
        {"the rows of their keywords",
         [&] { return w().reports().boardPatchOf(app, "ios", false, keywords, before, nullptr); }},
    };
    for (const auto& [name, make] : ways) {
        const BoardPatch patch = make();
        EXPECT_FALSE(patch.whole) << name;
        EXPECT_TRUE(patch.unplaced.empty()) << name;
        EXPECT_EQ(patch.appId, app);
        EXPECT_EQ(patch.store, "ios");
        ASSERT_EQ(patch.rows.size(), 3u) << name;
        ASSERT_TRUE(patch.tally) << name;
        Board patched = before;
        for (const auto& [index, row] : patch.rows) patched.rows[index] = row;
        EXPECT_EQ(patched.rows, after.rows) << name;
        EXPECT_EQ(patch.tally->overview(), after.overview()) << name;
    }
    // Nothing stored since the board was read: an empty patch.
    const BoardPatch none = w().reports().boardPatchOf(app, "ios", false, keywords, after, nullptr);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(none.whole);
}

// A reading of a keyword the board has no row of makes no patch of it: read
// from the database, the board is read whole instead; handed in, the reading
// is left for its row to be read.
TEST_F(StoredReadings, AReadingOfARowTheBoardLacksMakesNoPatch) {
    const std::int64_t app = appWith({"us"}, 1);
    const Board before = w().reports().board(app, "ios", false);
    const std::string since = Clock::nowISO();
    const std::int64_t added = w().keywords().addKeyword(app, "kw2", "all", "idea", {}, std::nullopt);
    EXPECT_EQ(waitJob(w().checks().runCheck(app, std::nullopt, std::nullopt, false)).status, "done");
    const BoardPatch read =
        w().reports().boardPatchSince(app, "ios", false, since, std::nullopt, std::nullopt, before, nullptr);
    EXPECT_TRUE(read.whole);
    EXPECT_TRUE(read.rows.empty());
    const auto latest = rowsOf(w()).readings.latestChecks(app, "ios");
    std::vector<CheckRecord> readings;
    for (const auto& [keyword, cells] : latest)
        for (const auto& [market, reading] : cells) readings.push_back(reading);
    ASSERT_EQ(readings.size(), 2u);
    const BoardPatch placed = ReportWork::boardPatchWith(app, "ios", before, nullptr, readings);
    EXPECT_EQ(placed.unplaced, std::vector<std::int64_t>{added});
    ASSERT_EQ(placed.rows.size(), 1u);
    EXPECT_NE(placed.rows.front().second.keyword.id, added);
}

// What a piece of work reads, by the table it names: every statement the
// database runs meanwhile, on any thread.
class Reads {
public:
    explicit Reads(Database& db)
        : watch_(db, [this](std::string_view sql) {
              std::lock_guard guard(lock_);
              seen_.emplace_back(sql);
          }) {}
    int of(const std::string& text) {
        std::lock_guard guard(lock_);
        return int(std::count_if(seen_.begin(), seen_.end(), [&](const std::string& sql) {
            return sql.find(text) != std::string::npos;
        }));
    }

private:
    std::mutex lock_;
    std::vector<std::string> seen_;
    StatementWatch::Scope watch_;
};

// The listings and index probes every cell is judged by, and the app itself
// for a first run, are read as often for a run of many cells as for one of
// few: once per run, not once a cell.
TEST_F(StoredReadings, ARunReadsWhatItsCellsAreJudgedByOncePerRun) {
    Brands::useDictionary({"photo", "editor"});
    struct Case {
        const char* what;
        std::function<std::int64_t(std::int64_t app)> start;
        std::vector<std::string> reads;
        // Read once in all (a first run also reads the listing it mines).
        bool once;
    };
    const std::vector<Case> cases{
        {"a check run",
         [&](std::int64_t app) { return w().checks().runCheck(app, std::nullopt, std::nullopt, true); },
         {"FROM listings", "FROM probes"},
         true},
        {"a first run",
         [&](std::int64_t app) { return w().keywords().startFirstRun(app); },
         {"FROM listings", "FROM probes", "FROM apps WHERE id"},
         false},
    };
    for (const auto& c : cases) {
        // The same run over one market and over four: four times the cells.
        std::map<std::string, int> few, many;
        int fewCells = 0, manyCells = 0;
        for (auto* markets : {&few, &many}) {
            const bool wide = markets == &many;
            const std::int64_t app = appWith(
                wide ? std::vector<std::string>{"us", "gb", "ca", "au"} : std::vector<std::string>{"us"}, 3);
            Reads reads(db());
            Job done = waitJob(c.start(app));
            ASSERT_EQ(done.status, "done") << c.what << ": " << done.message.value_or("");
            (wide ? manyCells : fewCells) = done.progress;
            for (const auto& table : c.reads) (*markets)[table] = reads.of(table);
        }
        ASSERT_GE(manyCells, 3 * fewCells) << c.what;
        ASSERT_GT(fewCells, 1) << c.what;
        for (const auto& table : c.reads) {
            EXPECT_EQ(many[table], few[table]) << c.what << ": \"" << table << "\" is read per cell";
            if (c.once) {
                EXPECT_EQ(few[table], 1) << c.what << ": \"" << table << "\"";
            }
        }
    }
}

}  // namespace
