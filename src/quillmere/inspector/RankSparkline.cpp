/*
 * Draws a fixed-height chart from its own readings and listing changes. paintEvent paints from
 * back to front: background, top band, change markers, rank line, a dot on the last reading, then
 * labels. Line and dot get their positions from pointOf, while the markers repeat its day-to-x
 * sum, so the two must change together. Readings must be in day order, because the first and last
 * ones set the time span.
 */
#include "quillmere/inspector/RankSparkline.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Text.h"
#include "quillmere/theme/Vedor.h"
#include "stillbrook/map/MapTexts.h"
#include "stillbrook/model/Clock.h"

namespace quillmere {

namespace {

// Shares pointOf's scale, so the band's edge meets a reading at rank 10.
const double topTenFraction = stillbrook::MapTexts::rankFraction(10);

}  // namespace

RankSparkline::RankSparkline(std::vector<stillbrook::CheckRecord> series,
                             std::vector<stillbrook::ChangeEntry> changes, QWidget* parent)
    : QWidget(parent), series_(std::move(series)), changes_(std::move(changes)) {
    setMinimumHeight(92);
    setMaximumHeight(92);
}

// Leaves 6 px at the left, top and right and 18 px below for the dates: a 320 by 92 widget gives a
// plot of 308 by 68.
QRectF RankSparkline::plotRect() const {
    return QRectF(6, 6, width() - 12, height() - 24);
}

// Needs a non-empty series and a valid index; neither is checked here. With a 308 px plot and a
// ten-day span, a reading on day 5 lands at x = 6 + 308 * 5 / 10 = 160.
QPointF RankSparkline::pointOf(std::size_t index) const {
    QRectF p = plotRect();
    const auto& first = series_.front().day;
    // A span of at least one day: no division by zero for readings of one day.
    auto span = std::max<std::int64_t>(stillbrook::Clock::daysBetween(first, series_.back().day), 1);
    double x = p.left() +
               p.width() * double(stillbrook::Clock::daysBetween(first, series_[index].day)) / double(span);
    double y = p.top() + p.height() * stillbrook::MapTexts::rankFraction(series_[index].rank);
    return {x, y};
}

void RankSparkline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    QPainterPath back;
    back.addRoundedRect(QRectF(0, 0, w, h), 10, 10);
    p.fillPath(back, Vedor::abyss.alpha(0.5));
    // Readings that all fall on one day have no width to spread over, so they get the message too.
    if (series_.size() < 2 || series_.front().day == series_.back().day) {
        p.setPen(Vedor::inkFaint.now());
        p.setFont(Fonts::system(11));
        p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter,
                   series_.empty()
                       ? QStringLiteral("No checks yet")
                       : QStringLiteral("One check so far — the rank line starts with the next one"));
        return;
    }
    QRectF plot = plotRect();
    p.fillRect(QRectF(plot.left(), plot.top(), plot.width(), plot.height() * topTenFraction),
               Vedor::ping.alpha(0.06));
    const std::string& firstDay = series_.front().day;
    const std::string& lastDay = series_.back().day;
    auto span = std::max<std::int64_t>(stillbrook::Clock::daysBetween(firstDay, lastDay), 1);
    QPen marker(Vedor::amber.alpha(0.5), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    marker.setDashPattern({2, 3});
    for (const auto& change : changes_) {
        // Dates are compared as text, which needs a format that sorts by day. Changes on the first
        // or last day are kept and sit on the plot's edge.
        if (change.heldOut || change.date < firstDay || change.date > lastDay) continue;
        double x = plot.left() + plot.width() *
                                     double(stillbrook::Clock::daysBetween(firstDay, change.date)) /
                                     double(span);
        p.setPen(marker);
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    QPainterPath line;
    for (std::size_t i = 0; i < series_.size(); ++i) {
        if (i == 0)
            line.moveTo(pointOf(i));
        else
            line.lineTo(pointOf(i));
    }
    // drawPath also fills with the current brush, so none may be set here.
    p.setBrush(Qt::NoBrush);
    // The wide faint stroke goes first, as a glow under the thin line.
    p.setPen(QPen(Vedor::ping.alpha(0.25), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(line);
    p.setPen(QPen(Vedor::ping.now(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(line);
    p.setPen(Qt::NoPen);
    p.setBrush(Vedor::ping.now());
    p.drawEllipse(pointOf(series_.size() - 1), 3.5, 3.5);
    p.setPen(Vedor::inkFaint.now());
    p.setFont(Fonts::system(9, QFont::DemiBold, Fonts::Design::rounded));
    auto centred = [&](QPointF at, const QString& text) {
        p.drawText(QRectF(at.x() - 40, at.y() - 8, 80, 16), Qt::AlignCenter, text);
    };
    centred({plot.right() - 8, plot.top() + 6}, QStringLiteral("#1"));
    centred({plot.right() - 10, plot.top() + plot.height() * topTenFraction}, QStringLiteral("#10"));
    centred({plot.left() + 26, h - 8}, qs(firstDay));
    centred({plot.right() - 26, h - 8}, qs(lastDay));
}

}  // namespace quillmere
