// Green cells, counted readings, counts, summary and the Google Play view.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "stillbrook/board/Board.h"

namespace boardtest {
namespace {

using namespace stillbrook;

// Demand, source and verdict are the parts that the cases vary; difficulty is 30 throughout, which
// is why the summary expects 30. resultsSeen keeps the record's default unless a test sets it.
CheckRecord check(std::optional<int> rank, std::optional<int> demand = std::nullopt,
                  DemandSource source = DemandSource::autocomplete,
                  std::optional<Verdict> verdict = std::nullopt) {
    CheckRecord c;
    c.keywordId = 1;
    c.storefront = "us";
    c.day = "2026-03-01";
    c.term = "photo editor";
    c.rank = rank;
    c.demand = demand;
    c.demandSource = source;
    c.verdict = verdict;
    c.difficulty = 30;
    return c;
}

// The storefront is us whatever the check says, so a cell for another market has to be corrected
// by the caller, as sampleBoard does for gb.
BoardCell cell(std::optional<CheckRecord> c, bool phrase = true) {
    BoardCell out;
    out.storefront = "us";
    if (phrase) out.phrase = "photo editor";
    out.check = std::move(c);
    return out;
}

// Rank is 3 in each case, so only demand, its source and the verdict decide. Demand of 25 is
// enough and 24 is not. A ratings estimate does not turn a cell green even at 90 with a win, and a
// hard or dead verdict blocks a demand of 80.
TEST(BoardCellTest, GreenTable) {
    struct Case {
        std::optional<int> demand;
        DemandSource source;
        std::optional<Verdict> verdict;
        bool green;
    } cases[] = {
        {25, DemandSource::autocomplete, std::nullopt, true},
        {24, DemandSource::autocomplete, std::nullopt, false},
        {90, DemandSource::ratings, Verdict::win, false},
        {30, DemandSource::appleChartCap, Verdict::swap, true},
        {30, DemandSource::astro, Verdict::swap, true},
        {30, DemandSource::none, std::nullopt, false},
        {std::nullopt, DemandSource::astro, std::nullopt, false},
        {80, DemandSource::appleAds, Verdict::hard, false},
        {80, DemandSource::appleAds, Verdict::dead, false},
    };
    for (const auto& c : cases) EXPECT_EQ(cell(check(3, c.demand, c.source, c.verdict)).isGreen(), c.green);
    EXPECT_FALSE(cell(std::nullopt).isGreen());
}

// A check counts only if its cell has a phrase and the reading really took place. Zero results
// seen is still a real answer, whereas -1 marks a reading that was blanked, as playView does for
// markets without a Google Play reading.
TEST(BoardCellTest, CountedCheckNeedsPhraseAndRealReading) {
    EXPECT_EQ(cell(check(3), false).countedCheck(), nullptr);
    auto zero = check(3);
    zero.resultsSeen = 0;
    EXPECT_NE(cell(zero).countedCheck(), nullptr);
    auto blanked = check(3);
    blanked.resultsSeen = -1;
    EXPECT_EQ(cell(blanked).countedCheck(), nullptr);
}

TEST(BoardCellTest, JSONForm) {
    BoardCell c = cell(check(4));
    auto json = c.toJson();
    EXPECT_FALSE(json.contains("delta"));
    EXPECT_EQ(BoardCell::fromJson(json), c);
    // These keys are required: without one of them the cell does not parse at all, rather than
    // falling back to a default.
    for (const char* key : {"sparkline", "entered", "inListing", "storefront"}) {
        auto missing = json;
        missing.erase(key);
        EXPECT_FALSE(BoardCell::fromJson(missing)) << key;
    }
    // These may be absent, since a cell can lack a phrase, a check or a reason for being empty.
    for (const char* key : {"phrase", "check", "emptyReason"}) {
        auto missing = json;
        missing.erase(key);
        EXPECT_TRUE(BoardCell::fromJson(missing)) << key;
    }
    Board b;
    // An empty share map must still be written as an object, not as null or an array.
    EXPECT_TRUE(b.toJson()["revenueShare"].is_object());
    Opportunity o{7, "x", "gb"};
    EXPECT_EQ(o.id(), "7|gb");
    Opportunity other = o;
    // The id is built from keyword and storefront alone, so both opportunities share "7|gb".
    // Equality and hash must also take in the score, or a changed score would pass for the same
    // value.
    other.score = 1;
    EXPECT_NE(o, other);
    EXPECT_NE(std::hash<Opportunity>{}(o), std::hash<Opportunity>{}(other));
}

TEST(BoardCellTest, BestVerdictByBoardPriority) {
    auto best = [](std::vector<std::optional<Verdict>> list) {
        std::optional<Verdict> out;
        // Folds the list from an empty start, so an empty verdict must neither win nor wipe out
        // one already found.
        for (auto v : list) out = BoardVerdicts::best(out, v);
        return out;
    };
    EXPECT_EQ(best({Verdict::win, Verdict::maybe, Verdict::push}), Verdict::push);
    EXPECT_EQ(best({Verdict::dead, Verdict::hard}), Verdict::hard);
    EXPECT_EQ(best({std::nullopt, std::nullopt}), std::nullopt);
}

// Two keywords in us and gb; the second hidden.
Board sampleBoard() {
    Board b;
    b.markets = {"us", "gb"};
    for (int k = 0; k < 2; ++k) {
        BoardRow row;
        row.keyword.id = k + 1;
        row.keyword.hidden = k == 1;
        // Rank 10 is the last that counts as top ten and the 11 of gb just misses it, so each row
        // has one top-ten cell out of two.
        auto us = check(10, 10, DemandSource::autocomplete, Verdict::push);
        us.keywordId = k + 1;
        auto gb = check(11, 11);
        gb.storefront = "gb";
        gb.keywordId = k + 1;
        row.cells["us"] = cell(us);
        row.cells["gb"] = cell(gb);
        row.cells["gb"].storefront = "gb";
        row.cells["us"].sparkline = {4, 10};
        row.cells["us"].delta = -6;
        // No assembly code runs here, so the row's own figures are set by hand to agree with its
        // cells.
        row.top10 = 1;
        row.bestVerdict = Verdict::push;
        b.rows.push_back(row);
    }
    return b;
}

TEST(BoardCountsTest, TopTenAndSummary) {
    Board b = sampleBoard();
    EXPECT_EQ(b.topTen(), (Board::TopTen{1, 2}));
    // An empty list of markets means none of them, unlike the call without an argument, which
    // covers the board's markets.
    EXPECT_EQ(b.topTen(std::vector<std::string>{}), (Board::TopTen{0, 0}));
    // A market named twice counts twice, and jp, which has no cell, adds nothing: us gives 1 of 1
    // two times, so 2 of 2.
    EXPECT_EQ(b.topTen(std::vector<std::string>{"us", "us", "jp"}), (Board::TopTen{2, 2}));
    EXPECT_EQ(b.summary(), (Board::Summary{1, 2, 10, 30}));
    for (auto& row : b.rows) row.keyword.hidden = true;
    // With every keyword hidden there is nothing to average, so the averages are empty rather than
    // zero.
    EXPECT_EQ(b.summary(), (Board::Summary{0, 0, std::nullopt, std::nullopt}));
}

// A check's readings replace a few rows of a shown board: the overview
// with them equals the overview of a board that holds them, and the board
// itself is left as it was.
TEST(BoardCountsTest, AnOverviewWithRowsReplacedEqualsTheBoardWithThem) {
    const Board b = sampleBoard();
    const Board before = b;
    EXPECT_EQ(b.overviewReplacing({}), b.overview());
    for (std::size_t index = 0; index < b.rows.size(); ++index) {
        BoardRow row = b.rows[index];
        // Every market in the top ten (one of the two was not); a hidden
        // row counts for nothing either way.
        for (auto& [market, cell] : row.cells)
            if (cell.check) cell.check->rank = 3;
        Board with = b;
        with.rows[index] = row;
        // Replacements are keyed by the row's position, not its keyword id, and point to a row
        // that the caller keeps alive during the call. In the visible row gb goes from 11 to 3 and
        // us from 10 to 3, so only gb adds to the count.
        EXPECT_EQ(b.overviewReplacing({{index, &row}}), with.overview()) << "row " << index;
        if (!row.keyword.hidden) {
            EXPECT_NE(with.overview(), b.overview())
                << "row " << index << ": the case does not change the count";
        }
    }
    EXPECT_EQ(b, before);
}

// playView lays Google Play readings over a copy of the board: rank, top apps and reason come from
// Google Play, demand stays from the App Store, and the verdict is decided anew from the rank.
TEST(BoardCountsTest, PlayView) {
    Board b = sampleBoard();
    Board before = b;
    auto play = check(5);
    play.store = "play";
    play.reason = "Found on Google Play";
    play.topApps = {StoreApp{"com.x", "X"}};
    auto top = check(2);
    top.store = "play";  // no reason of its own
    // Keyed by keyword id, then market. No gb reading is given, which leaves that cell to be
    // blanked.
    std::map<std::int64_t, std::map<std::string, CheckRecord>> readings{{1, {{"us", play}}},
                                                                        {2, {{"us", top}}}};
    Board view = b.playView(readings);
    EXPECT_EQ(b, before);

    const BoardCell& us = view.rows[0].cells.at("us");
    EXPECT_EQ(us.check->rank, 5);
    // The App Store verdict was push; at rank 5, outside the top 3, it must be dropped, not
    // carried over.
    EXPECT_EQ(us.check->verdict, std::nullopt);
    EXPECT_EQ(us.check->demand, 10);
    EXPECT_EQ(us.check->topApps.size(), 1u);
    EXPECT_EQ(us.check->reason,
              "Found on Google Play. Demand and difficulty come from the App Store; on Google Play "
              "only a top-3 rank gets a verdict.");
    // Sparkline and delta describe App Store history, so they are cleared instead of standing
    // beside a Google Play rank.
    EXPECT_TRUE(us.sparkline.empty());
    EXPECT_EQ(us.delta, std::nullopt);
    // A reading without a reason reads the note alone.
    const BoardCell& topCell = view.rows[1].cells.at("us");
    EXPECT_EQ(
        topCell.check->reason,
        "Demand and difficulty come from the App Store; on Google Play only a top-3 rank gets a verdict.");
    EXPECT_EQ(topCell.check->verdict, Verdict::win);
    EXPECT_EQ(view.rows[1].bestVerdict, Verdict::win);

    const BoardCell& gb = view.rows[0].cells.at("gb");
    // The check stays so that its demand can still be shown, but without a rank and with -1
    // results seen it no longer counts. The total of topTen below therefore falls from 2 to 1.
    EXPECT_EQ(gb.check->rank, std::nullopt);
    EXPECT_EQ(gb.check->resultsSeen, -1);
    EXPECT_EQ(gb.check->demand, 11);
    EXPECT_EQ(gb.countedCheck(), nullptr);
    EXPECT_EQ(view.rows[0].top10, 1);
    EXPECT_EQ(view.topTen(), (Board::TopTen{1, 1}));

    // With no readings, the row figures set by hand in sampleBoard must be worked out again, not
    // kept.
    Board empty = b.playView({});
    EXPECT_EQ(empty.rows[0].top10, 0);
    EXPECT_EQ(empty.rows[0].bestVerdict, std::nullopt);

    // A cell without an App Store reading takes the Google Play reading whole.
    Board noIOS = b;
    noIOS.rows[0].cells["us"].check.reset();
    auto first = check(1);
    first.store = "play";
    Board taken = noIOS.playView({{1, {{"us", first}}}});
    EXPECT_EQ(taken.rows[0].cells.at("us").check->store, "play");
    // The reading came without a verdict; rank 1 earns the win here as well.
    EXPECT_EQ(taken.rows[0].cells.at("us").check->verdict, Verdict::win);
}

}  // namespace
}  // namespace boardtest
