// How the rank chart paints: its round-joined lines against Qt's own stroker
// (same shape, a see-through colour laid once), and its kept picture, which
// must show exactly what a fresh chart shows after every change of input,
// look or size.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

#include "quillmere/history/HistorySeries.h"
#include "quillmere/history/RankChart.h"
#include "quillmere/history/RoundLine.h"
#include "quillmere/theme/Vedor.h"
#include "stillbrook/model/Clock.h"

using namespace quillmere;

namespace {

QImage blank(QSize size = {220, 140}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Sharp turns both ways, a repeated point, a flat run, a step back in x and
// points off whole and quarter pixels: every case of a join.
QPolygonF zigzag() {
    return QPolygonF({{12.3, 70},
                      {20.1, 20.4},
                      {22.6, 118},
                      {22.6, 118},
                      {30, 60.25},
                      {70, 60.25},
                      {64, 30.7},
                      {110.5, 100},
                      {112.9, 22},
                      {150, 90.5},
                      {200.2, 88.1}});
}

struct Comparison {
    int worst = 0;        // the largest alpha difference of any pixel
    double coverage = 0;  // the total alpha of the drawn line over Qt's
    int brightest = 0;    // the largest alpha of the drawn line
};

Comparison compare(const QImage& drawn, const QImage& reference) {
    Comparison out;
    double drawnSum = 0, referenceSum = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const int a = qAlpha(drawn.pixel(x, y)), b = qAlpha(reference.pixel(x, y));
            out.worst = std::max(out.worst, std::abs(a - b));
            out.brightest = std::max(out.brightest, a);
            drawnSum += a;
            referenceSum += b;
        }
    }
    out.coverage = drawnSum / referenceSum;
    return out;
}

// The line drawn here and by Qt's round-joined stroker, side by side.
Comparison againstQt(const QPolygonF& points, double width, const QColor& colour, const QTransform& transform,
                     QSize size) {
    QImage drawn = blank(size), reference = blank(size);
    {
        QPainter p(&drawn);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(transform);
        RoundLine::stroke(p, points, width, colour);
    }
    {
        QPainter p(&reference);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(transform);
        QPainterPath path;
        path.addPolygon(points);
        p.strokePath(path, QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    return compare(drawn, reference);
}

TEST(RoundLines, MatchQtsRoundJoinedStrokeInEveryColourAndScale) {
    struct Case {
        const char* name;
        double width;
        int alpha;
        QTransform transform;
    };
    const Case cases[] = {
        {"thin opaque", 1.8, 255, QTransform::fromTranslate(4, 4)},
        {"wide opaque", 6, 255, QTransform::fromTranslate(4, 4)},
        {"wide see-through", 6, 46, QTransform::fromTranslate(4, 4)},
        {"thin see-through", 1.8, 120, QTransform::fromTranslate(0.5, 0.25)},
        {"wide, twice the pixels", 6, 46, QTransform::fromScale(2, 2)},
        {"rotated", 6, 46, QTransform().translate(110, 0).rotate(30).scale(0.8, 0.8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSize size = c.transform.m11() > 1.5 ? QSize(440, 280) : QSize(220, 140);
        const Comparison result =
            againstQt(zigzag(), c.width, QColor(30, 110, 200, c.alpha), c.transform, size);
        // Edges are smoothed a little differently; the shape is the same.
        EXPECT_LE(result.worst, 110);
        EXPECT_NEAR(result.coverage, 1.0, 0.04);
        // Overlapping pieces never darken a see-through line.
        EXPECT_LE(result.brightest, c.alpha);
    }
}

TEST(RoundLines, LinesRunningFarOffTheImageMatchQtsInsideIt) {
    // Points thousands of pixels out on every side, and a segment that only
    // crosses a corner.
    const QPolygonF points({{-5000, 70}, {60, 10}, {110, 130}, {5000, -3000}, {-20, -20}, {-3, 160}});
    for (int alpha : {255, 46}) {
        SCOPED_TRACE(alpha);
        const Comparison result =
            againstQt(points, 6, QColor(30, 110, 200, alpha), QTransform(), QSize(220, 140));
        EXPECT_LE(result.worst, 110);
        EXPECT_NEAR(result.coverage, 1.0, 0.04);
        EXPECT_LE(result.brightest, alpha);
    }
}

TEST(RoundLines, NothingForOnePointOrNoInk) {
    for (const QPolygonF& points : {QPolygonF{}, QPolygonF({{40, 40}})}) {
        QImage image = blank();
        QPainter p(&image);
        RoundLine::stroke(p, points, 6, QColor(30, 110, 200));
        p.end();
        EXPECT_EQ(image, blank());
    }
    QImage image = blank();
    QPainter p(&image);
    RoundLine::stroke(p, zigzag(), 6, QColor(30, 110, 200, 0));
    RoundLine::stroke(p, zigzag(), 0, QColor(30, 110, 200));
    p.end();
    EXPECT_EQ(image, blank());
}

TEST(RoundLines, ManyLinesAtOnceLayTheSamePixelsAsOneAfterAnother) {
    // A year of daily points on eight lines, glow and line each: enough for
    // the lines to be worked out on several threads. Between strokes the
    // caller paints over them, which must land between the right strokes.
    std::vector<RoundLine::Stroke> strokes;
    for (int k = 0; k < 8; ++k) {
        QPolygonF points;
        for (int d = 0; d < 365; ++d)
            points << QPointF(10 + 600.0 * d / 364, 20 + 15 * k + ((d * 13 + k) % 5) * (d % 2 ? 9 : 1));
        const QColor colour = QColor::fromHsv(k * 40, 200, 220);
        strokes.push_back({points, 6, QColor(colour.red(), colour.green(), colour.blue(), 46)});
        strokes.push_back({points, 1.8, colour});
    }
    strokes.push_back({QPolygonF({{5, 5}}), 6, Qt::black});  // draws nothing, still counted
    auto between = [](QPainter& p, std::size_t i) {
        p.fillRect(QRectF(20 + 30 * double(i), 40, 12, 90), QColor(250, 250, 250, 160));
    };
    for (const QTransform& transform : {QTransform::fromScale(2, 2), QTransform().rotate(3)}) {
        QImage together = blank({1260, 420}), apart = blank({1260, 420});
        std::vector<std::size_t> order;
        {
            QPainter p(&together);
            p.setRenderHint(QPainter::Antialiasing);
            p.setTransform(transform);
            RoundLine::strokeAll(p, strokes, [&](std::size_t i) {
                order.push_back(i);
                between(p, i);
            });
        }
        {
            QPainter p(&apart);
            p.setRenderHint(QPainter::Antialiasing);
            p.setTransform(transform);
            for (std::size_t i = 0; i < strokes.size(); ++i) {
                RoundLine::stroke(p, strokes[i].points, strokes[i].width, strokes[i].colour);
                between(p, i);
            }
        }
        EXPECT_EQ(together, apart);
        ASSERT_EQ(order.size(), strokes.size());
        for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
    }
}

HistorySeries line(std::int64_t id, int days, int start, DynColor colour) {
    HistorySeries series;
    series.id = id;
    series.label = "phrase " + std::to_string(id);
    series.color = colour;
    for (int d = 0; d < days; ++d) {
        const int rank = 1 + (start + d * 7) % 40;
        series.points.emplace_back(stillbrook::Clock::addDays("2026-03-01", d),
                                   rank > 35 ? std::nullopt : std::optional<int>(rank));
    }
    return series;
}

// A phrase that climbs and slips over the weeks, unranked for a while.
HistorySeries drifting(std::int64_t id, int days, DynColor colour) {
    HistorySeries series;
    series.id = id;
    series.label = "phrase " + std::to_string(id);
    series.color = colour;
    for (int d = 0; d < days; ++d) {
        const double wave = std::sin(d / 23.0 + double(id)) * 0.5 + 0.5;
        const int rank = 1 + int(std::pow(wave, 2.5) * 230) + (d * 13 + int(id)) % 3;
        series.points.emplace_back(stillbrook::Clock::addDays("2026-03-01", d),
                                   rank > 200 ? std::nullopt : std::optional<int>(rank));
    }
    return series;
}

QImage picture(RankChart& chart) {
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    chart.render(&image);
    return image;
}

// A chart made afresh with the same inputs, to compare a kept picture with.
QImage fresh(const RankChart& kept) {
    RankChart chart;
    chart.resize(kept.size());
    chart.setSeries(kept.series());
    chart.setChanges(kept.changes());
    chart.setHover(kept.hover());
    return picture(chart);
}

class RankChartPicture : public ::testing::Test {
protected:
    void TearDown() override { Vedor::setAppearanceOverride(std::nullopt); }
};

TEST_F(RankChartPicture, RedrawsOnEveryChangeOfInputLookAndSize) {
    Vedor::setAppearanceOverride(false);
    RankChart chart;
    chart.resize(620, 380);
    chart.setSeries({line(1, 90, 0, Vedor::ping), line(2, 90, 11, Vedor::seriesBlue)});
    const QImage first = picture(chart);
    EXPECT_EQ(first, fresh(chart));

    struct Step {
        const char* name;
        std::function<void()> change;
    };
    stillbrook::ChangeEntry change;
    change.date = "2026-04-02";
    change.field = "keywords";
    const Step steps[] = {
        {"new series", [&] { chart.setSeries({line(3, 60, 5, Vedor::push)}); }},
        {"changes", [&] { chart.setChanges({change}); }},
        {"hover", [&] { chart.setHover(0.4); }},
        {"hover moved", [&] { chart.setHover(0.7); }},
        {"hover gone", [&] { chart.setHover(std::nullopt); }},
        {"dark look", [&] { Vedor::setAppearanceOverride(true); }},
        {"resized", [&] { chart.resize(500, 300); }},
        {"no series", [&] { chart.setSeries({}); }},
    };
    QImage before = first;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const QImage now = picture(chart);
        EXPECT_EQ(now, fresh(chart));
        EXPECT_NE(now, before);
        before = now;
    }
}

TEST_F(RankChartPicture, AYearOfDailyLinesInBothLooks) {
    std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
    RankChart chart;
    chart.resize(890, 560);
    std::vector<HistorySeries> series;
    for (int i = 0; i < 8; ++i)
        series.push_back(drifting(i + 1, 365, HistoryLogic::palette()[std::size_t(i)]));
    chart.setSeries(series);
    chart.setHover(0.62);
    for (bool dark : {false, true}) {
        Vedor::setAppearanceOverride(dark);
        QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Vedor::abyss.now());
        chart.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_TRUE(image.save(QString(TESSARINE_TEST_OUTPUT) +
                               (dark ? "/rank-chart-year-dark.png" : "/rank-chart-year-light.png")));
    }
}

// A phrase that dropped out ends on the bottom edge with its dot, by "Not in
// top 200": both looks, to see the text whole beside the dot.
TEST_F(RankChartPicture, APhraseThatDroppedOutEndsBesideTheNotInTop200Text) {
    std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
    RankChart chart;
    chart.resize(620, 380);
    HistorySeries dropped;
    dropped.id = 1;
    dropped.label = "photo filters";
    dropped.color = Vedor::ping;
    for (int d = 0; d < 30; ++d)
        dropped.points.emplace_back(stillbrook::Clock::addDays("2026-03-01", d),
                                    d < 24 ? std::optional<int>(40 + d * 5) : std::nullopt);
    chart.setSeries({dropped, line(2, 30, 11, Vedor::seriesBlue)});
    for (bool dark : {false, true}) {
        Vedor::setAppearanceOverride(dark);
        QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Vedor::abyss.now());
        chart.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_TRUE(image.save(QString(TESSARINE_TEST_OUTPUT) +
                               (dark ? "/rank-chart-dropped-dark.png" : "/rank-chart-dropped-light.png")));
    }
}

// Lines that run through an edge label's place on their way to their end
// dots, away from it, pass under the label: each label's text shows on its
// plate without a pixel of the lines' colours, in both looks.
TEST_F(RankChartPicture, TheEdgeLabelsShowOverLinesThatRunThroughThem) {
    RankChart chart;
    chart.resize(620, 380);
    // Along the top-10 line and along the bottom edge until the last day,
    // then off to end dots far from either label.
    auto along = [](std::int64_t id, std::optional<int> rank, int end, DynColor colour) {
        HistorySeries series;
        series.id = id;
        series.label = "phrase " + std::to_string(id);
        series.color = colour;
        for (int d = 0; d < 30; ++d)
            series.points.emplace_back(stillbrook::Clock::addDays("2026-03-01", d),
                                       d < 29 ? rank : std::optional<int>(end));
        return series;
    };
    chart.setSeries({along(1, 9, 40, Vedor::seriesBlue), along(2, std::nullopt, 60, Vedor::seriesBlue)});
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Vedor::setAppearanceOverride(dark);
        const QImage image = picture(chart);
        const QColor blue = Vedor::seriesBlue.now();
        ASSERT_EQ(chart.edgeLabels().size(), 2u);
        for (const auto& [label, box] : chart.edgeLabels()) {
            SCOPED_TRACE(label.toStdString());
            int lineColoured = 0;
            const QRect inside = box.toAlignedRect() & image.rect();
            ASSERT_FALSE(inside.isEmpty());
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x) {
                    const QColor c = QColor::fromRgba(image.pixel(x, y));
                    if (std::abs(c.red() - blue.red()) + std::abs(c.green() - blue.green()) +
                            std::abs(c.blue() - blue.blue()) <
                        60)
                        ++lineColoured;
                }
            EXPECT_EQ(lineColoured, 0);
        }
    }
}

}  // namespace
