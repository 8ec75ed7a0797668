// The chart pull over a real database file, with a chart reader that answers
// from a table and records the order of its calls.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "TempDir.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/model/Job.h"
#include "stillbrook/searchads/ChartPull.h"
#include "stillbrook/store/StoreError.h"
#include "stillbrook/store/TimeSource.h"

namespace {

using namespace stillbrook;
using Key = std::tuple<std::string, std::string, std::string>;  // week, country, genre

// Monday 2024-05-13: the latest complete week starts 2024-05-05.
Moment monday() {
    using namespace std::chrono;
    return sys_days(year{2024} / May / 13) + hours(9);
}

class ChartPullTest : public ::testing::Test {
protected:
    ChartPullTest() : db((dir / "wrenlow.sqlite").string()), repo(db) {}

    // Every chart answers one row unless the table says otherwise.
    ChartPull::ChartReader reader() {
        return [this](const std::string& week, const std::string& country, const std::string& genre,
                      std::stop_token) {
            calls.emplace_back(week, country, genre);
            if (onCall) onCall(int(calls.size()));
            auto it = charts.find({week, country, genre});
            if (it != charts.end()) return it->second;
            if (refused.count({week, country, genre})) throw AppleAds::APIError(400, "no chart");
            return std::vector<AppleAds::Row>{{week, country, genre, "term " + country + genre, 50, 3}};
        };
    }

    AppleAdsPull pull(const std::vector<std::string>& countries, const std::vector<std::string>& genres,
                      int weeks, std::optional<std::int64_t> job = std::nullopt) {
        return ChartPull::run(repo, reader(), countries, genres, weeks, job, time, monday());
    }

    std::vector<Row> instruments() {
        return db.query(
            "SELECT term,storefront,day,popularity,difficulty,extra FROM instruments "
            "WHERE source='appleads' ORDER BY term,storefront,day");
    }

    testsupport::TempDir dir;
    Database db;
    RowStores repo;
    FakeTime time{std::chrono::system_clock::now()};
    std::map<Key, std::vector<AppleAds::Row>> charts;
    std::set<Key> refused;
    std::vector<Key> calls;
    std::function<void(int)> onCall;
};

TEST_F(ChartPullTest, OneRowChartIsStoredWithItsGenreAndRank) {
    charts[{"2024-05-05", "us", "GAMES"}] = {{"2024-05-05", "us", "GAMES", "Chess  Clock", 42, std::nullopt}};
    const auto result = pull({"us"}, {"GAMES"}, 1);
    EXPECT_EQ(result.text(), "Read 1 popularity row from 1 chart (week of 2024-05-05)");
    auto rows = instruments();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].str("term"), "chess clock");
    EXPECT_EQ(rows[0].str("storefront"), "us");
    EXPECT_EQ(rows[0].str("day"), "2024-05-05");
    EXPECT_EQ(rows[0]["popularity"].int_(), 42);
    EXPECT_TRUE(rows[0]["difficulty"].isNull());
    EXPECT_EQ(rows[0].str("extra"), R"({"genre":"GAMES","rank_in_genre":0})");
    EXPECT_TRUE(repo.settings.kv("appleads.pulled").has_value());
    // The probe asked once, then the chart once; a pause after the chart.
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(time.sleeps(), (std::vector<double>{0.6}));
}

TEST_F(ChartPullTest, WalksWeeksStorefrontsAndGenresInOrderWithProgress) {
    const auto job =
        repo.jobs.createJob(std::nullopt, "appleads", 8, std::string("Reading Apple Ads popularity"));
    std::vector<std::pair<int, std::string>> progress;
    onCall = [&](int) {
        auto row = repo.jobs.job(job);
        progress.emplace_back(row->progress, row->message.value_or(""));
    };
    const auto result = pull({"us", "gb"}, {"GAMES", "FINANCE"}, 2, job);
    const std::vector<Key> expected{{"2024-05-05", "us", "GAMES"}, {"2024-05-05", "us", "FINANCE"},  // probes
                                    {"2024-05-05", "us", "GAMES"}, {"2024-05-05", "us", "FINANCE"},
                                    {"2024-05-05", "gb", "GAMES"}, {"2024-05-05", "gb", "FINANCE"},
                                    {"2024-04-28", "us", "GAMES"}, {"2024-04-28", "us", "FINANCE"},
                                    {"2024-04-28", "gb", "GAMES"}, {"2024-04-28", "gb", "FINANCE"}};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(result.weeks, (std::vector<std::string>{"2024-05-05", "2024-04-28"}));
    EXPECT_EQ(result.charts, 8);
    EXPECT_EQ(result.rows, 8);
    auto row = repo.jobs.job(job);
    EXPECT_EQ(row->total, 8);
    EXPECT_EQ(row->progress, 8);
    EXPECT_EQ(row->message, "GB \u00b7 Finance: 1 terms");
    // Before the last chart, seven steps were done.
    EXPECT_EQ(progress.back().first, 7);
    EXPECT_EQ(progress.back().second, "GB \u00b7 Games: 1 terms");
    EXPECT_EQ(time.sleeps().size(), 8u);
}

TEST_F(ChartPullTest, TheProbeMovesBackAWeekOnlyWhenEveryProbeIsEmpty) {
    charts[{"2024-05-05", "us", "GAMES"}] = {};
    charts[{"2024-05-05", "us", "FINANCE"}] = {};
    EXPECT_EQ(pull({"us"}, {"GAMES", "FINANCE", "TRAVEL"}, 1).weeks,
              (std::vector<std::string>{"2024-04-28"}));
    calls.clear();
    charts.erase({"2024-05-05", "us", "FINANCE"});
    EXPECT_EQ(pull({"us"}, {"GAMES", "FINANCE", "TRAVEL"}, 1).weeks,
              (std::vector<std::string>{"2024-05-05"}));
    // Countries but no genres: no probe, one week back, nothing read.
    calls.clear();
    const auto none = pull({"us"}, {}, 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(none.text(), "Read 0 popularity rows from 0 charts (week of 2024-04-28)");
    // No countries: no probe, the latest week stays; weeks below 1 read one.
    const auto nothing = pull({}, {"GAMES"}, 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(nothing.text(), "Read 0 popularity rows from 0 charts (week of 2024-05-05)");
    EXPECT_EQ(pull({}, {"GAMES"}, 3).weeks.size(), 3u);
}

TEST_F(ChartPullTest, RefusedAndEmptyChartsAreNamedAndThePullGoesOn) {
    refused.insert({"2024-05-05", "gb", "GAMES"});
    charts[{"2024-05-05", "gb", "FINANCE"}] = {};
    const auto result = pull({"us", "gb"}, {"GAMES", "FINANCE"}, 1);
    EXPECT_EQ(result.empty, (std::vector<std::string>{"GB GAMES", "GB FINANCE"}));
    EXPECT_EQ(result.text(),
              "Read 2 popularity rows from 2 charts (week of 2024-05-05); no chart for 2 country \u00d7 "
              "genre (Apple "
              "publishes only terms with 500+ searches, and not in every country)");
    // A refused probe ends the pull before anything is written.
    calls.clear();
    db.run("DELETE FROM instruments");
    refused.insert({"2024-05-05", "fr", "GAMES"});
    EXPECT_THROW(pull({"fr"}, {"GAMES"}, 1), AppleAds::APIError);
    EXPECT_TRUE(instruments().empty());
}

TEST_F(ChartPullTest, AFailedChartEndsThePullAndKeepsEarlierCharts) {
    onCall = [](int call) {
        if (call == 3) throw StoreError::offline();  // gb, after the probe and us
    };
    db.run("INSERT INTO settings(key,value) VALUES('appleads.pulled','earlier')");
    EXPECT_THROW(pull({"us", "gb"}, {"GAMES"}, 1), StoreError);
    EXPECT_EQ(instruments().size(), 1u);  // the us chart; the probe wrote nothing
    EXPECT_EQ(repo.settings.kv("appleads.pulled"), "earlier");
}

TEST_F(ChartPullTest, AStopRequestEndsThePullWithWhatWasRead) {
    const auto job =
        repo.jobs.createJob(std::nullopt, "appleads", 4, std::string("Reading Apple Ads popularity"));
    onCall = [&](int call) {
        if (call == 5) db.run("UPDATE jobs SET stop_requested=1 WHERE id=?", {job});  // the third chart
    };
    db.run("INSERT INTO settings(key,value) VALUES('appleads.pulled','earlier')");
    const auto result = pull({"us", "gb"}, {"GAMES", "FINANCE"}, 1, job);
    EXPECT_EQ(result.charts, 3);
    EXPECT_EQ(calls.size(), 5u);  // two probes, three charts
    EXPECT_EQ(repo.settings.kv("appleads.pulled"), "earlier");
    // A stop that cancels the task during a pause ends it the same way.
    calls.clear();
    db.run("UPDATE jobs SET stop_requested=0 WHERE id=?", {job});
    std::stop_source stop;
    onCall = [&](int call) {
        if (call == 3) {
            db.run("UPDATE jobs SET stop_requested=1 WHERE id=?", {job});
            stop.request_stop();
        }
    };
    const auto stopped = ChartPull::run(repo, reader(), {"us"}, {"GAMES", "FINANCE"}, 1, job, time, monday(),
                                        stop.get_token());
    EXPECT_EQ(stopped.charts, 1);
    // Without a stop request, a cancellation is the pull's error.
    std::stop_source cancel;
    cancel.request_stop();
    EXPECT_THROW(ChartPull::run(repo, reader(), {"us"}, {"GAMES"}, 1, std::nullopt, time, monday(),
                                cancel.get_token()),
                 CancellationError);
}

TEST_F(ChartPullTest, RowsFallBackToWhatWasAskedAndTheLaterGenreWins) {
    charts[{"2024-05-05", "gb", "GAMES"}] = {{"", "", "", "Racing", 30, 2},
                                             {"2024-05-05", "UK", "", "dice", 12, 9}};
    charts[{"2024-05-05", "gb", "ENTERTAINMENT"}] = {{"2024-05-05", "gb", "ENTERTAINMENT", "racing", 55, 1}};
    pull({"gb"}, {"GAMES", "ENTERTAINMENT"}, 1);
    auto rows = instruments();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].str("term"), "dice");
    EXPECT_EQ(rows[0].str("storefront"), "gb");  // "UK" normalised
    EXPECT_EQ(rows[0].str("extra"), R"({"genre":"GAMES","rank_in_genre":9})");
    EXPECT_EQ(rows[1].str("term"), "racing");
    EXPECT_EQ(rows[1]["popularity"].int_(), 55);
    EXPECT_EQ(rows[1].str("extra"), R"({"genre":"ENTERTAINMENT","rank_in_genre":1})");
}

TEST_F(ChartPullTest, AChartIsWrittenWholeOrNotAtAll) {
    // A write that fails half-way leaves nothing of its chart.
    db.exec(
        "CREATE TRIGGER no_zebra BEFORE INSERT ON instruments WHEN NEW.term='zebra' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    charts[{"2024-05-05", "us", "GAMES"}] = {{"", "", "", "apple", 10, 1}, {"", "", "", "zebra", 11, 2}};
    EXPECT_ANY_THROW(pull({"us"}, {"GAMES"}, 1));
    EXPECT_TRUE(instruments().empty());
}

}  // namespace
