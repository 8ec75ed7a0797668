// The keyword report's data: rows from the board, the since reading from the
// history, and the figures drawn from them.
#include "FacadeTestSupport.h"

#include "stillbrook/board/Board.h"
#include "stillbrook/facade/reports/ReportData.h"
#include "stillbrook/facade/reports/ReportWork.h"

namespace facadetest {
namespace {

// Three keywords over two markets make six cells, of which three are reported: sleep in us and de,
// and nap in us. Nap has no phrase in de, and the hidden keyword drops out in both markets.
class ReportDataTest : public FacadeTest {
protected:
    void SetUp() override {
        open();
        app = repo().apps.insertApp("Sleepwell: Rest", std::string("77"), AppKind::mine, {"us", "de"}, "");
        sleep = repo().keywords.addKeyword(app, "sleep", "all", "listing");
        nap = repo().keywords.addKeyword(app, "nap", "english", "idea");  // no phrase in de
        hidden = repo().keywords.addKeyword(app, "hidden", "all", "idea");
        repo().keywords.updateKeyword(hidden, std::nullopt, true);
        repo().keywords.setTerm(sleep, "de", "schlaf", "user");
    }

    // Saves one reading to the history, with defaults for what most tests don't vary. A
    // resultsSeen of -1 makes a blanked reading, which does not count even if it carries a rank.
    // The demand source follows the demand, so a reading without demand does not claim a source.
    void reading(std::int64_t keyword, const std::string& storefront, const std::string& day,
                 std::optional<int> rank, int resultsSeen = 50, const std::string& store = "ios",
                 std::optional<int> demand = 30) {
        CheckRecord check;
        check.keywordId = keyword;
        check.storefront = storefront;
        check.store = store;
        check.day = day;
        check.term = "x";
        check.rank = rank;
        check.resultsSeen = resultsSeen;
        check.demand = demand;
        check.demandSource = demand ? DemandSource::astro : DemandSource::none;
        check.difficulty = 20;
        check.verdict = Verdict::win;
        check.reason = "Good";
        repo().readings.saveCheck(check, "check");
    }

    // The result refers into data, so data must outlive it. A missing row is recorded as a failure
    // and answered with an empty static row, which lets the test go on to its other checks without
    // a dangling reference.
    const ReportRow& rowOf(const ReportData& data, std::int64_t keyword, const std::string& market) {
        for (const auto& row : data.rows) {
            if (row.keywordId == keyword && row.market == market) return row;
        }
        ADD_FAILURE() << "no row " << keyword << " " << market;
        static ReportRow none;
        return none;
    }

    std::int64_t app = 0, sleep = 0, nap = 0, hidden = 0;
};

TEST_F(ReportDataTest, RowsFollowTheBoardAndSkipHiddenAndUnphrasedCells) {
    // The hidden keyword gets a reading on purpose: its absence from the rows must come from being
    // hidden, not from never having been checked.
    reading(hidden, "us", "2025-06-01", 1);
    const ReportData data = w().reports().reportData(app, "ios", "2025-05-01");
    EXPECT_EQ(data.app.id, app);
    EXPECT_EQ(data.store, "ios");
    EXPECT_EQ(data.markets, (std::vector<std::string>{"us", "de"}));
    EXPECT_EQ(data.made, Clock::day(Clock::now()));
    EXPECT_EQ(data.since, "2025-05-01");
    ASSERT_EQ(data.rows.size(), 3u);  // sleep us, sleep de, nap us
    EXPECT_EQ(data.rows[0].keywordId, sleep);
    EXPECT_EQ(data.rows[0].market, "us");
    EXPECT_TRUE(data.rows[0].listing);
    // The de row carries the term set for that market, not the keyword's own label.
    EXPECT_EQ(data.rows[1].phrase, "schlaf");
    EXPECT_EQ(data.rows[2].keywordId, nap);
    EXPECT_FALSE(data.rows[2].listing);
    // None of the reported cells has a reading. Their change text is empty rather than "new",
    // which is kept for cells that have a current reading but no earlier one.
    for (const auto& row : data.rows) {
        EXPECT_FALSE(row.day);
        EXPECT_EQ(row.changeText(), "");
    }
}

// For sleep in us, #30 and #12 both lie on or before the since day and the later one wins, so the
// change is 12 - 5 = +7. In de the blanked #1 is stepped over and the older #8 is used: 8 - 20 =
// -12. A positive change means the app moved up.
TEST_F(ReportDataTest, TheSinceReadingIsTheLastCountedOneOnOrBeforeTheDay) {
    reading(sleep, "us", "2025-04-20", 30);
    reading(sleep, "us", "2025-05-01", 12);  // exactly on the since day
    reading(sleep, "us", "2025-05-02", 99);  // a day after: never the since reading
    reading(sleep, "us", "2025-06-10", 5);
    reading(sleep, "de", "2025-04-20", 8);
    reading(sleep, "de", "2025-04-30", 1, -1);  // a blanked reading never counts
    reading(sleep, "de", "2025-06-10", 20);
    reading(nap, "us", "2025-04-01", 7);  // nothing newer: current and since alike
    const ReportData data = w().reports().reportData(app, "ios", "2025-05-01");

    const auto& us = rowOf(data, sleep, "us");
    EXPECT_EQ(us.rank, 5);
    EXPECT_EQ(us.sinceRank, 12);
    EXPECT_TRUE(us.hadReading);
    EXPECT_EQ(us.change(), 7);
    EXPECT_EQ(us.changeText(), "+7");
    EXPECT_EQ(us.day, "2025-06-10");
    // Demand, difficulty and verdict are the board's, as it judges the reading now.
    const Board board = w().reports().board(app, "ios", false);
    const CheckRecord& shown = *board.rows.front().cells.at("us").check;
    EXPECT_EQ(us.demand, shown.demand);
    EXPECT_EQ(us.demandSource, shown.demandSource);
    EXPECT_EQ(us.difficulty, shown.difficulty);
    EXPECT_EQ(us.verdict, shown.verdict);
    EXPECT_EQ(us.reason, shown.reason);

    const auto& de = rowOf(data, sleep, "de");
    EXPECT_EQ(de.sinceRank, 8);
    EXPECT_EQ(de.changeText(), "-12");

    const auto& same = rowOf(data, nap, "us");
    EXPECT_EQ(same.rank, 7);
    EXPECT_EQ(same.sinceRank, 7);
    EXPECT_EQ(same.changeText(), "0");

    // This since day lies before all the saved readings, so each row has a current reading but
    // nothing to compare it with.
    const ReportData early = w().reports().reportData(app, "ios", "2000-01-01");
    for (const auto& row : early.rows) {
        EXPECT_FALSE(row.hadReading);
        EXPECT_EQ(row.changeText(), "new");
    }
}

// Readings are gathered per keyword by day; cells read on other days than
// their keyword's newest (a market checked later or left out of a run) must
// still get their own newest and since readings.
TEST_F(ReportDataTest, CellsReadOnOtherDaysThanTheirKeywordKeepTheirOwnReadings) {
    reading(sleep, "us", "2025-04-28", 40);
    reading(sleep, "de", "2025-04-28", 9);
    reading(sleep, "us", "2025-05-01", 12);             // de missed this run
    // If stores were mixed, this #3 would become the since reading of de and turn the change from
    // 9 - 6 = +3 into 3 - 6 = -3.
    reading(sleep, "de", "2025-05-01", 3, 50, "play");  // another store's reading that day
    reading(sleep, "us", "2025-06-10", 5);
    // The keyword's newest day is 2025-06-10, on which de has no reading. Looking only at that day
    // would leave de unchecked, although it has this reading of its own.
    reading(sleep, "de", "2025-06-01", 6);    // de's newest is older than us's
    reading(nap, "us", "2025-06-10", 2, -1);  // the keyword's only reading did not count
    const ReportData data = w().reports().reportData(app, "ios", "2025-05-01");

    struct Case {
        std::int64_t keyword;
        const char* market;
        std::optional<int> rank, sinceRank;
        bool hadReading;
        const char* change;
    };
    for (const Case& c : {Case{sleep, "us", 5, 12, true, "+7"}, Case{sleep, "de", 6, 9, true, "+3"},
                          Case{nap, "us", std::nullopt, std::nullopt, false, ""}}) {
        SCOPED_TRACE(std::string(c.market) + " " + std::to_string(c.keyword));
        const auto& row = rowOf(data, c.keyword, c.market);
        EXPECT_EQ(row.rank, c.rank);
        EXPECT_EQ(row.sinceRank, c.sinceRank);
        EXPECT_EQ(row.hadReading, c.hadReading);
        EXPECT_EQ(row.changeText(), c.change);
    }
    EXPECT_EQ(rowOf(data, sleep, "de").day, "2025-06-01");
}

// A blanked newest reading does not fall back to an older one: the row shows no rank, not the #4
// from April. The since reading is looked up differently and does step over blanked readings.
TEST_F(ReportDataTest, ABlankedCurrentReadingLeavesTheRowUnchecked) {
    reading(sleep, "us", "2025-04-01", 4);
    reading(sleep, "us", "2025-06-10", 3, -1);
    const ReportData data = w().reports().reportData(app, "ios", "2025-05-01");
    const auto& row = rowOf(data, sleep, "us");
    EXPECT_FALSE(row.day);
    EXPECT_FALSE(row.rank);
    EXPECT_FALSE(row.demand);
    EXPECT_FALSE(row.verdict);
    EXPECT_EQ(row.demandSource, DemandSource::none);
    EXPECT_FALSE(row.hadReading);
    EXPECT_EQ(row.sinceRank, 4);  // kept, though never shown without a current reading
    EXPECT_EQ(row.changeText(), "");
}

// The us cell has an iOS and a Play reading on the same day, #5 and #30. Each report must take its
// own, so neither save may replace the other; the Play change is 40 - 30 = +10.
TEST_F(ReportDataTest, GooglePlayRowsCarryThePlayReadings) {
    reading(sleep, "us", "2025-06-10", 5);
    reading(sleep, "us", "2025-04-01", 40, 50, "play");
    reading(sleep, "us", "2025-06-10", 30, 50, "play");
    const ReportData data = w().reports().reportData(app, "play", "2025-05-01");
    const auto& play = rowOf(data, sleep, "us");
    EXPECT_EQ(play.rank, 30);
    EXPECT_EQ(play.sinceRank, 40);
    EXPECT_EQ(play.changeText(), "+10");
    const ReportData ios = w().reports().reportData(app, "ios", "2025-05-01");
    EXPECT_EQ(rowOf(ios, sleep, "us").rank, 5);
}

// Builds a row by hand, without a database. With hadReading set, a missing sinceRank means the app
// was read but not ranked then, not that no reading exists. The day marks the row as checked;
// without it the row drops out of the lists and averages.
ReportRow ranked(const std::string& phrase, const std::string& market, std::optional<int> rank,
                 std::optional<int> sinceRank, std::optional<int> demand = std::nullopt) {
    ReportRow row;
    row.phrase = phrase;
    row.market = market;
    row.rank = rank;
    row.sinceRank = sinceRank;
    row.hadReading = true;
    row.demand = demand;
    row.day = "2025-06-10";
    return row;
}

TEST(ReportFiguresTest, ChangesInWords) {
    struct Case {
        std::optional<int> rank, since;
        std::optional<int> change;
        std::string text;
    };
    // An unranked side counts as #201, so entering at #150 is 201 - 150 = +51 and dropping out
    // from there is -51. With both sides unranked there is no change at all, which is not the same
    // as a change of 0.
    const Case cases[] = {
        {5, 12, 7, "+7"},
        {12, 5, -7, "-7"},
        {5, 5, 0, "0"},
        {150, std::nullopt, 51, "entered"},
        {std::nullopt, 150, -51, "dropped out"},
        {std::nullopt, std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto row = ranked("a", "us", c.rank, c.since);
        EXPECT_EQ(row.change(), c.change) << c.text;
        EXPECT_EQ(row.changeText(), c.text);
    }
    // The ranks have the same shape as in the "entered" case, a rank now and none before. Only
    // hadReading tells the two apart, and without an earlier reading no number is given.
    auto fresh = ranked("a", "us", 3, std::nullopt);
    fresh.hadReading = false;
    EXPECT_EQ(fresh.change(), std::nullopt);
    EXPECT_EQ(fresh.changeText(), "new");
}

TEST(ReportFiguresTest, TopPhrasesWinsLossesAndAverages) {
    ReportData data;
    // At #1, up from #50 and with a demand of 90, this row would stand out in the top phrases, the
    // wins and the average demand. Clearing the day must be enough to keep it out of all of them.
    auto unchecked = ranked("zzz", "us", 1, 50, 90);
    unchecked.day.reset();
    auto noDemand = ranked("b", "us", 2, 2);
    auto hard = ranked("c", "us", 2, 3, 15);
    hard.difficulty = 60;
    data.rows = {ranked("d", "us", 2, 1, 10),
                 noDemand,
                 hard,
                 ranked("a", "de", 2, 9, 10),
                 ranked("a", "at", 2, 9, 10),
                 unchecked,
                 ranked("e", "us", std::nullopt, 4),
                 ranked("f", "us", 140, std::nullopt)};
    auto phrases = [](const std::vector<ReportRow>& rows) {
        std::vector<std::string> out;
        for (const auto& row : rows) out.push_back(row.phrase + "/" + row.market);
        return out;
    };
    // Five rows tie at #2: the higher demand comes first, then phrase and market in alphabetical
    // order, and the row without demand comes last of the five. The unranked e is left out.
    EXPECT_EQ(phrases(data.topPhrases(15)),
              (std::vector<std::string>{"c/us", "a/at", "a/de", "d/us", "b/us", "f/us"}));
    EXPECT_EQ(phrases(data.topPhrases(2)), (std::vector<std::string>{"c/us", "a/at"}));
    // Largest gain first: f gains 201 - 140 = 61, both a rows gain 7 and c gains 1. The tied a
    // rows keep their order in data.rows, de before at, unlike in the top phrases. The unchanged b
    // is neither a win nor a loss.
    EXPECT_EQ(phrases(data.wins(15)), (std::vector<std::string>{"f/us", "a/de", "a/at", "c/us"}));
    // Largest loss first: e fell from #4 to unranked, 4 - 201 = -197, and d from #1 to #2, -1.
    EXPECT_EQ(phrases(data.losses(15)), (std::vector<std::string>{"e/us", "d/us"}));
    EXPECT_EQ(data.top10(), 5);
    // Checked means having a day, not a rank, so the unranked e counts and just the one row
    // without a day is missing from the eight.
    EXPECT_EQ(data.checked().size(), 7u);
    // Rows without demand are left out of the divisor too: 45 / 4 = 11.25, given as 11.
    EXPECT_EQ(data.avgDemand(), 11);  // 10, 15, 10, 10 (the unchecked 90 left out)
    // Just one row has a difficulty, so the average is its 60 and is not spread over the seven
    // checked rows.
    EXPECT_EQ(data.avgDifficulty(), 60);
    // With no rows there is nothing to divide by, and the average is absent instead of 0.
    EXPECT_EQ(ReportData{}.avgDemand(), std::nullopt);
    // The copy holds its rows in memory of its own, so equal hashes show that the hash follows the
    // contents and not their addresses.
    EXPECT_EQ(std::hash<ReportData>{}(data), std::hash<ReportData>{}(ReportData(data)));
}

}  // namespace
}  // namespace facadetest
