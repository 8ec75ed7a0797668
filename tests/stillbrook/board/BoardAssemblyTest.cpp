// The board of a seeded database against its golden file, and the bounded
// reads against the whole-history definition.
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "BoardSeed.h"
#include "stillbrook/board/BoardAssembly.h"
#include "stillbrook/board/Opportunities.h"
#include "stillbrook/model/JSON.h"

namespace boardtest {
namespace {

// Every reading of the app in the store, as a history chart reads them.
Boards::Readings wholeHistory(RowStores& repo, int64_t app, const std::string& store) {
    Boards::Readings r;
    r.latest = repo.readings.latestChecks(app, store);
    repo.readings.eachHistoryForApp(app, store, false, [&r](CheckRecord&& c) {
        r.history[Boards::cellKey(c.keywordId, c.storefront)].push_back({c.day, c.rank});
    });
    return r;
}

const std::string goldenPath = std::string(TESSARINE_FIXTURES) + "/board/board.json";

class BoardAssemblyTest : public BoardDB {};

TEST_F(BoardAssemblyTest, SeededBoardMatchesItsGoldenFile) {
    seed();
    Board board = Boards::board(repo(), app_, "ios", false);
    std::string text = JSON::string(board.toJson(), true) + "\n";
    if (std::getenv("TESSARINE_UPDATE_GOLDEN")) {
        std::ofstream(goldenPath) << text;
    }
    EXPECT_EQ(text, testsupport::readFile(goldenPath));
    // The golden board reads back whole.
    EXPECT_EQ(Board::fromJson(board.toJson()), board);
}

TEST_F(BoardAssemblyTest, CellsCoverEveryRuleOfTheSeed) {
    seed();
    Board board = Boards::board(repo(), app_, "ios", false);
    ASSERT_EQ(board.rows.size(), 5u);              // the hidden keyword is left out
    EXPECT_EQ(board.rows[0].keyword.id, editor_);  // listing keywords first

    const BoardCell& us = board.rows[0].cells.at("us");
    EXPECT_EQ(us.sparkline.size(), 12u);
    EXPECT_EQ(us.sparkline.back(), 5);         // day 15: 20 - 15
    EXPECT_EQ(us.sparkline[4], std::nullopt);  // days 8 and 13 were unranked
    EXPECT_EQ(us.sparkline[9], std::nullopt);
    EXPECT_EQ(us.previousRank, 6);
    EXPECT_EQ(us.delta, 1);
    EXPECT_EQ(us.astro, 64);
    EXPECT_EQ(us.astroDifficulty, 70);
    // Recomputed from Astro and capped under the weekly chart, which does not
    // carry the phrase (floor 18); the stored verdict gave way.
    EXPECT_EQ(us.check->demandSource, DemandSource::appleChartCap);
    EXPECT_EQ(us.check->demand, 17);
    EXPECT_NE(us.check->reason, "stored reason");

    const BoardCell& de = board.rows[0].cells.at("de");
    EXPECT_EQ(de.previousRank, 12);
    EXPECT_EQ(de.delta, 12 - 201);
    EXPECT_FALSE(de.entered);

    const BoardRow& collage = board.rows[1];
    EXPECT_TRUE(collage.cells.at("us").entered);
    EXPECT_EQ(collage.cells.at("us").delta, std::nullopt);
    EXPECT_EQ(collage.cells.at("de").emptyReason, "English-only keyword");
    EXPECT_EQ(collage.cells.at("fr").emptyReason, "English-only keyword");
    EXPECT_EQ(collage.cells.at("it").emptyReason, "No Italian phrases tracked in Italy yet");
    EXPECT_EQ(collage.cells.at("zz").emptyReason, "English-only keyword");

    EXPECT_EQ(board.rows[2].cells.at("us").emptyReason, "A phrase for FR only");
    const BoardCell& ownList = board.rows[3].cells.at("us");
    EXPECT_EQ(ownList.emptyReason, "Not tracked in United States: it has its own phrase list");
    EXPECT_TRUE(ownList.check);  // the old reading stays, uncounted
    EXPECT_EQ(board.rows[3].top10, 0);
    EXPECT_EQ(board.rows[3].tracked, 3);  // de, fr and it (zz is not a market of the table)
    EXPECT_EQ(board.rows[3].cells.at("zz").emptyReason, "No local phrase yet. Localize it");

    ASSERT_EQ(board.listingRows.size(), 5u);
    EXPECT_EQ(board.listingRows[0].locale, "en-US");
    EXPECT_EQ(board.revenueShare.at("us"), 0.75);
    EXPECT_FALSE(board.waste.empty());
}

TEST_F(BoardAssemblyTest, BoundedReadsEqualTheWholeHistory) {
    seed();
    // Long histories in both stores, with unranked days and readings of the
    // same day in the other store.
    for (int d = 0; d < 400; ++d) {
        std::string day = Clock::addDays("2025-02-01", d);
        std::optional<int> rank = d % 7 == 0 ? std::nullopt : std::optional(1 + d % 40);
        save(reading(fresh_, "de", day, rank, "blur background"));
        save(reading(fresh_, "de", day, d % 3 ? rank : std::nullopt, "blur background", "play"));
        if (d % 2) save(reading(collage_, "fr", day, rank, "collage maker"));
    }
    for (const std::string store : {"ios", "play"}) {
        for (bool hidden : {false, true}) {
            auto app = *repo().apps.app(app_);
            Board bounded = Boards::assemble(repo(), app, store, hidden,
                                             Boards::boundedReadings(repo(), app, store, hidden));
            Board whole = Boards::assemble(repo(), app, store, hidden, wholeHistory(repo(), app_, store));
            ASSERT_EQ(bounded.rows.size(), whole.rows.size());
            for (std::size_t i = 0; i < whole.rows.size(); ++i) {
                for (const auto& [market, cell] : whole.rows[i].cells) {
                    EXPECT_EQ(JSON::write(bounded.rows[i].cells.at(market).toJson()),
                              JSON::write(cell.toJson()))
                        << store << " keyword " << whole.rows[i].keyword.id << " in " << market;
                }
            }
            EXPECT_EQ(bounded, whole);
        }
    }
}

// The board tells how many keywords its rows leave out for being hidden, so
// that every keyword hidden is not taken for none; read with the hidden ones
// it leaves none out.
TEST_F(BoardAssemblyTest, TheBoardCountsTheHiddenKeywordsItLeavesOut) {
    seed();
    auto countOf = [&](bool includeHidden) {
        const Board whole = Boards::board(repo(), app_, "ios", includeHidden);
        const Board head =
            Boards::eachRow(repo(), app_, "ios", includeHidden, false, [](const Board&, BoardRow&&) {});
        EXPECT_EQ(head.hiddenRows, whole.hiddenRows);
        return std::pair(whole.hiddenRows, whole.rows.size());
    };
    // Another app's hidden keywords are not this board's.
    repo().keywords.updateKeyword(repo().keywords.addKeyword(rival_, "rival phrase"), std::nullopt, true);
    EXPECT_EQ(countOf(false), std::pair(1, std::size_t(5)));
    EXPECT_EQ(countOf(true), std::pair(0, std::size_t(6)));
    for (const auto& keyword : repo().keywords.keywords(app_, true))
        repo().keywords.updateKeyword(keyword.id, std::nullopt, true);
    EXPECT_EQ(countOf(false), std::pair(6, std::size_t(0)));
    EXPECT_EQ(countOf(true), std::pair(0, std::size_t(6)));
    EXPECT_EQ(Board::fromJson(Boards::board(repo(), app_, "ios", false).toJson())->hiddenRows, 6);
}

// The board built a slice of keywords at a time hands on the same rows, in
// the same order, as the board built whole, with the same parts beside them:
// over several slices, with hidden keywords, local phrases and outside
// readings that differ from slice to slice.
TEST_F(BoardAssemblyTest, ABoardBuiltRowByRowEqualsTheWholeBoard) {
    seed();
    const auto markets = repo().apps.app(app_)->markets;
    for (int k = 0; k < int(Boards::rowsPerSlice) * 2 + 5; ++k) {
        const std::string label = "phrase " + std::to_string(k);
        int64_t id = repo().keywords.addKeyword(app_, label);
        if (k % 9 == 0) repo().keywords.updateKeyword(id, std::nullopt, true);
        if (k % 4 == 0) repo().keywords.setTerm(id, "de", "lokal " + std::to_string(k), "manual");
        for (std::size_t m = 0; m < markets.size(); ++m) {
            if ((k + int(m)) % 3 == 0) continue;  // cells without a reading
            for (int d = 0; d < 3; ++d)
                save(reading(id, markets[m], Clock::addDays("2026-03-20", -d),
                             (k + d) % 5 ? std::optional(1 + (k * 3 + d) % 60) : std::nullopt, label));
        }
        if (k % 2)
            repo().readings.saveInstrument(label, markets.front(), "astro", "2026-03-19", 30 + k % 50, 40,
                                           std::nullopt);
    }
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden);
        Board whole = Boards::board(repo(), app_, "ios", hidden, false);
        std::vector<BoardRow> rows;
        int withHead = 0;
        Board head =
            Boards::eachRow(repo(), app_, "ios", hidden, false, [&](const Board& made, BoardRow&& row) {
                if (made.app == whole.app && made.markets == whole.markets) ++withHead;
                rows.push_back(std::move(row));
            });
        EXPECT_TRUE(head.rows.empty());
        ASSERT_GT(rows.size(), 2 * Boards::rowsPerSlice);
        EXPECT_EQ(withHead, int(rows.size()));
        ASSERT_EQ(rows.size(), whole.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i], whole.rows[i]) << "keyword " << whole.rows[i].keyword.id;
        head.rows = std::move(rows);
        EXPECT_EQ(head, whole);
        Board::SummaryTally tally(whole.markets);
        for (const auto& row : whole.rows) tally.add(row);
        EXPECT_EQ(tally.result(), whole.summary());
    }
    EXPECT_THROW(Boards::eachRow(repo(), 999, "ios", false, false, [](const Board&, BoardRow&&) {}),
                 RefusalError);
}

// The rows of chosen keywords (a check's new readings) are the board's rows
// of those keywords, in board order, whether they are read one by one (a
// few) or picked from all the app's keywords (many); another app's keyword,
// an unknown one and, unless asked for, a hidden one have none. Keywords'
// local phrases differ (one market, the other, a phrase not searched, none),
// and each row shows its own keyword's, not another's, nor the other app's
// keyword's.
TEST_F(BoardAssemblyTest, RowsOfChosenKeywordsAreTheBoardsRowsOfThem) {
    seed();
    const auto markets = repo().apps.app(app_)->markets;
    ASSERT_GE(markets.size(), 2u);
    std::vector<int64_t> ids;
    for (int k = 0; k < int(Boards::rowsByIdLimit) + 8; ++k) {
        const std::string label = "phrase " + std::to_string(k);
        int64_t id = repo().keywords.addKeyword(app_, label);
        ids.push_back(id);
        if (k % 7 == 0) repo().keywords.updateKeyword(id, std::nullopt, true);
        if (k % 4 == 1) repo().keywords.setTerm(id, markets[1], "lokal " + std::to_string(k), "manual");
        if (k % 4 == 2) repo().keywords.setTerm(id, markets[0], "-", "manual");
        if (k % 4 == 3) repo().keywords.setTerm(id, markets[0], "eigen " + std::to_string(k), "manual");
        if (k % 3 == 0) save(reading(id, markets.front(), "2026-03-20", 1 + k % 40, label));
        if (k % 4 == 1) save(reading(id, markets[1], "2026-03-20", 2 + k % 30, "lokal " + std::to_string(k)));
    }
    const int64_t other = repo().apps.insertApp("Other", "2000000002", AppKind::mine, markets, "Another app");
    const int64_t foreign = repo().keywords.addKeyword(other, "phrase 1");
    repo().keywords.setTerm(foreign, markets[0], "fremd", "manual");
    const TrackedApp app = *repo().apps.app(app_);
    std::vector<int64_t> few{ids[9], ids[0], ids[4], foreign, 987654, ids[1], ids[2], ids[3]};
    std::vector<int64_t> many(ids.rbegin(), ids.rend());
    many.push_back(foreign);
    ASSERT_LE(few.size(), Boards::rowsByIdLimit);
    ASSERT_GT(many.size(), Boards::rowsByIdLimit);
    for (bool hidden : {false, true}) {
        const Board whole = Boards::board(repo(), app_, "ios", hidden);
        for (const auto* chosen : {&few, &many}) {
            SCOPED_TRACE(std::to_string(hidden) + " " + std::to_string(chosen->size()) + " keywords");
            const std::set<int64_t> wanted(chosen->begin(), chosen->end());
            std::vector<BoardRow> expected;
            for (const auto& row : whole.rows)
                if (wanted.count(row.keyword.id)) expected.push_back(row);
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(Boards::rowsOf(repo(), app, "ios", hidden, *chosen), expected);
        }
    }
}

TEST_F(BoardAssemblyTest, UnknownAppAndAppWithoutMarkets) {
    try {
        Boards::board(repo(), 999, "ios", false);
        FAIL();
    } catch (const RefusalError& e) {
        EXPECT_STREQ(e.what(), "No app 999.");
    }
    seed();
    repo().apps.updateApp(app_, {.markets = std::vector<std::string>{}});
    Board board = Boards::board(repo(), app_, "ios", false);
    EXPECT_TRUE(board.listingRows.empty());
    for (const auto& row : board.rows) {
        EXPECT_TRUE(row.cells.empty());
        EXPECT_EQ(row.top10, 0);
        EXPECT_EQ(row.avgDemand, std::nullopt);
        EXPECT_EQ(row.bestVerdict, std::nullopt);
    }
}

TEST_F(BoardAssemblyTest, LatestChecksComesFromTheNewestDayOfEachCell) {
    seed();
    auto latest = repo().readings.latestChecks(app_, "ios");
    EXPECT_EQ(latest.at(editor_).at("us").day, "2026-03-16");
    EXPECT_EQ(latest.at(editor_).at("de").day, "2026-03-20");
    EXPECT_EQ(latest.at(hidden_).at("us").rank, 1);  // hidden keywords included
    EXPECT_EQ(latest.at(editor_).at("us").topApps.size(), 3u);
    EXPECT_EQ(repo().readings.latestChecks(app_, "play").at(collage_).at("us").rank, 2);
}

}  // namespace
}  // namespace boardtest

namespace boardtest {
namespace {

// A reading a check stores, placed in its row from what the row holds, is
// the row read again once it is stored: a new day past a full sparkline, a
// same-day check again, an unranked reading after a ranked one and a ranked
// one after that, the first reading of a cell, a blind demand beside a blind
// newest reading. A cell the row cannot tell gives none. The cases run in
// order over one database, each on what the ones before stored.
TEST_F(BoardAssemblyTest, AStoredReadingPlacedInItsRowIsTheRowReadAgain) {
    seed();
    const TrackedApp app = *repo().apps.app(app_);
    struct Case {
        const int64_t& keyword;
        std::string market, day;
        std::optional<int> rank;
        std::string term;
        std::optional<int> autocomplete;
        bool placed;
    };
    const std::vector<Case> cases = {
        {editor_, "us", "2026-03-20", 3, "photo editor", 40, true},               // day 20 after 16 days
        {editor_, "us", "2026-03-20", 9, "photo editor", 40, true},               // the same day again
        {editor_, "de", "2026-03-20", 2, "fotoeditor", std::nullopt, true},       // blind, as its newest
        {collage_, "us", "2026-03-20", std::nullopt, "collage maker", 12, true},  // out of the results
        {collage_, "us", "2026-03-21", 8, "collage maker", 12, true},             // back in: entered
        {filtre_, "fr", "2026-03-20", 4, "filtre photo", 30, true},               // the cell's first
        {collage_, "us", "2026-03-21", 6, "collage maker", std::nullopt, false},  // blind, its newest not
        {collage_, "us", "2026-03-15", 1, "collage maker", 12, false},            // older than its newest
        {ownList_, "us", "2026-03-20", 1, "retouch", 12, false},                  // no phrase there
        {editor_, "de", "2026-03-20", 5, "photo editor", 12, false},              // another phrase
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term + " " + c.market + " " + c.day);
        const auto before = Boards::rowsOf(repo(), app, "ios", false, {c.keyword});
        ASSERT_EQ(before.size(), 1u);
        auto stored = reading(c.keyword, c.market, c.day, c.rank, c.term);
        stored.autocomplete = c.autocomplete;
        stored.id = repo().readings.saveCheck(stored, "check");
        const auto after = Boards::rowsOf(repo(), app, "ios", false, {c.keyword});
        ASSERT_EQ(after.size(), 1u);
        if (!c.placed) {
            EXPECT_FALSE(Boards::withReading(before[0], stored));
            continue;
        }
        // The reading as stored and judged by the cell's instruments.
        const auto& judged = after[0].cells.at(c.market).check;
        ASSERT_TRUE(judged);
        ASSERT_EQ(judged->id, stored.id);
        const auto placed = Boards::withReading(before[0], *judged);
        ASSERT_TRUE(placed);
        EXPECT_EQ(*placed, after[0]);
    }
}

// A row with the cells of a check's readings read again, its other cells as
// they stood, is the row read whole once the readings are stored: the same
// cases as a placed reading, those a row cannot tell included, and two
// markets' cells at once. A row whose keyword moved meanwhile, or a market
// the app or the row does not have, gives none.
TEST_F(BoardAssemblyTest, ARowWithItsStoredCellsReadAgainIsTheRowReadWhole) {
    seed();
    const TrackedApp app = *repo().apps.app(app_);
    struct Case {
        const int64_t& keyword;
        std::vector<std::string> markets;
        std::string day;
        std::optional<int> rank;
        std::optional<int> autocomplete;
    };
    const std::vector<Case> cases = {
        {editor_, {"us"}, "2026-03-20", 3, 40},            // a new day after 16 days
        {editor_, {"us"}, "2026-03-20", 9, std::nullopt},  // the same day again, blind
        {editor_, {"us", "de"}, "2026-03-21", 2, 30},      // two markets at once
        {collage_, {"us"}, "2026-03-15", 1, 12},           // older than the cell's newest
        {filtre_, {"fr"}, "2026-03-20", 4, 30},            // the cell's first reading
        {ownList_, {"us"}, "2026-03-20", 1, 12},           // no phrase there
        {hidden_, {"us"}, "2026-03-20", 6, 12},            // a hidden keyword, shown
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.keyword) + " " + c.markets.front() + " " + c.day);
        const auto before = Boards::rowsOf(repo(), app, "ios", true, {c.keyword});
        ASSERT_EQ(before.size(), 1u);
        for (const auto& market : c.markets) {
            const auto& cell = before[0].cells.at(market);
            auto stored = reading(c.keyword, market, c.day, c.rank,
                                  cell.phrase ? *cell.phrase : before[0].keyword.label);
            stored.autocomplete = c.autocomplete;
            repo().readings.saveCheck(stored, "check");
        }
        const auto after = Boards::rowsOf(repo(), app, "ios", true, {c.keyword});
        ASSERT_EQ(after.size(), 1u);
        const auto read = Boards::withCellsRead(repo(), app, "ios", true, before[0], c.markets);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, after[0]);
    }
    const auto row = Boards::rowsOf(repo(), app, "ios", false, {editor_});
    ASSERT_EQ(row.size(), 1u);
    EXPECT_FALSE(Boards::withCellsRead(repo(), app, "ios", false, row[0], {"jp"}));  // not the app's
    BoardRow fewer = row[0];
    fewer.cells.erase("us");
    EXPECT_FALSE(Boards::withCellsRead(repo(), app, "ios", false, fewer, {"us"}));  // not the row's
    repo().keywords.updateKeyword(editor_, std::string("photo editor pro"), std::nullopt);
    EXPECT_FALSE(Boards::withCellsRead(repo(), app, "ios", false, row[0], {"us"}));  // moved meanwhile
    const auto hiddenRow = Boards::rowsOf(repo(), app, "ios", true, {hidden_});
    ASSERT_EQ(hiddenRow.size(), 1u);
    EXPECT_FALSE(Boards::withCellsRead(repo(), app, "ios", false, hiddenRow[0], {"us"}));
}

// What a check's readings move of a board, moved by the rows they replace
// alone: the overview's counts, the opportunities (ties included) and the
// head, each equal to what the whole board gives once the readings are
// stored. The rows of two keywords change: one gains readings in both
// markets (one of them new, one replacing the day's), one loses its
// phrase's rank; a third keyword's reading ties another's score.
TEST_F(BoardAssemblyTest, RowsReplacedMoveTheOverviewAndOpportunitiesAsTheWholeBoard) {
    seed();
    const auto markets = repo().apps.app(app_)->markets;
    ASSERT_GE(markets.size(), 2u);
    const Board before = Boards::board(repo(), app_, "ios", false);
    const Board::OverviewTally tallyBefore(before);
    EXPECT_EQ(tallyBefore.overview(), before.overview());
    const std::map<std::string, double> shares = before.revenueShare;
    const auto opportunitiesBefore = Boards::opportunities(before, shares);

    auto stored = [&](int64_t keyword, const std::string& market, std::optional<int> rank,
                      std::optional<int> demand, const std::string& term) {
        CheckRecord c = reading(keyword, market, Clock::today(), rank, term);
        c.demand = demand;
        c.demandSource = DemandSource::appleAds;
        c.difficulty = 40;
        save(c);
    };
    stored(editor_, markets[0], 3, 60, "photo editor");
    stored(editor_, markets[1], std::nullopt, 60, "photo editor");
    stored(collage_, markets[0], 12, 60, "photo editor");
    const std::set<int64_t> changed{editor_, collage_};

    const Board after = Boards::board(repo(), app_, "ios", false);
    ASSERT_EQ(after.rows.size(), before.rows.size());
    Board::OverviewTally tally = tallyBefore;
    for (std::size_t i = 0; i < before.rows.size(); ++i) {
        if (!changed.contains(before.rows[i].keyword.id)) continue;
        tally.remove(before.rows[i]);
        tally.add(after.rows[i]);
    }
    EXPECT_EQ(tally.overview(), after.overview());
    EXPECT_EQ(tally, Board::OverviewTally(after));
    EXPECT_NE(after.overview(), before.overview()) << "the readings moved nothing";

    const auto whole = Boards::opportunities(after, shares);
    EXPECT_NE(whole, opportunitiesBefore);
    EXPECT_EQ(Boards::opportunitiesReplacing(opportunitiesBefore, after, shares, changed), whole);
    // Nothing changed: the list stands.
    EXPECT_EQ(Boards::opportunitiesReplacing(whole, after, shares, {}), whole);

    // The head is the whole board's but its rows.
    Board head = Boards::head(repo(), app_, "ios");
    EXPECT_TRUE(head.rows.empty());
    head.rows = after.rows;
    EXPECT_EQ(head, after);
}

}  // namespace
}  // namespace boardtest
