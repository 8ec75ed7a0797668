// The map's pure parts: the window and ticks of the plot, its mapping, the
// nodes built from a board, their order and equality, and the map's words.
#include <gtest/gtest.h>

#include <cmath>

#include "MapBoard.h"
#include "stillbrook/map/MapDomain.h"
#include "stillbrook/map/MapNode.h"
#include "stillbrook/map/MapTexts.h"

using namespace maptest;

namespace {

// Each expected window stays within 0 to 100 and spans at least 40. A lone 50 opens by 20 on
// either side; 0 has no room below, so the whole width goes upward. 20 and 30 centre on 25 and
// give 5 to 45. Values off the scale act like its ends: 150 gives the window of 100.
TEST(MapDomain, RangeWidensToForty) {
    struct Case {
        std::vector<double> values;
        std::pair<double, double> window;
    };
    for (const auto& c : std::vector<Case>{{{}, {0, 100}},
                                           {{50}, {30, 70}},
                                           {{0}, {0, 40}},
                                           {{100}, {60, 100}},
                                           {{3, 97}, {0, 100}},
                                           {{20, 30}, {5, 45}},
                                           {{16, 38}, {5, 45}},
                                           {{150}, {60, 100}},
                                           {{-50}, {0, 40}}}) {
        EXPECT_EQ(MapDomain::range(c.values), c.window) << (c.values.empty() ? -1 : c.values.front());
    }
}

// The window's ends are ticks even when off the step. The windows 40 wide step by 10, the wider
// ones by 25. With the step of 25, 75 is dropped when 5 short of the end at 80 but kept when 20
// short of 95.
TEST(MapDomain, Ticks) {
    using T = std::vector<double>;
    EXPECT_EQ(MapDomain::ticks({0, 40}), (T{0, 10, 20, 30, 40}));
    EXPECT_EQ(MapDomain::ticks({30, 70}), (T{30, 40, 50, 60, 70}));
    EXPECT_EQ(MapDomain::ticks({0, 100}), (T{0, 25, 50, 75, 100}));
    EXPECT_EQ(MapDomain::ticks({0, 80}), (T{0, 25, 50, 80}));
    EXPECT_EQ(MapDomain::ticks({0, 95}), (T{0, 25, 50, 75, 95}));
    EXPECT_EQ(MapDomain::ticks({5, 45}), (T{5, 10, 20, 30, 40, 45}));
}

TEST(MapPlot, MapsClampsAndGuardsAnEmptyWindow) {
    MapPlot plot{MapPlot::plotIn(800, 500), {0, 100, 0, 100}};
    MapRect field = plot.field();
    EXPECT_EQ(field, (MapRect{58, 18, 716, 398}));
    EXPECT_DOUBLE_EQ(plot.x(-20), field.minX());
    EXPECT_DOUBLE_EQ(plot.x(140), field.maxX());
    // Screen y grows downward, so the highest demand lands on the field's top edge.
    EXPECT_DOUBLE_EQ(plot.y(100), field.minY());
    EXPECT_DOUBLE_EQ(plot.y(std::nullopt), plot.plot.maxY() - 15);
    EXPECT_TRUE(plot.sweet(-5, 40).width == 0);

    // Both spans are zero, so scaling by them would divide by zero. The middle of the field is
    // expected instead: x = 58 + 716 / 2 = 416 and y = 18 + 398 / 2 = 217, even for 12, which lies
    // outside the window.
    MapPlot flat{MapPlot::plotIn(800, 500), {40, 40, 30, 30}};
    EXPECT_TRUE(std::isfinite(flat.x(40)));
    EXPECT_DOUBLE_EQ(flat.x(40), field.midX());
    EXPECT_DOUBLE_EQ(flat.y(12), field.midY());
}

TEST(MapNodes, WhichRowsBecomeNodes) {
    BoardMaker m({"us", "de"});
    BoardMaker::cell(m.row(1, "hidden one", true), "us", Reading{50, 20});
    BoardMaker::cell(m.row(2, "never read"), "us", std::nullopt);
    // The reference is used twice, which holds because no row is added after it is taken.
    auto& read = m.row(3, "photo editor");
    BoardMaker::cell(read, "us", Reading{std::nullopt, std::nullopt, 10});
    BoardMaker::cell(read, "de", Reading{9, std::nullopt, 11});
    // Row 1 is hidden and row 2 has a cell without a check, so just row 3 gives a node. A reading
    // without demand is left out of the average: 9 stays 9, not 4.5.
    auto nodes = MapMath::nodes(m.board, {}, std::nullopt, {});
    ASSERT_EQ(nodes.size(), 1u);
    const MapNode& n = nodes[0];
    EXPECT_EQ(n.id, 3);
    EXPECT_EQ(n.difficulty, 50);  // no reading has one
    EXPECT_EQ(n.demand, 9);
    EXPECT_EQ(n.marketsWithDemand, 0);    // 9 is under the bar of 10
    EXPECT_DOUBLE_EQ(n.top10Share, 0.5);  // rank 10 counts, 11 does not
    EXPECT_EQ(n.rank, 10);
    EXPECT_EQ(n.reason, "United States: ");  // two markets read, no reason
    EXPECT_TRUE(MapMath::nodes(m.board, {}, std::string("fr"), {}).empty());
}

TEST(MapNodes, VerdictReasonTrailAndLanding) {
    BoardMaker m({"us", "xx"});
    auto& row = m.row(7, "sleep sounds");
    BoardMaker::cell(row, "us", Reading{40, 30, 4, Verdict::maybe, "2026-12-10", std::string("Close")});
    BoardMaker::cell(row, "xx", Reading{60, 50, 2, Verdict::push, "2026-12-10", std::string("Worth it")},
                     std::string("schlaf"));
    // The newest day stands first, so the trail has to go by date, not by position. The empty
    // braces leave the verdict unset.
    std::vector<CheckRecord> history{record(7, "us", {40, 30, 4, {}, "2026-12-10"}),
                                     record(7, "us", {30, 20, 8, {}, "2026-12-01"}),
                                     record(7, "us", {35, std::nullopt, 8, {}, "2026-12-05"}),
                                     record(7, "xx", {60, 50, 2, {}, "2026-12-10"})};
    Moment early = *Clock::parseISO("2026-12-10T10:00:00Z");
    Moment late = *Clock::parseISO("2026-12-10T11:00:00Z");
    std::map<MapCell, Moment> landed{{{7, "us"}, early}, {{7, "xx"}, late}};

    auto all = MapMath::nodes(m.board, history, std::nullopt, landed);
    ASSERT_EQ(all.size(), 1u);
    // Across markets the verdict, reason and storefront come from xx, which has both the push
    // verdict and the better rank, 2 against 4. The landing time is the later of the two.
    EXPECT_EQ(all[0].verdict, Verdict::push);
    EXPECT_EQ(all[0].reason, "XX: Worth it");
    EXPECT_EQ(all[0].storefront, "xx");
    EXPECT_EQ(all[0].phrase, "sleep sounds");  // the first checked cell's phrase
    EXPECT_EQ(all[0].rank, 2);
    EXPECT_EQ(all[0].landed, late);
    ASSERT_EQ(all[0].trail.size(), 1u);  // days 12-01 and 12-10 have a difficulty; the newest is left out
    EXPECT_EQ(all[0].trail[0], (TrailPoint{20, 30}));

    // With one market chosen, the reason loses its market prefix and the landing time is that
    // market's own.
    auto us = MapMath::nodes(m.board, history, std::string("us"), landed);
    ASSERT_EQ(us.size(), 1u);
    EXPECT_EQ(us[0].reason, "Close");
    EXPECT_EQ(us[0].storefront, "us");
    EXPECT_EQ(us[0].landed, early);
    EXPECT_EQ(us[0].trail, (std::vector<TrailPoint>{{20, 30}}));
}

TEST(MapNodes, TrailsKeepTheFiveBeforeTheNewest) {
    BoardMaker m({"us", "de"});
    auto& row = m.row(9, "rain sounds");
    BoardMaker::cell(row, "us", Reading{50, 50});
    BoardMaker::cell(row, "de", Reading{50, 50});
    // Difficulty is the day number and demand ten times it, so {3, 30} is day 03. Trail points put
    // difficulty first, the reverse of Reading.
    std::vector<CheckRecord> history;
    // Eight days in the United States, given newest first; Germany on other days.
    for (int d = 8; d >= 1; --d)
        history.push_back(record(9, "us", {d * 10, d, 1, {}, "2026-12-0" + std::to_string(d)}));
    // Day 09 exists only in Germany. Across markets it becomes the newest day and is left out,
    // which lets day 08 into the trail; the United States alone stops at 07.
    history.push_back(record(9, "de", {90, 99, 1, {}, "2026-12-09"}));
    // On day 07 the difficulties 7 and 20 average to 13.5, and demand is 70 in both markets.
    history.push_back(record(9, "de", {70, 20, 1, {}, "2026-12-07"}));
    MapHistory index(history);
    auto us = MapMath::nodes(m.board, index, std::string("us"), {});
    ASSERT_EQ(us.size(), 1u);
    EXPECT_EQ(us[0].trail, (std::vector<TrailPoint>{{3, 30}, {4, 40}, {5, 50}, {6, 60}, {7, 70}}));
    auto all = MapMath::nodes(m.board, index, std::nullopt, {});
    // Days 04-08 before the newest (09); on 07 both markets are averaged.
    EXPECT_EQ(all[0].trail, (std::vector<TrailPoint>{{4, 40}, {5, 50}, {6, 60}, {13.5, 70}, {8, 80}}));
    // The index and the plain history give the same nodes.
    EXPECT_TRUE(MapMath::nodes(m.board, history, std::nullopt, {})[0].identical(all[0]));
}

TEST(MapNodes, OrderAndEquality) {
    MapNode a;
    a.id = 1;
    a.demand = 50;
    a.difficulty = 0;
    MapNode b = a;
    b.id = 2;
    b.demand = 60;
    b.difficulty = 40;
    MapNode none = a;
    none.id = 3;
    none.demand.reset();
    MapNode zero = a;
    zero.id = 4;
    zero.demand = 0;
    zero.difficulty = 100;
    // b has more demand but sorts behind a: its difficulty of 40 brings 60 down to 48, while a's
    // difficulty of 0 leaves 50 whole.
    EXPECT_TRUE(MapMath::nodeOrder(a, b));  // 50 beats 48
    // A measured demand of 0 still goes ahead of no demand at all, even at difficulty 100.
    EXPECT_TRUE(MapMath::nodeOrder(zero, none));
    std::vector<MapNode> same{none, none};
    same[1].id = 9;
    // The sort needs a strict order: for two nodes that tie, nodeOrder must answer false both
    // ways, and then the input order survives.
    std::stable_sort(same.begin(), same.end(), MapMath::nodeOrder);
    EXPECT_EQ(same[0].id, 3);

    MapNode renamed = a;
    renamed.phrase = "other";
    renamed.rank = 3;
    renamed.trail = {{1, 2}};
    renamed.marketsWithDemand = 5;
    EXPECT_EQ(renamed, a);               // the map's equality ignores them...
    EXPECT_FALSE(renamed.identical(a));  // ...which is why a repaint never trusts it
    // The landing time does count in the equality, so a newly landed check makes a node differ
    // even when its readings are unchanged.
    MapNode landed = a;
    landed.landed = *Clock::parseISO("2026-12-10T10:00:00Z");
    EXPECT_NE(landed, a);
}

TEST(MapTexts, SpokenNodes) {
    MapNode push;
    push.verdict = Verdict::push;
    // The spoken text cuts fractions off instead of rounding: 41.7 is read as 41.
    push.demand = 41.7;
    push.difficulty = 35.2;
    push.rank = 12;
    push.top10Share = 0.5;
    push.marketCount = 3;
    EXPECT_EQ(MapTexts::spoken(push),
              "Push, demand 41, difficulty 35, rank 12, top 10 in 50 percent of markets");
    MapNode bare;
    bare.marketCount = 1;
    EXPECT_EQ(MapTexts::spoken(bare), "Not checked, demand not measured, difficulty 50, not ranked");
}

TEST(MapTexts, SweetSpotHelpAndReach) {
    // The reach rises with the rating count: 0 gives 30, 1 gives 34 and 1500 gives 67.
    // sweetSpotHelp takes reach and count separately, so a caller must derive one from the other
    // for the sentence to hold.
    EXPECT_EQ(MapTexts::reach(1500), 67);
    EXPECT_EQ(MapTexts::sweetSpotHelp(40, MapTexts::reach(1500), 1500),
              "Sweet spot: demand 40 or more, difficulty 67 or less (your reach, from your 1.5K ratings).");
    EXPECT_EQ(MapTexts::sweetSpotHelp(40, MapTexts::reach(1), 1),
              "Sweet spot: demand 40 or more, difficulty 34 or less (your reach, from your 1 rating).");
    EXPECT_EQ(MapTexts::reach(0), 30);
    EXPECT_EQ(MapTexts::reachLabel(1200), "Your reach \u00B7 1.2K ratings");
}

TEST(MapTexts, TooltipLines) {
    EXPECT_EQ(MapTexts::alsoHereLine({"a", "b", "c"}), "Also here: a, b, c");
    EXPECT_EQ(MapTexts::alsoHereLine({"a", "b", "c", "d", "e", "f"}), "Also here: a, b, c and 3 more");
    EXPECT_EQ(MapTexts::alsoHereLine({}), "");
    MapNode n;
    n.checkedMarkets = 4;
    n.storefront = "de";
    EXPECT_EQ(MapTexts::tooltipFooter(n, std::nullopt, false),
              "Average of 4 markets \u00B7 Click for details");
    EXPECT_EQ(MapTexts::rankTitle(n, std::nullopt), "Best rank");
    n.checkedMarkets = 1;
    // With one checked market and none chosen, the name comes from the node's storefront. A chosen
    // market takes precedence, so the next footer says United States while storefront is still de.
    EXPECT_EQ(MapTexts::tooltipFooter(n, std::nullopt, true), "Germany only \u00B7 Return for details");
    EXPECT_EQ(MapTexts::tooltipFooter(n, std::string("us"), true), "United States \u00B7 Return for details");
    EXPECT_EQ(MapTexts::rankTitle(n, std::nullopt), "Rank");
    n.marketCount = 2;
    // 0.125 is exact in binary, so the percentage is a true half, 12.5, and 13 requires rounding
    // it up; rounding halves to even would give 12.
    n.top10Share = 0.125;
    EXPECT_EQ(MapTexts::top10Value(n), "13%");
}

TEST(MapTexts, AlsoHereListsOverlappingDiscsBestFirst) {
    MapNode hovered, low, high, far;
    hovered.id = 1;
    low.id = 2;
    low.phrase = "low";
    low.demand = 10;
    high.id = 3;
    high.phrase = "high";
    high.demand = 60;
    far.id = 4;
    far.phrase = "far";
    std::vector<MapNode> nodes{hovered, low, high, far};
    // high is 13 away and low 10, yet high is listed first: the order follows demand here, not
    // distance. The hovered node itself is left out.
    std::vector<std::pair<std::int64_t, MapPoint>> points{
        {1, {100, 100}}, {2, {110, 100}}, {3, {100, 113}}, {4, {100, 114}}};  // 14 = 7 + 7 does not overlap
    EXPECT_EQ(MapTexts::alsoHere(hovered, nodes, points), (std::vector<std::string>{"high", "low"}));
}

TEST(MapTexts, HeaderCounts) {
    BoardMaker m({"us", "de"});
    BoardMaker::cell(m.row(1, "edge"), "us", Reading{40, 67, 3});  // on both bounds: sweet
    BoardMaker::cell(m.row(2, "no demand"), "us", Reading{std::nullopt, 10});
    BoardMaker::cell(m.row(3, "no difficulty"), "us", Reading{80, std::nullopt});
    // The last value sets resultsSeen to -1 in place of the default 25; demand 80 and difficulty
    // 10 alone would meet both bounds.
    BoardMaker::cell(m.row(4, "blanked"), "us", Reading{80, 10, 1, {}, "2026-12-10", {}, -1});
    BoardMaker::cell(m.row(5, "hidden", true), "us", Reading{80, 10});
    EXPECT_EQ(MapTexts::counts(m.board, {"us"}, 40, 67), (MapTexts::MapCounts{1, 3, 1}));
}

TEST(MapTexts, InspectorValues) {
    CheckRecord r;
    EXPECT_EQ(MapTexts::autocompleteText(r), "Not probed");
    // Without a stored estimate the value shown is worked out from the raw one, 28 for 40, and
    // marked old. r keeps its fields from step to step, so the order of these assignments matters.
    r.autocomplete = 40;
    EXPECT_EQ(MapTexts::autocompleteText(r), "28 \u00B7 raw 40 (old)");
    r.autocomplete = 0;
    EXPECT_EQ(MapTexts::autocompleteText(r), "Never suggested");
    r.autocompleteEstimate = 31;
    r.autocomplete = 44;
    EXPECT_EQ(MapTexts::autocompleteText(r), "31 \u00B7 raw 44");

    EXPECT_EQ(MapTexts::sparkLabel({r}), "Rank history: one check so far");
    CheckRecord a = r, b = r;
    a.day = "2026-12-01";
    a.rank = 4;
    b.day = "2026-12-09";
    // The text names the first and last records, so they must come oldest first; the middle one
    // only adds to the count.
    EXPECT_EQ(MapTexts::sparkLabel({a, r, b}),
              "Rank history over 3 checks: rank 4 on 2026-12-01, not ranked on 2026-12-09");

    EXPECT_EQ(MapTexts::deltaText(std::nullopt), "no change");
    EXPECT_EQ(MapTexts::deltaText(2), "\u25B2 2 since last check");
    EXPECT_EQ(MapTexts::deltaText(-3), "\u25BC 3 since last check");

    BoardCell cell;
    EXPECT_EQ(MapTexts::accountText(nullptr, false, false), "Not signed in");
    EXPECT_EQ(MapTexts::accountText(nullptr, true, true), "Sign-in expired");
    // A stored account value wins over the sign-in state: the same two flags gave "Not signed in"
    // without a cell.
    cell.appleAdsAccount = 5;
    EXPECT_EQ(MapTexts::accountText(&cell, false, false), "Below 5, not measured");
    EXPECT_EQ(MapTexts::chartText(&cell, 12), "Below Apple's chart (under 12)");
    EXPECT_EQ(MapTexts::chartText(nullptr, std::nullopt), "No chart pulled");
    cell.astro = 23;
    EXPECT_EQ(MapTexts::astroText(&cell), "20 \u00B7 raw 23");
    cell.astro = 5;
    EXPECT_EQ(MapTexts::astroText(&cell), "Floor (not measured)");

    EXPECT_EQ(MapTexts::emptyText(nullptr, "jp", false), "Not tracked in Japan.");
    cell.emptyReason = "Not tracked in Japan";
    EXPECT_EQ(
        MapTexts::emptyText(&cell, "jp", false),
        "Not tracked in Japan. Japan has its own phrase list, so shared keywords are not checked there. "
        "Type a local phrase below to track this one.");
    // Once the cell has a phrase, the text turns to the missing check, although emptyReason is
    // still set.
    cell.phrase = "kw";
    EXPECT_EQ(MapTexts::emptyText(&cell, "de", true), "Not checked on Google Play in Germany yet.");
    EXPECT_EQ(MapTexts::emptyText(&cell, "de", false), "Not checked in Germany yet. Check runs it now.");
}

TEST(MapTexts, SparklineRanksStayOnTheChart) {
    EXPECT_DOUBLE_EQ(MapTexts::rankFraction(1), 0.0);
    // 0.4342 matches ln 10 / ln 201, a logarithmic scale from rank 1 at 0 to unranked at 1. The
    // tolerance is tight enough to tell 201 from 200, which would give 0.4346.
    EXPECT_NEAR(MapTexts::rankFraction(10), 0.4342, 1e-4);
    EXPECT_DOUBLE_EQ(MapTexts::rankFraction(std::nullopt), 1.0);
    // Unclamped, a logarithm would give minus infinity for 0, no number for -4 and more than 1 for
    // 202.
    for (int wild : {0, -4, 202, 100000}) {
        double f = MapTexts::rankFraction(wild);
        EXPECT_GE(f, 0.0) << wild;
        EXPECT_LE(f, 1.0) << wild;
    }
}

}  // namespace
