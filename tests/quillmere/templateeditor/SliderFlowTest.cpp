// The tweak slider's stepping, dragging and drawing, and the wrapping of the
// flow row, measured and placed.
#include <gtest/gtest.h>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <limits>
#include <vector>

#include "Pointer.h"
#include "quillmere/templateeditor/TweakSlider.h"
#include "quillmere/theme/FlowRow.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Vedor.h"

using namespace quillmere;

namespace {

void mouse(QWidget& widget, QEvent::Type type, double x) {
    wrenlowtest::pointer(widget, type, QPointF(x, 10));
}

struct SliderProbe {
    explicit SliderProbe(double value, double lower, double upper, double step, int width = 360)
        : slider(value, lower, upper, step, [this](double v) { calls.push_back(v); }) {
        slider.resize(width, TweakSlider::height);
    }
    TweakSlider slider;
    std::vector<double> calls;
};

class TweakSliderTest : public ::testing::Test {
protected:
    // Springs jump, so the knob shows its target at once.
    void SetUp() override { Motion::setReduced(true); }
    void TearDown() override { Motion::setReduced(false); }
};

TEST_F(TweakSliderTest, StepsThePointerToWholeStepsWithinTheRange) {
    struct Case {
        double x, width, lower, upper, step, expected;
    };
    const std::vector<Case> cases = {
        {0, 360, 24, 60, 1, 24},       // left edge: the lower bound
        {360, 360, 24, 60, 1, 60},     // right edge: the upper bound
        {-40, 360, 24, 60, 1, 24},     // left of the track
        {900, 360, 24, 60, 1, 60},     // right of the track
        {180, 360, 24, 60, 1, 42},     // middle
        {5, 360, 24, 60, 1, 25},       // raw 24.5: halves round away from zero
        {135, 300, -15, 15, 1, -2},    // raw -1.5: away from zero is downwards
        {142.5, 300, -15, 15, 1, -1},  // raw -0.75
        {150, 300, -15, 15, 1, 0},     // the centre of a signed range
        {149, 300, -15, 15, 1, 0},     // raw -0.1 rounds to zero, not to -0
        {0, 0, 24, 60, 1, 24},         // no width: not a number counts as the left edge
        {5, 0, 24, 60, 1, 60},         // no width, pointer right: past the end
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(TweakSlider::stepped(c.x, c.width, c.lower, c.upper, c.step), c.expected)
            << c.x << " of " << c.width << " in " << c.lower << "..." << c.upper;
    }
    EXPECT_FALSE(std::signbit(TweakSlider::stepped(149, 300, -15, 15, 1)))
        << "-0 would read as a signed zero";
    // Steps count from zero, not from the lower bound: 0.29 and 0.58 are
    // whole hundredths however the pointer lands on them.
    EXPECT_NEAR(TweakSlider::stepped(90, 600, 0.2, 0.8, 0.01), 0.29, 1e-12);
    EXPECT_NEAR(TweakSlider::stepped(381, 600, 0.2, 0.8, 0.01), 0.58, 1e-12);
    EXPECT_DOUBLE_EQ(TweakSlider::stepped(7, 360, 10, 20, 5), 10);
}

TEST_F(TweakSliderTest, APressReportsOnceAndEnlargesTheKnobUntilRelease) {
    SliderProbe probe(38, 24, 60, 1);
    EXPECT_FALSE(probe.slider.held());
    EXPECT_EQ(probe.slider.knobSize(), 15);
    mouse(probe.slider, QEvent::MouseButtonPress, 180);
    EXPECT_EQ(probe.calls, std::vector<double>{42});
    EXPECT_TRUE(probe.slider.held());
    EXPECT_EQ(probe.slider.knobSize(), 18);
    EXPECT_EQ(probe.slider.shown(), 42);  // the drag's value, before the owner answers
    mouse(probe.slider, QEvent::MouseButtonRelease, 180);
    EXPECT_EQ(probe.calls.size(), 1u) << "releasing reports nothing";
    EXPECT_FALSE(probe.slider.held());
    EXPECT_FALSE(probe.slider.live());
    EXPECT_EQ(probe.slider.knobSize(), 15);
    EXPECT_EQ(probe.slider.shown(), 38) << "the owner's value shows again";
    probe.slider.setValue(42);
    EXPECT_EQ(probe.slider.shown(), 42);
}

TEST_F(TweakSliderTest, ADragReportsEachNewStepOnceAndStopsAtTheBounds) {
    SliderProbe probe(0, -15, 15, 1, 300);
    mouse(probe.slider, QEvent::MouseButtonPress, 150);  // 0
    mouse(probe.slider, QEvent::MouseMove, 153);         // raw 0.3: still 0
    mouse(probe.slider, QEvent::MouseMove, 154.9);       // raw 0.49: still 0
    mouse(probe.slider, QEvent::MouseMove, 155);         // raw 0.5: 1
    mouse(probe.slider, QEvent::MouseMove, 158);         // 1
    mouse(probe.slider, QEvent::MouseMove, 170);         // 2
    EXPECT_EQ(probe.calls, (std::vector<double>{0, 1, 2}));
    for (double x : {400.0, 900.0}) {
        mouse(probe.slider, QEvent::MouseMove, x);
        EXPECT_GE(probe.slider.fraction(), 0);
        EXPECT_LE(probe.slider.fraction(), 1) << "the knob's centre stays on the track";
    }
    mouse(probe.slider, QEvent::MouseMove, -80);
    EXPECT_EQ(probe.calls, (std::vector<double>{0, 1, 2, 15, -15}));
    EXPECT_EQ(probe.slider.fraction(), 0);
    mouse(probe.slider, QEvent::MouseButtonRelease, -80);
    EXPECT_EQ(probe.calls.size(), 5u);
    // A move without a press is no drag.
    mouse(probe.slider, QEvent::MouseMove, 200);
    EXPECT_EQ(probe.calls.size(), 5u);
}

TEST_F(TweakSliderTest, AValueOutsideTheRangeDrawsOutsideTheTrackAndTheFillKeepsFourPoints) {
    Vedor::setAppearanceOverride(true);
    SliderProbe below(10, 24, 60, 1, 200);
    EXPECT_LT(below.slider.fraction(), 0);
    SliderProbe above(80, 24, 60, 1, 200);
    EXPECT_GT(above.slider.fraction(), 1);
    auto pixel = [](TweakSlider& slider, int x) {
        QImage image(slider.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        slider.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.pixelColor(x, TweakSlider::height / 2);
    };
    // The fill is at least 4 points: its accent shows at the left end even
    // for a value below the range; beyond that only the track shows.
    const QColor accent = Vedor::ping.resolved(true);
    const QColor start = pixel(below.slider, 2);
    EXPECT_NEAR(start.red(), accent.red(), 40);
    EXPECT_NEAR(start.green(), accent.green(), 40);
    const QColor track = pixel(below.slider, 100);
    EXPECT_LT(track.red(), 100) << "no fill in the middle";
    Vedor::setAppearanceOverride(std::nullopt);
}

// A widget of a fixed ideal size, as a chip gives it.
class Block : public QWidget {
public:
    Block(QSize size, QWidget* parent) : QWidget(parent), size_(size) {}
    QSize sizeHint() const override { return size_; }

private:
    QSize size_;
};

TEST(FlowRowLayout, MeasuresTheWrappedLinesForATableOfWidths) {
    const std::vector<QSize> chips = {{100, 20}, {60, 20}, {80, 20}, {40, 20}};
    struct Case {
        const char* what;
        std::vector<QSize> sizes;
        std::optional<int> limit;
        QSize expected;
    };
    const std::vector<Case> cases = {
        {"no children", {}, 300, {0, 0}},
        {"no children, open width", {}, std::nullopt, {0, 0}},
        {"open width: one line without a trailing gap",
         chips,
         std::nullopt,
         {100 + 60 + 80 + 40 + 3 * 14, 20}},
        {"everything fits exactly", chips, 322, {322, 20}},
        {"one point short wraps the last", chips, 321, {100 + 60 + 80 + 28, 20 + 6 + 20}},
        {"two per line", chips, 180, {174, 20 + 6 + 20}},
        {"each alone", chips, 90, {90, 4 * 20 + 3 * 6}},
        {"zero width: each alone, capped at zero", chips, 0, {0, 4 * 20 + 3 * 6}},
        {"a wide first child stays on line one, the next wraps",
         {{500, 20}, {50, 20}},
         200,
         {200, 20 + 6 + 20}},
        {"a wide later child takes a line of its own",
         {{50, 20}, {500, 20}, {50, 20}},
         200,
         {200, 3 * 20 + 2 * 6}},
        {"the next line starts below the tallest", {{50, 10}, {50, 30}, {50, 12}}, 120, {114, 30 + 6 + 12}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FlowRow::sizeThatFits(c.sizes, c.limit, 14, 6), c.expected) << c.what;
    }
}

TEST(FlowRowLayout, PlacesChildrenTopLeftLineByLine) {
    const std::vector<QSize> sizes = {{50, 10}, {50, 30}, {50, 12}, {300, 8}, {20, 20}};
    const auto at = FlowRow::places(sizes, QRect(10, 5, 120, 400), 14, 6);
    const std::vector<QPoint> expected = {
        {10, 5},           {74, 5},  // one line: tops aligned
        {10, 41},                    // 5 + 30 + 6: below the tallest
        {10, 41 + 12 + 6},           // too wide for what is left: its own line, overflowing
        {10, 59 + 8 + 6},            // and the next wraps after it
    };
    EXPECT_EQ(at, expected);
}

TEST(FlowRowLayout, LaysOutRealChildrenAndAnswersHeightForWidth) {
    QWidget holder;
    auto* row = new FlowRow(14, 6, &holder);
    std::vector<Block*> blocks;
    for (int w : {120, 90, 150, 70}) {
        blocks.push_back(new Block({w, 22}, &holder));
        row->addWidget(blocks.back());
    }
    EXPECT_EQ(row->sizeHint(), QSize(120 + 90 + 150 + 70 + 42, 22));
    EXPECT_EQ(row->heightForWidth(260), 22 * 2 + 6);
    EXPECT_EQ(row->heightForWidth(1000), 22);
    holder.resize(260, 200);
    holder.show();
    QApplication::processEvents();
    row->setGeometry(QRect(0, 0, 260, 50));
    EXPECT_EQ(blocks[0]->geometry(), QRect(0, 0, 120, 22));
    EXPECT_EQ(blocks[1]->geometry(), QRect(134, 0, 90, 22));
    EXPECT_EQ(blocks[2]->geometry(), QRect(0, 28, 150, 22));
    EXPECT_EQ(blocks[3]->geometry(), QRect(164, 28, 70, 22));
    // A hidden child takes no place.
    blocks[0]->hide();
    row->setGeometry(QRect(0, 0, 260, 50));
    EXPECT_EQ(blocks[1]->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(blocks[2]->geometry().topLeft(), QPoint(104, 0));
}

}  // namespace
