/*
 * Paints a line chart in two layers: a kept image of the grid, markers and lines, and a hover
 * read-out drawn afresh on top at each paint. The setters for series and changes mark the image
 * stale, and paintEvent redraws it before use; hover changes leave it alone, so following the
 * pointer costs little. Pointer moves become a fraction of the plot's width, which is stored, then
 * emitted; setHover takes such a value back without emitting. Positions come from RankGeometry in
 * canvas coordinates, so both painting methods first move the painter to the canvas's corner.
 */
#include "quillmere/history/RankChart.h"

#include <QDate>
#include <QEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "quillmere/history/ChangeText.h"
#include "quillmere/history/RankGeometry.h"
#include "quillmere/history/RoundLine.h"
#include "quillmere/history/ScreenParts.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Vedor.h"
#include "stillbrook/model/Clock.h"

namespace quillmere {

namespace {

// Geometry is measured from the canvas, this far inside the widget: pointer positions have it
// subtracted, and boxes handed out have it added back.
constexpr double inset = 4;

using Fonts::Design;

enum class Anchor { centre, left, right };

// Draws one line of text with its middle on the point at the anchor's edge.
void text(QPainter& p, const QString& value, const QFont& font, const QColor& colour, QPointF at,
          Anchor anchor) {
    p.setFont(font);
    p.setPen(colour);
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(value);
    double left = at.x();
    if (anchor == Anchor::centre) left -= width / 2;
    if (anchor == Anchor::right) left -= width;
    // drawText wants a baseline, not a middle. With ascent 12 and descent 4 the baseline goes 4
    // below the point, so the text box runs from 8 above it to 8 below.
    const double baseline = at.y() + (metrics.ascent() - metrics.descent()) / 2;
    p.drawText(QPointF(left, baseline), value);
}

// Gives none when the text does not parse, has no parts or names no valid date; the two day
// formatters then fall back to the text itself.
std::optional<QDate> dateOf(const std::string& day) {
    if (!stillbrook::Clock::parseDay(day)) return std::nullopt;
    auto parts = stillbrook::Clock::dayParts(day);
    if (!parts) return std::nullopt;
    QDate date(parts->y, parts->m, parts->d);
    if (!date.isValid()) return std::nullopt;
    return date;
}

}  // namespace

RankChart::RankChart(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt reports moves only while a button is held, and the read-out would not
    // follow a bare pointer.
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Daily rank in "));
    refreshAccessibility();
}

void RankChart::setSeries(std::vector<HistorySeries> series) {
    series_ = std::move(series);
    pictureStale_ = true;
    // The spoken description is built from the series, so it has to be renewed with them;
    // setChanges has no such step because changes are not part of it.
    refreshAccessibility();
    update();
}

void RankChart::setChanges(std::vector<stillbrook::ChangeEntry> changes) {
    changes_ = std::move(changes);
    pictureStale_ = true;
    update();
}

void RankChart::setMarketName(const QString& name) {
    marketName_ = name;
    // The name is spoken and not painted, so no repaint is asked for.
    setAccessibleName(QStringLiteral("Daily rank in ") + name);
}

void RankChart::setHover(std::optional<double> hover) {
    // An owner that answers hoverMoved by handing the same value back ends here, with no second
    // repaint. The kept picture is not marked stale, as it holds no read-out.
    if (hover_ == hover) return;
    hover_ = hover;
    update();
}

QRectF RankChart::canvas() const {
    return QRectF(rect()).adjusted(inset, inset, -inset, -inset);
}

void RankChart::refreshAccessibility() {
    setAccessibleDescription(qs(RankGeometry::accessibilityValue(series_)));
}

QString RankChart::shortDay(const std::string& day) {
    auto date = dateOf(day);
    // For a day that is no valid date, "2024-13-05" becomes "13-05". The length test also keeps
    // substr from throwing on text shorter than five characters.
    if (!date) return qs(day.size() > 5 ? day.substr(5) : std::string());
    return QLocale().toString(*date, QStringLiteral("d MMM"));
}

QString RankChart::longDay(const std::string& day) {
    auto date = dateOf(day);
    if (!date) return qs(day);
    return QLocale().toString(*date, QStringLiteral("ddd d MMM"));
}

void RankChart::mouseMoveEvent(QMouseEvent* event) {
    // The event is in widget coordinates. With a canvas 676 wide the plot is 600 wide, so a
    // pointer at 356 is 352 in the canvas and (352 - 52) / 600 = 0.5.
    const auto hover = RankGeometry::hoverAt(event->position().x() - inset, canvas().width());
    // Stored before the signal goes out, so that a slot calling setHover with this value finds
    // nothing changed.
    hover_ = hover;
    update();
    Q_EMIT hoverMoved(hover);
}

void RankChart::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hover_.reset();
    update();
    Q_EMIT hoverMoved(std::nullopt);
}

void RankChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double ratio = devicePixelRatioF();
    // The image is sized in device pixels, rounded up so that a fractional size is still covered:
    // 301 wide at a ratio of 1.5 needs 452.
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    const bool dark = Vedor::darkAppearance();
    // The size, ratio and appearance are compared here because a change in them need not pass
    // through a setter. A stale picture of the right size reuses its memory, which is why it is
    // cleared before drawing.
    if (pictureStale_ || picture_.size() != pixels || picture_.devicePixelRatio() != ratio ||
        pictureDark_ != dark) {
        if (picture_.size() != pixels) picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, the painter on the image works in widget units, and drawImage later
        // puts it back at the widget's size.
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::transparent);
        QPainter layers(&picture_);
        // Qt draws the see-through dashed change lines many times faster
        // inside a clip rectangle than on an unclipped image.
        layers.setClipRect(rect());
        paintChart(layers);
        pictureStale_ = false;
        pictureDark_ = dark;
    }
    p.drawImage(QPointF(0, 0), picture_);
    paintReadout(p);
}

void RankChart::changeEvent(QEvent* event) {
    // What the picture was drawn with besides the inputs: fonts, locale (day
    // names), style.
    switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::ApplicationFontChange:
        case QEvent::LocaleChange:
        case QEvent::LanguageChange:
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
            // None of these events alters the series or the size, so paintEvent's own comparisons
            // could miss them and keep text in the old font or language.
            pictureStale_ = true;
            update();
            break;
        default:
            break;
    }
    QWidget::changeEvent(event);
}

void RankChart::paintChart(QPainter& p) const {
    using namespace RankGeometry;
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = canvas();
    p.translate(area.topLeft());
    // Cleared before the early return below, so a chart without days reports no edge labels left
    // from an earlier paint.
    edgeLabels_.clear();
    const auto days = daysOf(series_);
    if (!days) {
        text(p, QStringLiteral("No history in this market yet"), Fonts::system(12), Vedor::inkSoft.now(),
             {area.width() / 2, area.height() / 2}, Anchor::centre);
        return;
    }
    const Plot plot = plotFor(area.width(), area.height());
    // The top-10 band, the grid and its rank labels.
    p.fillRect(QRectF(plot.left, plot.top, plot.width, plot.height * top10Fraction), Vedor::ping.alpha(0.05));
    const QFont rankFont = Fonts::system(10, QFont::DemiBold, Design::rounded);
    // Rank 10 gets the stronger line because it is the lower edge of the band. On a plot 300 high
    // it lies about 130 below the top, while rank 1 lies on the top edge.
    for (int r : ticks) {
        const double y = yOf(plot, r);
        p.setPen(QPen(Vedor::ink.alpha(r == 10 ? 0.12 : 0.05), 1));
        p.drawLine(QPointF(plot.left, y), QPointF(plot.right(), y));
        text(p, QStringLiteral("#%1").arg(r), rankFont, Vedor::inkSoft.now(), {plot.left - 22, y},
             Anchor::centre);
    }
    // The edge labels step left of a line's end dot that would cover them:
    // a phrase that dropped out ends on the bottom edge, by "Not in top 200".
    std::vector<std::pair<double, double>> ends;
    // The last point is taken as the latest, so points must be in ascending day order. A line
    // without points has no last point to read.
    for (const auto& line : series_)
        if (!line.points.empty())
            ends.emplace_back(xOf(plot, *days, line.points.back().first),
                              yOf(plot, line.points.back().second));
    // The edge labels are drawn over the lines, on a plate of the chart's
    // ground: lines that run into their ends would otherwise cross them.
    auto edgeLabel = [&](const QString& label, const QFont& font, const QColor& colour, double middle) {
        const QFontMetricsF metrics(font);
        const double width = metrics.horizontalAdvance(label);
        const double height = metrics.ascent() + metrics.descent();
        const double right = clearOfEnds(plot.right() - 6, middle, width, height, ends);
        const QRectF box(right - width, middle - height / 2, width, height);
        QPainterPath plate;
        plate.addRoundedRect(box.adjusted(-3, -1, 3, 1), 4, 4);
        p.fillPath(plate, Vedor::abyss.alpha(0.92));
        text(p, label, font, colour, {right, middle}, Anchor::right);
        // The painter is shifted to the canvas, so the box is moved by the same amount to be in
        // widget coordinates.
        edgeLabels_.emplace_back(label, box.translated(area.topLeft()));
    };
    // Defined here but called at the very end, after the lines. "Top 10" sits 9 above the rank 10
    // line, inside the band.
    const auto edgeLabels = [&] {
        edgeLabel(QStringLiteral("Top 10"), Fonts::system(9.5, QFont::DemiBold), Vedor::ping.alpha(0.8),
                  yOf(plot, 10) - 9);
        edgeLabel(QStringLiteral("Not in top 200"), Fonts::system(9.5), Vedor::inkSoft.now(),
                  plot.bottom() - 9);
    };
    for (std::int64_t n : dayLabelCounts(days->span)) {
        const std::string day = stillbrook::Clock::addDays(days->first, n);
        text(p, shortDay(day), rankFont, Vedor::inkSoft.now(), {xOf(plot, *days, day), plot.bottom() + 16},
             Anchor::centre);
    }
    // Change markers.
    const QFont labelFont = Fonts::system(9.5, QFont::DemiBold);
    const QFontMetricsF labelMetrics(labelFont);
    // Measures with the font the labels are painted in; another font would make the lanes overlap
    // or leave labels out needlessly.
    auto measure = [&](const std::string& label) {
        return labelMetrics.boundingRect(QRectF(0, 0, 300, 20), Qt::TextSingleLine, qs(label)).width();
    };
    for (const Marker& marker : markers(changes_, plot, *days, measure)) {
        const DynColor colour = ChangeText::color(marker.change.verdict);
        QPen dash(colour.alpha(0.55), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Dash lengths count in pen widths, here 1, so this is 3 on and 4 off. The flat cap keeps
        // the dashes from growing into the gaps.
        dash.setDashPattern({3, 4});
        p.setPen(dash);
        p.drawLine(QPointF(marker.x, plot.top - 4), QPointF(marker.x, plot.bottom()));
        // A marker without a lane keeps its line and loses its label. With the plot's top at 40,
        // the lanes are centred at 14 and 27, above the dashed line's start at 36.
        if (marker.lane)
            text(p, qs(marker.label), labelFont, colour.now(),
                 {marker.labelLeft, plot.top - 26 + 13.0 * *marker.lane}, Anchor::left);
    }
    // Series lines, glow first, with a soft dot on the last point.
    std::vector<RoundLine::Stroke> strokes;
    // Lines without points add no strokes, so stroke numbers follow this list and not series_:
    // strokes 4 and 5 belong to shown[2].
    std::vector<const HistorySeries*> shown;
    for (const auto& line : series_) {
        if (line.points.empty()) continue;
        QPolygonF points;
        points.reserve(qsizetype(line.points.size()));
        for (const auto& [day, rank] : line.points) points << QPointF(xOf(plot, *days, day), yOf(plot, rank));
        strokes.push_back({points, 6, line.color.alpha(0.18)});
        strokes.push_back({points, 1.8, line.color.now()});
        shown.push_back(&line);
    }
    // Strokes come in pairs, glow then line; the dot follows the line.
    RoundLine::strokeAll(p, strokes, [&](std::size_t i) {
        // The callback also runs for a stroke of one point, which strokeAll does not draw, so a
        // phrase with a single reading still gets its dot.
        if (i % 2 == 0) return;
        const HistorySeries& line = *shown[i / 2];
        const QPointF last = strokes[i].points.back();
        // This radius must agree with RankGeometry::endDotReach, also 9, by which the edge labels
        // keep clear of the dot.
        QRadialGradient halo(last, 9);
        halo.setColorAt(0, line.color.alpha(0.35));
        halo.setColorAt(1, Qt::transparent);
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(last, 9, 9);
        p.setBrush(line.color.now());
        p.drawEllipse(last, 4, 4);
    });
    edgeLabels();
}

void RankChart::paintReadout(QPainter& p) const {
    using namespace RankGeometry;
    if (!hover_) return;
    const auto days = daysOf(series_);
    if (!days) return;
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = canvas();
    p.translate(area.topLeft());
    const Plot plot = plotFor(area.width(), area.height());
    // The read-out: a line on the whole hover day, a dot per phrase and the card.
    const std::string day = hoverDay(*days, *hover_);
    const double hx = xOf(plot, *days, day);
    p.setPen(QPen(Vedor::ink.alpha(0.35), 1));
    p.drawLine(QPointF(hx, plot.top), QPointF(hx, plot.bottom()));
    const auto rows = readout(series_, day);
    // Rows are sorted by rank, but the dots are drawn in series order, so where two phrases share
    // a rank the later series' dot lies on top, as its line does.
    for (std::size_t i = 0; i < series_.size(); ++i) {
        for (const auto& row : rows) {
            if (row.series != i) continue;
            p.setBrush(Vedor::abyss.now());
            p.setPen(QPen(series_[i].color.now(), 2));
            p.drawEllipse(QPointF(hx, yOf(plot, row.rank)), 4.5, 4.5);
        }
    }
    const Card card = cardFor(plot, hx, rows.size());
    QPainterPath box;
    box.addRoundedRect(QRectF(card.left, card.top, card.width, card.height), 10, 10);
    p.fillPath(box, Vedor::glassHigh.alpha(0.96));
    p.strokePath(box, QPen(Vedor::hairlineStrong.now(), 1));
    text(p, longDay(day), Fonts::system(11, QFont::DemiBold), Vedor::ink.now(),
         {card.left + 12, card.top + 14}, Anchor::left);
    const QFont labelRow = Fonts::system(11);
    const QFont rankRow = Fonts::system(11, QFont::Bold, Design::rounded);
    const QFontMetricsF rowMetrics(labelRow);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& line = series_[rows[i].series];
        // Rows are 16 apart below the day: three rows centre at 32, 48 and 64 in a card 74 high,
        // as cardFor reckons it.
        const double ry = card.top + 32 + 16.0 * double(i);
        QPainterPath swatch;
        swatch.addRoundedRect(QRectF(card.left + 12, ry - 1.5, 10, 3), 1.5, 1.5);
        p.fillPath(swatch, line.color.now());
        const QString rank =
            rows[i].rank ? QStringLiteral("#%1").arg(*rows[i].rank) : QStringLiteral("\u2014");
        // The rank is measured first because the phrase gets what is left: in a card 210 wide, a
        // rank 30 wide leaves it 134.
        const double rankWidth = QFontMetricsF(rankRow).horizontalAdvance(rank);
        // The phrase is cut with "…" where it would run into the rank.
        const double room = card.width - 28 - 12 - rankWidth - 6;
        text(p, rowMetrics.elidedText(qs(line.label), Qt::ElideRight, room), labelRow, Vedor::ink.alpha(0.9),
             {card.left + 28, ry}, Anchor::left);
        // The right edge at 198 is the card's width of 210 less a 12 margin, so it has to change
        // along with cardWidth.
        text(p, rank, rankRow, rows[i].rank ? line.color.now() : Vedor::inkSoft.now(), {card.left + 198, ry},
             Anchor::right);
    }
}

}  // namespace quillmere
