// The bench mode's measuring kit and geometry, in process: series summaries,
// console and report lines, the memory reading, option counts, the refusal
// of the real database by its file, scroll steps, the scroll area it drives
// and the map label input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>
#include <climits>
#include <filesystem>
#include <sstream>

#include "TempDir.h"
#include "quillmere/snapshot/Bench.h"
#include "quillmere/snapshot/BenchStats.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/map/MapNode.h"
#include "stillbrook/platform/FileError.h"

namespace fs = std::filesystem;
using namespace quillmere;
using testing::ElementsAre;

namespace {

// Hands the samples on in the order given. Sorting is left to the summaries, and the out-of-order
// cases below depend on that.
Bench::Stat series(std::string name, std::vector<double> samples) {
    return {std::move(name), std::move(samples)};
}

}  // namespace

TEST(BenchStats, NinetyFifthPercentileIndexByCount) {
    // The pairs fit count times 0.95, rounded down, as a zero-based index: 21 gives 19.95 and so
    // 19, 30 gives 28.5 and so 28. The small counts matter most, since 1 must give 0 and 2 must
    // give 1, both still inside the series. At 20 the index is 19, the last sample, where a
    // nearest-rank rule would take 18.
    const std::vector<std::pair<std::size_t, std::size_t>> cases{{1, 0},   {2, 1},   {7, 6},   {20, 19},
                                                                 {21, 19}, {30, 28}, {60, 57}, {100, 95}};
    for (const auto& [count, index] : cases) EXPECT_EQ(Bench::p95Index(count), index) << count;
}

TEST(BenchStats, SummariesOfASeries) {
    struct Case {
        std::vector<double> samples;
        double median, p95, max;
    };
    const std::vector<Case> cases{
        {{41.5}, 41.5, 41.5, 41.5},
        // An even count takes the upper middle, not the mean.
        {{1.0, 3.0}, 3.0, 3.0, 3.0},
        // Out of order: summaries read the sorted samples, the maximum all of them.
        {{5, 1, 3}, 3, 5, 5},
        {{}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto stat = series("s", c.samples);
        EXPECT_EQ(stat.median(), c.median);
        EXPECT_EQ(stat.p95(), c.p95);
        EXPECT_EQ(stat.max(), c.max);
    }
    // Filled downwards from 100 to 1 so that a missing sort shows. Index 95 of the sorted values
    // is 96, while index 95 of the samples as given would be 5.
    std::vector<double> hundred;
    for (int i = 100; i >= 1; --i) hundred.push_back(i);
    EXPECT_EQ(series("s", hundred).p95(), 96);
}

TEST(BenchStats, ConsoleLinePadsTheNameAndNeverCutsIt) {
    // The name column is 48 characters wide: this name has 19 and gets 29 spaces. The figures
    // after it have fixed widths, so the spaces inside the expected text count as much as the
    // digits.
    EXPECT_EQ(Bench::consoleLine(series("first paint (board)", {41.5})),
              "first paint (board)" + std::string(29, ' ') +
                  " median    41.50 ms   p95    41.50 ms   max    41.50 ms   n=1");
    // At 60 characters the name is wider than its column. It stays whole and pushes the figures to
    // the right, with only the single space before "median" between them.
    const std::string longName(60, 'x');
    EXPECT_EQ(Bench::consoleLine(series(longName, {5, 1, 3})),
              longName + " median     3.00 ms   p95     5.00 ms   max     5.00 ms   n=3");
    EXPECT_EQ(
        Bench::consoleLine(series("empty", {})),
        "empty" + std::string(43, ' ') + " median     0.00 ms   p95     0.00 ms   max     0.00 ms   n=0");
    // Characters, not bytes: "×" is one.
    EXPECT_EQ(Bench::consoleLine(series("board build [1 Demo] 2\u00d73", {1})).find(" median"),
              std::string("board build [1 Demo] 2\u00d73").size() + (48 - 24));
}

TEST(BenchStats, RecordKeepsTheSeriesAndPrintsItsLineAtOnce) {
    // The list behind stats() is shared by the whole process, and other tests may have added to
    // it. The test therefore compares with the size before the call instead of expecting a list of
    // one.
    const std::size_t before = Bench::stats().size();
    std::ostringstream out;
    Bench::record("recorded", {2, 4}, out);
    ASSERT_EQ(Bench::stats().size(), before + 1);
    EXPECT_EQ(Bench::stats().back().name, "recorded");
    EXPECT_EQ(out.str(), Bench::consoleLine(series("recorded", {2, 4})) + "\n");
}

// The counter proves what the sample count alone cannot: the body really ran five times, and the
// calls with 0 and -4 returned an empty list without running it at all, so the counter still reads
// 5 at the end.
TEST(BenchStats, TimeRunsTheBodyOncePerSampleAndNeverForZeroOrLess) {
    int runs = 0;
    auto samples = Bench::time(5, [&] { ++runs; });
    EXPECT_EQ(runs, 5);
    ASSERT_EQ(samples.size(), 5u);
    for (double s : samples) EXPECT_GE(s, 0);
    EXPECT_TRUE(Bench::time(0, [&] { ++runs; }).empty());
    EXPECT_TRUE(Bench::time(-4, [&] { ++runs; }).empty());
    EXPECT_EQ(runs, 5);
}

TEST(BenchStats, ReportHasTheHeaderOneLinePerSeriesAndNoFinalLineFeed) {
    // A series without samples keeps its line, with zeros and n = 0, so a reader of the report can
    // tell that it was there. Figures have two decimals and no padding, and tabs alone separate
    // the columns.
    const std::string text = Bench::reportText(
        {series("first paint (board)", {41.5}), series("empty", {}), series("three", {5, 1, 3})});
    EXPECT_EQ(text,
              "name\tmedian_ms\tp95_ms\tmax_ms\tn\n"
              "first paint (board)\t41.50\t41.50\t41.50\t1\n"
              "empty\t0.00\t0.00\t0.00\t0\n"
              "three\t3.00\t5.00\t5.00\t3");
    EXPECT_EQ(Bench::reportText({}), "name\tmedian_ms\tp95_ms\tmax_ms\tn");
}

// A failed write is told in the program's own sentence, which the bench
// mode prints, and makes nothing.
TEST(BenchStats, WritingTheReportReplacesAnEarlierFileAndSaysWhyItFails) {
    testsupport::TempDir dir;
    // The old text is longer than the bare header on purpose. If the file were overwritten without
    // being cut first, the tail of this text would remain and the comparison below would fail.
    testsupport::writeFile(dir / "r.tsv", "old content that is longer than the report may be ............");
    ASSERT_TRUE(Bench::writeReport((dir / "r.tsv").string()));
    EXPECT_EQ(testsupport::readFile(dir / "r.tsv"), Bench::reportText(Bench::stats()));
    const std::string missing = (dir / "no" / "such" / "r.tsv").string();
    // Caught by hand because the wording is checked too. Reaching ADD_FAILURE means nothing was
    // thrown, and an exception of another type leaves the test body, which GoogleTest also counts
    // as a failure.
    try {
        Bench::writeReport(missing);
        ADD_FAILURE() << "written";
    } catch (const stillbrook::FileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Tessarine cannot write the file " + missing + " (it does not exist).");
    }
    EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST(BenchStats, FootprintReadsResidentAndPeakMemory) {
    // VmHWM is the peak of resident memory and VmRSS the present amount, both in kB: 204800 / 1024
    // = 200 and 102400 / 1024 = 100. VmPeak stands first as a trap, since it counts virtual memory
    // and must not be taken for the peak. A missing line or a value that is no number gives -1.
    const std::string status =
        "Name:\ttessarine\nVmPeak:\t  900000 kB\nVmHWM:\t   204800 kB\nVmRSS:\t   102400 kB\nThreads:\t3\n";
    EXPECT_EQ(Bench::footprintFromStatus(status, false), 100);
    EXPECT_EQ(Bench::footprintFromStatus(status, true), 200);
    EXPECT_EQ(Bench::footprintFromStatus("Name:\tx\n", false), -1);
    EXPECT_EQ(Bench::footprintFromStatus("VmRSS:\tlots\n", false), -1);
    // The present amount is read before the peak. In the other order memory could grow between the
    // two calls and the comparison could fail by chance.
    const double now = Bench::footprintMB(false);
    EXPECT_GT(now, 0);
    EXPECT_GE(Bench::footprintMB(true), now);
}

TEST(BenchOptions, IterationsPassesAndHovers) {
    struct Case {
        std::optional<std::int64_t> parsed;
        int n, passes, hovers;
    };
    // The rows fit three rules: no option means 7 and anything below zero becomes 0; passes are
    // half the iterations, rounded down, but at least 1; hovers are the iterations, but at least
    // 20. So 25 gives 12 passes and 25 hovers. The value 2^40 must be held at INT_MAX, because a
    // plain cast to a 32-bit int would keep only its low bits, which are all 0.
    const std::vector<Case> cases{
        {std::nullopt, 7, 3, 20}, {1, 1, 1, 20},    {0, 0, 1, 20},
        {-3, 0, 1, 20},           {25, 25, 12, 25}, {std::int64_t(1) << 40, INT_MAX, INT_MAX / 2, INT_MAX},
    };
    for (const auto& c : cases) {
        const int n = Bench::iterationCount(c.parsed);
        EXPECT_EQ(n, c.n);
        EXPECT_EQ(Bench::passes(n), c.passes) << n;
        EXPECT_EQ(Bench::hoverCount(n), c.hovers) << n;
    }
}

TEST(BenchOptions, TheRealDatabaseIsKnownByItsFileWhateverLeadsToIt) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "real");
    const fs::path real = dir / "real" / "wrenlow.sqlite";
    testsupport::writeFile(real, "data");
    fs::create_symlink(real, dir / "link.sqlite");
    fs::create_hard_link(real, dir / "hard.sqlite");
    // The copy has the same bytes as the real file but is a file of its own, so it must be let
    // through. The two links and the detour through ".." reach the very same file and must be
    // recognised. A path to nothing, on either side, matches nothing.
    fs::copy_file(real, dir / "copy.sqlite");
    EXPECT_TRUE(Bench::isDefaultDatabase((dir / "link.sqlite").string(), real.string()));
    EXPECT_TRUE(Bench::isDefaultDatabase((dir / "hard.sqlite").string(), real.string()));
    EXPECT_TRUE(
        Bench::isDefaultDatabase((dir / "real" / ".." / "real" / "wrenlow.sqlite").string(), real.string()));
    EXPECT_FALSE(Bench::isDefaultDatabase((dir / "copy.sqlite").string(), real.string()));
    EXPECT_FALSE(Bench::isDefaultDatabase((dir / "missing.sqlite").string(), real.string()));
    EXPECT_FALSE(Bench::isDefaultDatabase((dir / "copy.sqlite").string(), (dir / "none.sqlite").string()));
}

TEST(BenchGeometry, BoardScrollStepsDownAndStartsAgainAfterTheBottom) {
    double y = 0;
    std::vector<double> shown;
    for (int i = 0; i < 5; ++i) {
        // Each call returns the position to show and the value to pass in next. With a range of
        // 130 the third step would be 144 and is held at 130; the step after the bottom shows 48,
        // one step from the top, not 0.
        auto [position, next] = Bench::scrollStep(y, 130);
        shown.push_back(position);
        y = next;
    }
    EXPECT_THAT(shown, ElementsAre(48, 96, 130, 48, 96));
    EXPECT_EQ(Bench::scrollStep(0, 0).first, 0);
    EXPECT_EQ(Bench::scrollStep(0, 0).second, 0);
}

TEST(BenchGeometry, LoopScrollWrapsAtTheRange) {
    // The position is 48 points per pass, taken as a remainder of the range: pass 21 gives 1008,
    // which wraps to 8, and pass 22 gives 1056, which wraps to 56.
    EXPECT_EQ(Bench::loopScrollY(1, 1000), 48);
    EXPECT_EQ(Bench::loopScrollY(20, 1000), 960);
    EXPECT_EQ(Bench::loopScrollY(21, 1000), 8);
    EXPECT_EQ(Bench::loopScrollY(22, 1000), 56);
    // No range: every position is 0.
    EXPECT_EQ(Bench::loopScrollY(7, 0), 0);
    EXPECT_EQ(Bench::loopScrollY(7, -30), 0);
}

TEST(BenchGeometry, AppTagKeepsEightCharacters) {
    EXPECT_EQ(Bench::appTag(12, "Habit Forest Tracker"), "[12 Habit Fo]");
    // The cut counts characters. Each of these takes three bytes in UTF-8, so a cut after eight
    // bytes would split the third one. A shorter name, as in the next case, is neither padded nor
    // changed.
    EXPECT_EQ(Bench::appTag(3, "習慣トラッカー・毎日"), "[3 習慣トラッカー・]");
    EXPECT_EQ(Bench::appTag(4, "Ab"), "[4 Ab]");
}

namespace {

// A scroll area in `parent` with a fixed viewport and no sideways bar.
QScrollArea* area(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    // The fixed size and the bar policies keep the viewport's height the same whatever the content
    // does. setRange() relies on this when it works out a content height from the range it wants.
    scroll->setFixedSize(300, 100);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* inner = new QWidget;
    inner->setFixedSize(200, 10);
    // The scroll area takes ownership of its widget, and `parent` owns the scroll area. `parent`
    // must already have a layout, since the next line uses it unchecked.
    scroll->setWidget(inner);
    parent->layout()->addWidget(scroll);
    return scroll;
}

// Makes the content `range` points taller than the viewport.
void setRange(QScrollArea* scroll, int range) {
    // A vertical bar's maximum is the content height minus the viewport height, so adding the
    // range to the viewport height gives exactly that maximum. Pending events are then handled
    // before the bar is read. The ASSERT leaves only this helper when it fails; the calling test
    // goes on.
    scroll->widget()->setFixedHeight(scroll->viewport()->height() + range);
    QCoreApplication::processEvents();
    ASSERT_EQ(scroll->verticalScrollBar()->maximum(), range);
}

}  // namespace

TEST(BenchScroll, FindsTheTallestScrollAreaWithMoreThan200PointsToScroll) {
    QWidget root;
    root.setLayout(new QVBoxLayout);
    auto* exact = area(&root);
    auto* tall = area(&root);
    auto* sameHeight = area(&root);
    auto* hidden = area(&root);
    root.resize(400, 800);
    // Set before show(), so the widgets count as visible to Qt while no window appears. Without
    // show() no area would be visible, and the hidden one could not be told from the others.
    root.setAttribute(Qt::WA_DontShowOnScreen, true);
    root.show();
    root.layout()->activate();
    // This area gets by far the largest range, so it would win if hidden areas counted. The range
    // is set while the area is still visible because Qt holds back resize events for hidden
    // widgets.
    setRange(hidden, 5000);
    hidden->hide();
    setRange(exact, 200);
    EXPECT_EQ(Bench::findScroll(&root), nullptr) << "exactly 200 to scroll does not count";
    setRange(exact, 201);
    EXPECT_EQ(Bench::findScroll(&root), exact);
    setRange(tall, 900);
    setRange(sameHeight, 900);
    // The tallest wins; of two equals the first found stays; a hidden one never counts.
    EXPECT_EQ(Bench::findScroll(&root), tall);
    EXPECT_EQ(Bench::findScroll(nullptr), nullptr);
}

TEST(BenchLabels, ItemsAndReservedRectanglesOfTheFixedMapGeometry) {
    stillbrook::Board board;
    board.markets = {"us"};
    stillbrook::BoardRow row;
    row.keyword.id = 1;
    stillbrook::BoardCell cell;
    cell.storefront = "us";
    stillbrook::CheckRecord check;
    check.difficulty = 50;
    check.demand = 60;
    cell.check = check;
    row.cells["us"] = cell;
    board.rows.push_back(row);

    stillbrook::MapNode measured;
    // The id ties this node to the board's only row, whose keyword id is also 1. Node 2 has no row
    // and no demand, which makes it the case for the band.
    measured.id = 1;
    measured.phrase = "habit";
    measured.difficulty = 50;
    measured.demand = 60;
    measured.marketsWithDemand = 9;
    stillbrook::MapNode unmeasured;
    unmeasured.id = 2;
    unmeasured.phrase = "习惯";
    unmeasured.difficulty = 100;
    unmeasured.marketsWithDemand = 0;

    const auto input = Bench::labelInput(board, {measured, unmeasured});
    ASSERT_EQ(input.items.size(), 2u);
    const auto& a = input.items[0];
    const auto& b = input.items[1];
    EXPECT_EQ(a.id, 1);
    EXPECT_EQ(a.radius, 19);  // capped at 15, plus 4
    EXPECT_EQ(a.size.width, 5 * 6.3);
    EXPECT_EQ(a.size.height, 14);
    // Both priorities fit a weight of 1 - difficulty / 200: difficulty 50 gives 0.75, here times
    // the demand of 60, and difficulty 100 gives 0.5, which the node without demand carries as
    // -0.5. It therefore ranks below any node with a positive priority.
    EXPECT_DOUBLE_EQ(a.priority, 0.75 * 60);
    // No demand: on the band's line, with a negative priority.
    EXPECT_EQ(b.center.y, 635);
    EXPECT_EQ(b.radius, 11);
    EXPECT_EQ(b.size.width, 2 * 6.3);
    EXPECT_DOUBLE_EQ(b.priority, -0.5);
    // The plot runs from x = 58 to 58 + 780 = 838. The last reserved rectangle ends on that same
    // edge, 742 + 96 = 838, and its height from 620 to 646 takes in the band's line at 635.
    EXPECT_GE(a.center.x, 58);
    EXPECT_LE(b.center.x, 58 + 780);
    ASSERT_EQ(input.reserved.size(), 3u);
    EXPECT_EQ(input.reserved[0], (stillbrook::MapRect{66, 21, 78, 18}));
    EXPECT_EQ(input.reserved[2], (stillbrook::MapRect{742, 620, 96, 26}));
    EXPECT_EQ(input.reserved[1].y, 20);
    EXPECT_EQ(input.reserved[1].width, 160);

    // An empty board places nothing, with the reserved corners still there.
    const auto none = Bench::labelInput(stillbrook::Board{}, {});
    EXPECT_TRUE(none.items.empty());
    EXPECT_EQ(none.reserved.size(), 3u);
}
