/*
 * Paints the map's layers from the state its plot holds: paintLayers copies a kept field pixmap,
 * then draws trails, nodes, labels and tooltips over it. Four results outlive a paint: the field
 * under a key of its inputs, node sprites per look, laid-out texts per phrase, and the label
 * placing. Hover and fade progress come from comparing plot_.now() with times stored in the plot,
 * so painting itself moves nothing on. For a fade-out, keepLeaving has to run while the plot still
 * holds the old inputs; paintLayers then fades its two pictures, and dropLeaving lets them go.
 */
#include "quillmere/map/MapPlotPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

#include "quillmere/map/MapPlotArea.h"
#include "quillmere/theme/Labels.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "quillmere/theme/Vedor.h"
#include "stillbrook/map/LabelLayout.h"
#include "stillbrook/map/MapTexts.h"

namespace quillmere {

using stillbrook::MapNode;
using stillbrook::MapPoint;
namespace MT = stillbrook::MapTexts;
using plotqt::qp;
using plotqt::qr;

namespace {

// A rising node starts at this scale.
constexpr double riseScale = 0.55;

QColor verdictColour(const MapNode& node) {
    return Vedor::verdict(node.verdict).now();
}

// Multiplies the colour's own alpha instead of replacing it, so a colour that is already half
// transparent, faded by 0.5, ends at 0.25.
QColor faded(QColor c, double alpha) {
    c.setAlphaF(std::clamp(c.alphaF() * alpha, 0.0, 1.0));
    return c;
}

// Ease-out over `seconds`: 0 at the start, 1 from the end on.
double easedOut(double since, double seconds) {
    // The clamp covers a start time still ahead (0) and one long past (1). Halfway through, x is
    // 0.5 and the result 1 - 0.125 = 0.875, so most of the change comes early.
    const double x = std::clamp(since / seconds, 0.0, 1.0);
    return 1 - (1 - x) * (1 - x) * (1 - x);
}

// The 400 by 40 box is there to centre the text on the point; it is neither drawn nor a limit that
// tick labels come near.
void centredText(QPainter& p, QPointF at, const QString& text) {
    QRectF box(at.x() - 200, at.y() - 20, 400, 40);
    p.drawText(box, Qt::AlignCenter, text);
}

}  // namespace

double MapPlotPainter::hoverProgress() const {
    // With reduced motion the hover is complete at once: the hovered node has its full size, and
    // paintLayers skips the tooltip of the node left because that needs a value below 1.
    if (plot_.inputs().reducedMotion) return 1;
    return easedOut(plot_.now() - plot_.hoverAt_, quickFade);
}

// Both layers are painted through the same paintTrails and paintLabels as a normal frame, so they
// show what the plot holds at the time of the call. Labels caught during their own delay or
// fade-in are captured at that opacity, possibly fully transparent.
void MapPlotPainter::keepLeaving(const Marks& marks) {
    const qreal ratio = plot_.devicePixelRatioF();
    for (QPixmap* layer : {&leavingTrails_, &leavingLabels_}) {
        *layer = QPixmap(plot_.size() * ratio);
        // Set before the painter opens, so the paint methods keep working in widget coordinates
        // while the pixmap holds ratio times as many pixels each way.
        layer->setDevicePixelRatio(ratio);
        layer->fill(Qt::transparent);
        QPainter painter(layer);
        painter.setRenderHint(QPainter::Antialiasing);
        if (layer == &leavingTrails_)
            paintTrails(painter, marks);
        else
            paintLabels(painter, marks);
    }
}

void MapPlotPainter::dropLeaving() {
    leavingTrails_ = QPixmap();
    leavingLabels_ = QPixmap();
}

// A node that never landed gets an age far beyond the length of the pulse, so paintNode needs no
// separate case. Age is measured on the clock that stamped the landing, not on the plot's
// animation clock.
double MapPlotPainter::landedAge(const MapNode& n) {
    if (!n.landed) return 1e9;
    auto age = std::chrono::duration<double>(stillbrook::Clock::now() - *n.landed).count();
    return age;
}

void MapPlotPainter::paintLayers(QPainter& p, const Marks& marks) {
    p.setRenderHint(QPainter::Antialiasing);
    // The field depends only on the size, the window, reach, threshold,
    // ratings, motion and look: drawn once for them.
    const qreal ratio = plot_.devicePixelRatioF();
    const auto& d = plot_.inputs().domain;
    const QString key = QStringLiteral("%1x%2/%3,%4,%5,%6/%7/%8/%9/%10/%11")
                            .arg(plot_.width())
                            .arg(plot_.height())
                            .arg(d.x0)
                            .arg(d.x1)
                            .arg(d.y0)
                            .arg(d.y1)
                            .arg(plot_.inputs().reach)
                            .arg(plot_.inputs().threshold)
                            .arg(plot_.inputs().ratings)
                            .arg(plot_.inputs().reducedMotion)
                            .arg(Vedor::darkAppearance());
    // The key leaves out the device pixel ratio; the size test catches that. An 800x600 plot moved
    // from ratio 1 to 2 keeps its key, but needs 1600x1200 pixels and is drawn afresh.
    if (key != fieldKey_ || field_.size() != plot_.size() * ratio) {
        field_ = QPixmap(plot_.size() * ratio);
        field_.setDevicePixelRatio(ratio);
        field_.fill(Qt::transparent);
        QPainter fp(&field_);
        fp.setRenderHint(QPainter::Antialiasing);
        paintField(fp);
        fieldKey_ = key;
    }
    p.drawPixmap(0, 0, field_);
    const double t = plot_.now();
    const bool animated = !plot_.inputs().reducedMotion;
    // Runs from 1 down to 0 as the old trails go; 0 under reduced motion, so the old picture is
    // then not drawn at all.
    const double leaving = animated ? 1 - easedOut(t - plot_.leavingAt_, trailFade) : 0;
    if (leaving > 0 && !leavingTrails_.isNull()) {
        p.save();
        p.setOpacity(leaving);
        p.drawPixmap(0, 0, leavingTrails_);
        p.restore();
    }
    {
        p.save();
        // paintTrails never sets an opacity itself, so the fade-in is put on the painter here.
        // paintLabels does set one per label, which would overwrite a value given here, and
        // therefore works out its own fade.
        if (animated) p.setOpacity(easedOut(t - plot_.trailsShownAt_, trailFade));
        paintTrails(p, marks);
        p.restore();
    }
    const auto& hovered = marks.hovered;
    const double settled = hoverProgress();
    // Nodes are drawn in list order, so where two overlap the later one lies on top.
    for (const auto& n : plot_.inputs().nodes) {
        double opacity = 1, scale = 1;
        auto glide = plot_.glides_.find(n.id);
        if (glide != plot_.glides_.end() && glide->second.rising && animated) {
            // The clamp keeps the spring's value usable as an opacity. At f = 0.5 the node is half
            // opaque and its scale is 0.55 + 0.45 * 0.5 = 0.775.
            const double f = std::clamp(Vedor::springMorph.value(t - glide->second.start), 0.0, 1.0);
            opacity = f;
            scale = riseScale + (1 - riseScale) * f;
        }
        // The hovered node grows in as the one left shrinks back.
        double grow = 0;
        if (hovered && n.id == *hovered)
            grow = settled;
        else if (plot_.hoverBefore_ && n.id == *plot_.hoverBefore_)
            grow = 1 - settled;
        paintNode(p, marks, n, plot_.shownPoint(n.id), opacity, scale, grow);
    }
    // The old labels fade over quickFade while the old trails take trailFade, both counted from
    // the same leavingAt_.
    const double labelsLeaving = animated ? 1 - easedOut(t - plot_.leavingAt_, quickFade) : 0;
    if (labelsLeaving > 0 && !leavingLabels_.isNull()) {
        p.save();
        p.setOpacity(labelsLeaving);
        p.drawPixmap(0, 0, leavingLabels_);
        p.restore();
    }
    paintLabels(p, marks);
    // The tooltip fades in on the hovered node and out on the one left.
    if (plot_.hoverBefore_ && plot_.hoverBefore_ != hovered && settled < 1)
        if (const MapNode* n = plot_.node(*plot_.hoverBefore_)) paintTooltip(p, *n, 1 - settled);
    // Painted after the fading card, so the new tooltip lies on top where the two overlap.
    if (hovered)
        if (const MapNode* n = plot_.node(*hovered)) paintTooltip(p, *n, settled);
}

void MapPlotPainter::paintField(QPainter& p) {
    auto geometry = plot_.plot();
    QRectF field = qr(geometry.field());
    QRectF plotRect = qr(geometry.plot);
    QRectF sweet = qr(geometry.sweet(plot_.inputs().reach, plot_.inputs().threshold));
    const bool animated = !plot_.inputs().reducedMotion;
    const QColor ink = Vedor::ink.now(), soft = Vedor::inkSoft.now(), accent = Vedor::ping.now();
    // A plot too small to leave a field gets nothing. paintLayers still stores the key, so the
    // empty pixmap stays in use until the size or another input changes.
    if (field.width() <= 0 || field.height() <= 0) return;
    // Sweet-spot wash and outline.
    QPainterPath corner;
    corner.addRoundedRect(sweet, 18, 18);
    if (sweet.width() > 0 && sweet.height() > 0) {
        p.save();
        p.setClipPath(corner);
        // The gradient reaches a quarter further than the sweet spot's longer side: for 200x120
        // its radius is 250. Some colour is therefore left at the far edge, and the rounded clip
        // gives the wash its border.
        QRadialGradient wash(field.topLeft(), 1.25 * std::max(sweet.width(), sweet.height()));
        // The wash is a little stronger without motion, which is why the motion setting is part of
        // the field's key.
        wash.setColorAt(0, faded(accent, animated ? 0.16 : 0.185));
        wash.setColorAt(0.5, faded(accent, 0.05));
        wash.setColorAt(1, Qt::transparent);
        p.fillRect(sweet, wash);
        p.restore();
        QPen dash(faded(accent, 0.16), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        dash.setDashPattern({3, 5});
        p.strokePath(corner, dash);
    }
    // Quarter rings from the sweet corner.
    p.save();
    // The rings are centred on the field's top left corner and the largest radius is the full
    // diagonal, so without the clip they would run out over the tick labels and the band.
    p.setClipRect(field);
    p.setPen(QPen(faded(ink, 0.045), 1));
    p.setBrush(Qt::NoBrush);
    double diagonal = std::hypot(field.width(), field.height());
    for (int i = 1; i <= 9; ++i) {
        // For an 800x600 field the diagonal is 1000, so the rings stand about 111 apart and the
        // ninth just touches the opposite corner.
        double r = diagonal * i / 9;
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. A span
        // of -90 * 16 thus runs down to six o'clock, the one quarter that lies inside the field.
        p.drawArc(QRectF(field.left() - r, field.top() - r, 2 * r, 2 * r), 0, -90 * 16);
    }
    p.restore();
    // Grid and ticks.
    p.setFont(Fonts::system(10, QFont::Medium, Fonts::Design::rounded));
    for (double t : stillbrook::MapDomain::ticks({plot_.inputs().domain.x0, plot_.inputs().domain.x1})) {
        double x = geometry.x(t);
        // The tick equal to the domain's start serves as the axis and is drawn three times as
        // strong. The comparison is exact, so a tick merely close to the start stays faint.
        p.setPen(QPen(faded(ink, t == plot_.inputs().domain.x0 ? 0.12 : 0.04), 1));
        p.drawLine(QPointF(x, field.top()), QPointF(x, field.bottom()));
        p.setPen(soft);
        centredText(p, {x, plotRect.bottom() + 12}, QString::number(long(t)));
    }
    for (double t : stillbrook::MapDomain::ticks({plot_.inputs().domain.y0, plot_.inputs().domain.y1})) {
        double y = geometry.y(t);
        p.setPen(QPen(faded(ink, t == plot_.inputs().domain.y0 ? 0.12 : 0.04), 1));
        p.drawLine(QPointF(field.left(), y), QPointF(field.right(), y));
        p.setPen(soft);
        centredText(p, {field.left() - 16, y}, QString::number(long(t)));
    }
    // The not-measured band.
    QRectF band(field.left(), field.bottom() + 6, field.width(), 26);
    QPainterPath bandPath;
    bandPath.addRoundedRect(band, 8, 8);
    p.fillPath(bandPath, faded(ink, 0.025));
    QPen bandPen(faded(ink, 0.07), 1, Qt::CustomDashLine);
    bandPen.setDashPattern({2, 4});
    p.strokePath(bandPath, bandPen);
    p.setPen(soft);
    p.setFont(Fonts::system(10, QFont::DemiBold));
    p.drawText(QRectF(band.left(), band.top(), band.width() - 8, band.height()),
               Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Not measured"));
    // The reach line and its label.
    double sx = geometry.x(plot_.inputs().reach);
    // No line is drawn on or beyond the field's sides, but the label below is drawn in either
    // case.
    if (sx > field.left() && sx < field.right()) {
        QPen reach(faded(accent, 0.35), 1, Qt::CustomDashLine);
        reach.setDashPattern({4, 4});
        p.setPen(reach);
        p.drawLine(QPointF(sx, field.top()), QPointF(sx, field.bottom()));
    }
    p.setPen(faded(accent, 0.9));
    p.setFont(Fonts::system(10.5, QFont::DemiBold));
    // Keeps the label's start inside the field. With the field from 50 to 650, a line at 20 puts
    // the text at 56, one at 300 puts it at 306, and one at 600 is held back to 500. paintLabels
    // reserves room by a similar sum, so change the two together.
    double lx = std::min(std::max(field.left(), sx) + 6, field.right() - 150);
    p.drawText(QRectF(lx, field.top() + 2, 300, 16), Qt::AlignLeft | Qt::AlignVCenter,
               qs(MT::reachLabel(plot_.inputs().ratings)));
    p.setPen(accent);
    p.setFont(Fonts::system(11, QFont::Bold));
    p.drawText(QRectF(field.left() + 12, field.top() + 4, 200, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Sweet spot"));
    p.setPen(soft);
    p.setFont(Fonts::system(11, QFont::Medium));
    centredText(p, {field.center().x(), plotRect.bottom() + 30},
                QStringLiteral("Easier  ←  Difficulty  →  Harder"));
    p.save();
    // The origin moves to the text's centre before the turn, so the words can be centred on 0,0.
    // Turned by -90 degrees they read upwards and the arrow points up.
    p.translate(plotRect.left() - 42, field.center().y());
    p.rotate(-90);
    centredText(p, {0, 0}, QStringLiteral("Demand  →"));
    p.restore();
}

void MapPlotPainter::paintTrails(QPainter& p, const Marks& marks) {
    const auto& nodes = plot_.inputs().nodes;
    auto geometry = plot_.plot();
    const auto& [hovered, selected] = marks;
    for (const auto& n : nodes) {
        // Up to six nodes all may show their trails; from seven on, just the hovered and the
        // selected node do. An empty optional differs from every id, so with neither set a large
        // map has no trails.
        if (nodes.size() >= 7 && n.id != hovered && n.id != selected) continue;
        if (n.trail.empty() || !n.demand) continue;
        std::vector<QPointF> points;
        // Past points without a demand are left out, and the line runs straight between the
        // measured ones on either side.
        for (const auto& t : n.trail)
            if (t.demand) points.push_back(qp(geometry.point(t.difficulty, t.demand)));
        // The trail ends where the node rests, not at shownPoint, so it stays put while the node
        // glides.
        points.push_back(qp(geometry.point(n)));
        if (points.size() < 2) continue;
        const double count = double(points.size());
        const QColor c = verdictColour(n);
        for (std::size_t i = 1; i < points.size(); ++i) {
            // Segments grow stronger towards the node: with four points their alphas are 0.2, 0.3
            // and 0.4.
            p.setPen(QPen(faded(c, 0.1 + 0.4 * double(i) / count), 1.5, Qt::SolidLine, Qt::RoundCap,
                          Qt::MiterJoin));
            p.drawLine(points[i - 1], points[i]);
        }
        p.setPen(Qt::NoPen);
        // Stops before the last point, which is the node's own place and is covered by its dot.
        for (std::size_t j = 0; j + 1 < points.size(); ++j) {
            p.setBrush(faded(c, 0.18 + 0.4 * double(j) / count));
            p.drawEllipse(points[j], 2.5, 2.5);
        }
    }
}

// The caller decides the motion: opacity and scale for a rising node, grow from 0 to 1 for the
// hover. Everything here is drawn around c, and save and restore keep the transform and pens from
// reaching the next node.
void MapPlotPainter::paintNode(QPainter& p, const Marks& marks, const MapNode& n, QPointF c, double opacity,
                               double scale, double grow) {
    const bool hovered = marks.hovered == n.id;
    const bool selected = marks.selected == n.id;
    const bool cursor = hovered && plot_.keyboardMode();
    const double R = stillbrook::MapMath::radius(n);
    // A fully grown node is 12 percent larger: R = 10 becomes 11.2. All rings below are set off
    // from r, so they move out with it.
    const double r = (1.0 + 0.12 * grow) * R;
    const QColor colour = verdictColour(n);
    p.save();
    // Multiplied into the painter's opacity, so a fade set by the caller still counts.
    if (opacity < 1) p.setOpacity(p.opacity() * opacity);
    if (scale != 1) {
        // Scales about the node's centre. With c at (100, 50) and a scale of 0.55, a point at
        // (120, 50) lands on (111, 50); without the two shifts the node would slide towards the
        // plot's corner.
        p.translate(c);
        p.scale(scale, scale);
        p.translate(-c);
    }
    // Glow, dot and outer ring come from a sprite drawn once per look.
    QPixmap sprite = nodeSprite(colour, r, n.demand.has_value(), grow >= 0.5);
    // QPixmap::width counts device pixels. A sprite 120 pixels wide at ratio 2 covers 60 points,
    // so it is placed 30 left of and above the centre.
    const double half = sprite.width() / sprite.devicePixelRatio() / 2;
    p.drawPixmap(QPointF(c.x() - half, c.y() - half), sprite);
    p.setBrush(Qt::NoBrush);
    // The share is a fraction of 1: 0.25 gives a span of -1440 sixteenths, a quarter turn ending
    // at three o'clock. The arc lies on the sprite's faint ring at r + 5, which shows through as
    // its track.
    if (n.top10Share > 0) {
        p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
        // Clockwise on screen from twelve o'clock.
        p.drawArc(QRectF(c.x() - r - 5, c.y() - r - 5, 2 * (r + 5), 2 * (r + 5)), 90 * 16,
                  -int(std::round(n.top10Share * 360 * 16)));
    }
    // Selection wins over the keys' cursor: both rings have the same radius, so a node that is
    // both shows the solid one.
    if (selected) {
        p.setPen(QPen(Vedor::ink.alpha(0.7), 1));
        p.drawEllipse(c, r + 10, r + 10);
    } else if (cursor) {
        QPen ring(Vedor::ping.alpha(0.9), 1.5, Qt::CustomDashLine);
        // Dash lengths are counted in pen widths, so dividing by 1.5 gives dashes of 4 and gaps of
        // 3 points.
        ring.setDashPattern({4 / 1.5, 3 / 1.5});
        p.setPen(ring);
        p.drawEllipse(c, r + 10, r + 10);
    }
    double age = landedAge(n);
    if (age < pulseSeconds) {
        // Reduced motion replaces the pulse with one still ring, at radius 21 for r = 10, for as
        // long as the pulse would last.
        if (plot_.inputs().reducedMotion) {
            p.setPen(QPen(faded(colour, 0.5), 1.5));
            p.drawEllipse(c, r + 5 + 0.6 * r, r + 5 + 0.6 * r);
        } else {
            for (double delay : {0.0, 0.25}) {
                // Each ring takes 1.35 seconds, the second starting 0.25 later and waiting at its
                // smallest size until then. For r = 10 they spread from 15 to 33; at age 1 the
                // second has f = 0.56, radius 25 and alpha 0.36.
                double f = std::clamp((age - delay) / 1.35, 0.0, 1.0);
                double radius = r + 5 + 1.8 * r * f;
                p.setPen(QPen(faded(colour, (1 - f) * 0.8), 1.5));
                p.drawEllipse(c, radius, radius);
            }
        }
    }
    p.restore();
}

// Returns the picture for one look, drawing it on first use. It is handed back by value, which is
// cheap because QPixmap shares its data, and it stays valid when the cache is cleared later.
QPixmap MapPlotPainter::nodeSprite(const QColor& colour, double r, bool measured, bool hovered) {
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(colour.rgba()).arg(r).arg(measured).arg(hovered);
    auto found = sprites_.find(key);
    if (found != sprites_.end()) return found->second;
    // A node growing under the pointer asks for a new radius, and so a new sprite, on nearly every
    // frame. Emptying the whole cache past 256 entries bounds that, at the price of redrawing the
    // looks still in use.
    if (sprites_.size() > 256) sprites_.clear();
    const qreal ratio = plot_.devicePixelRatioF();
    // Room for the glow's diameter and 2 points on each side: r = 10 gives 60. The ring at r + 5
    // fits as well, provided r is more than about 2.1.
    const double side = std::ceil(2 * 2.8 * r + 4);
    QPixmap sprite(QSize(int(side * ratio), int(side * ratio)));
    sprite.setDevicePixelRatio(ratio);
    sprite.fill(Qt::transparent);
    QPainter p(&sprite);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(side / 2, side / 2);
    QRadialGradient glow(c, 2.8 * r);
    // An unmeasured node has a weak glow that ignores the hover; a measured one brightens from 0.3
    // to 0.42, which paintNode asks for once grow reaches one half.
    glow.setColorAt(0, faded(colour, measured ? (hovered ? 0.42 : 0.3) : 0.08));
    glow.setColorAt(0.45, faded(colour, 0.08));
    glow.setColorAt(1, Qt::transparent);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(c, 2.8 * r, 2.8 * r);
    if (!measured) {
        QPen dash(faded(colour, 0.7), 1.4, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        dash.setDashPattern({3 / 1.4, 3 / 1.4});
        p.setPen(dash);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r, r);
        p.setPen(colour);
        p.setFont(Fonts::system(0.9 * r, QFont::Bold, Fonts::Design::rounded));
        p.drawText(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), Qt::AlignCenter, QStringLiteral("?"));
    } else {
        // The bright centre sits up and to the left of the dot's own, which makes it look lit from
        // there and darker at the lower right.
        QRadialGradient dot(QPointF(c.x() - 0.3 * r, c.y() - 0.35 * r), 1.4 * r);
        dot.setColorAt(0, colour);
        dot.setColorAt(1, faded(colour, 0.72));
        p.setBrush(dot);
        p.drawEllipse(c, r, r);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 71), 1));
        // Half a point inside the dot's radius, so the one-point highlight ends exactly at its
        // edge.
        p.drawEllipse(c, r - 0.5, r - 0.5);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(faded(colour, 0.16), 1.5));
    p.drawEllipse(c, r + 5, r + 5);
    // The painter must finish before the sprite is copied into the cache and returned; its
    // destructor would run after both.
    p.end();
    sprites_.emplace(key, sprite);
    return sprite;
}

// Lays out each phrase, places the labels if no placing is kept, and draws them. Labels belong to
// the nodes' resting places, so they do not follow a glide.
void MapPlotPainter::paintLabels(QPainter& p, const Marks& marks) {
    const auto& nodes = plot_.inputs().nodes;
    if (nodes.empty()) return;
    double layerOpacity = 1;
    if (!plot_.inputs().reducedMotion) {
        double since = plot_.now() - plot_.labelsShownAt_;
        layerOpacity = std::clamp((since - labelDelay) / labelFade, 0.0, 1.0);
    }
    // During the delay nothing is measured or placed, so placed_ can still be empty after such a
    // paint.
    if (layerOpacity <= 0) return;
    auto geometry = plot_.plot();
    QFont font = Fonts::system(11.5, QFont::Medium);
    QFontMetricsF metrics(font);
    std::vector<stillbrook::LabelLayout::Item> items;
    std::map<std::int64_t, const QStaticText*> texts;
    items.reserve(nodes.size());
    // Cleared before the loop, never inside it: texts holds pointers into this cache, and clearing
    // midway would leave them dangling.
    if (labelTexts_.size() > 4000) labelTexts_.clear();
    for (const auto& n : nodes) {
        QString text = qs(n.phrase);
        auto found = labelTexts_.find(text);
        if (found == labelTexts_.end()) {
            QRectF bounds =
                metrics.boundingRect(QRectF(0, 0, 320, 30), Qt::AlignLeft | Qt::TextSingleLine, text);
            QStaticText laid(text);
            // Plain text keeps a phrase that contains tags from being read as markup.
            laid.setTextFormat(Qt::PlainText);
            laid.prepare(QTransform(), font);
            // The size given to the layout is capped at 320 by 30, while the laid-out text keeps
            // its full width. A phrase 400 wide thus gets a 320 box and is clipped when drawn.
            found = labelTexts_
                        .emplace(text, std::pair{laid, QSizeF(std::min(bounds.width(), 320.0),
                                                              std::min(bounds.height(), 30.0))})
                        .first;
        }
        texts[n.id] = &found->second.first;
        const QSizeF size = found->second.second;
        items.push_back({n.id,
                         geometry.point(n),
                         stillbrook::MapMath::radius(n) + 4,
                         {size.width(), size.height()},
                         stillbrook::MapMath::score(n)});
    }
    const auto& plotRect = geometry.plot;
    const auto field = geometry.field();
    double xr = std::min(std::max(geometry.x(plot_.inputs().reach), field.minX()) + 6, plotRect.maxX() - 150);
    // Places no label may take: the sweet spot's caption, the reach label and the plot's lower
    // right corner.
    std::vector<stillbrook::MapRect> reserved{{plotRect.minX() + 8, plotRect.minY() + 3, 78, 18},
                                              {xr - 2, plotRect.minY() + 2, 160, 16},
                                              {plotRect.maxX() - 96, plotRect.maxY() - 30, 96, 26}};
    // The card's room grows by 4 on each side: x = 100 and width 200 reserve 96 to 304.
    if (const auto& card = plot_.cardSpace_)
        reserved.push_back({double(card->x()) - 4, double(card->y()) - 4, double(card->width()) + 8,
                            double(card->height()) + 8});
    // A placing is computed once and kept, so labels do not jump while the pointer moves. Whatever
    // changes the nodes, the size, the reach or the card's room has to reset placed_, or the old
    // places stay.
    if (!placed_) placed_ = stillbrook::LabelLayout::place(items, plotRect.grown(4, 0), reserved, 6);
    const auto& placed = *placed_;
    const auto& hovered = marks.hovered;
    // The hovered node, or failing that the selected one, keeps its label strong while the others
    // drop to 0.38.
    std::optional<std::int64_t> focus = hovered;
    if (!focus) focus = marks.selected;
    p.setFont(font);
    for (const auto& [id, label] : placed) {
        // The tooltip already shows this node's phrase.
        if (hovered && id == *hovered) continue;
        const MapNode* n = plot_.node(id);
        // A kept placing may name a node that is gone. Skipping it also keeps texts[id] below from
        // adding a null entry and reading through it.
        if (!n) continue;
        double opacity = focus && *focus != id ? 0.38 : label.leader ? 0.74 : 0.86;
        p.save();
        p.setOpacity(opacity * layerOpacity);
        if (label.leader) {
            QColor c = verdictColour(*n);
            p.setPen(QPen(faded(c, 0.55), 1));
            p.drawLine(qp(label.leader->at(0)), qp(label.leader->at(1)));
            p.setPen(Qt::NoPen);
            p.setBrush(faded(c, 0.7));
            p.drawEllipse(qp(label.leader->at(1)), 1.5, 1.5);
        }
        p.setPen(Vedor::ink.now());
        const QStaticText* laid = texts[id];
        QRectF box = qr(label.rect);
        // Only a phrase longer than a label may be is cut at its box.
        const bool cut = laid->size().width() > box.width() + 0.5;
        if (cut) {
            // The clip is 2 points taller than the box both ways, so the text loses its overlong
            // end but no ascenders or descenders.
            p.save();
            p.setClipRect(box.adjusted(0, -2, 0, 2));
        }
        p.drawStaticText(QPointF(box.left(), box.center().y() - laid->size().height() / 2), *laid);
        if (cut) p.restore();
        // The badge counts the nodes joined to this label, not the label's own: three joined ones
        // read +3.
        if (label.badge) {
            QPainterPath pill;
            QRectF b = qr(*label.badge);
            pill.addRoundedRect(b, b.height() / 2, b.height() / 2);
            p.fillPath(pill, Vedor::ink.alpha(0.1));
            p.setFont(Fonts::system(10, QFont::Bold, Fonts::Design::rounded));
            p.drawText(b, Qt::AlignCenter, QStringLiteral("+%1").arg(label.joined.size()));
            p.setFont(font);
        }
        p.restore();
    }
}

void MapPlotPainter::paintTooltip(QPainter& p, const MapNode& n, double opacity) {
    if (opacity <= 0) return;
    p.save();
    p.setOpacity(opacity);
    paintTooltipCard(p, n);
    p.restore();
}

// Measures the texts first, because the height has to be known before the card can be centred,
// then draws the rows downwards with y as the running top edge.
void MapPlotPainter::paintTooltipCard(QPainter& p, const MapNode& n) {
    const bool keyboard = plot_.keyboardMode();
    const double w = MapPlotArea::tooltipWidth;
    QFont phraseFont = Fonts::system(13.5, QFont::DemiBold);
    QFont small = Fonts::system(11);
    QFontMetricsF phraseMetrics(phraseFont), smallMetrics(small);
    QString phrase = qs(n.phrase);
    // The phrase leaves room for the verdict tag and at least 6 points before it.
    const double tag = VerdictTag::width(n.verdict);
    QRectF phraseBox =
        phraseMetrics.boundingRect(QRectF(0, 0, w - 26 - tag - 6, 200), Qt::TextWordWrap, phrase);
    // The phrase is held to two lines, the reason to three and the nearby line to two. Drawing
    // into boxes of these heights cuts off longer text.
    phraseBox.setHeight(std::min(phraseBox.height(), 2 * phraseMetrics.lineSpacing()));
    QString reason = qs(n.reason);
    // Uses the resting positions, so the list does not change while nodes glide.
    auto also = MT::alsoHere(n, plot_.inputs().nodes, plot_.positions());
    QString alsoLine = qs(MT::alsoHereLine(also));
    QRectF reasonBox = reason.isEmpty()
                           ? QRectF()
                           : smallMetrics.boundingRect(QRectF(0, 0, w - 26, 200), Qt::TextWordWrap, reason);
    reasonBox.setHeight(std::min(reasonBox.height(), 3 * smallMetrics.lineSpacing()));
    QRectF alsoBox = alsoLine.isEmpty()
                         ? QRectF()
                         : smallMetrics.boundingRect(QRectF(0, 0, w - 26, 200), Qt::TextWordWrap, alsoLine);
    alsoBox.setHeight(std::min(alsoBox.height(), 2 * smallMetrics.lineSpacing()));
    // Must match the steps of y below: a margin of 13, each row with 8 after it, the 14 high
    // footer and 13 again. A 17 high phrase with neither reason nor nearby line gives 109; a row
    // changed in one place alone would push the footer off its margin.
    double height = 13 + phraseBox.height() + 8 + 36 + 8 + (reason.isEmpty() ? 0 : reasonBox.height() + 8) +
                    (alsoLine.isEmpty() ? 0 : alsoBox.height() + 8) + 14 + 13;
    const QPointF centre = plot_.tooltipCentre(n);
    QRectF card(centre.x() - w / 2, centre.y() - height / 2, w, height);
    paintGlass(p, card, 12, true, Vedor::verdict(n.verdict).now());
    double y = card.top() + 13;
    const double left = card.left() + 13, inner = w - 26;
    p.setPen(Vedor::ink.now());
    p.setFont(phraseFont);
    p.drawText(QRectF(left, y, inner - tag - 6, phraseBox.height()), Qt::TextWordWrap, phrase);
    VerdictTag::paint(p, QRectF(left + inner - tag, y, tag, 20), n.verdict);
    y += phraseBox.height() + 8;
    struct Metric {
        QString title, value;
        bool glyph;
    };
    std::vector<Metric> metrics{{qs(MT::rankTitle(n, plot_.inputs().market)), qs(MT::rankValue(n)), false},
                                {QStringLiteral("Demand"), qs(MT::demandValue(n)), true},
                                {QStringLiteral("Difficulty"), qs(MT::difficultyValue(n)), false}};
    // The fourth column appears only when there is a value for it; the columns are set from the
    // left, so the others keep their places.
    if (auto top = MT::top10Value(n)) metrics.push_back({QStringLiteral("Top 10"), qs(*top), false});
    double x = left;
    for (const auto& m : metrics) {
        p.setFont(Fonts::system(9.5, QFont::DemiBold));
        p.setPen(Vedor::inkSoft.now());
        p.drawText(QRectF(x, y, 80, 13), Qt::AlignLeft | Qt::AlignVCenter, m.title);
        QFont value = Fonts::system(15, QFont::Bold, Fonts::Design::rounded);
        p.setFont(value);
        p.setPen(Vedor::ink.now());
        double vw = QFontMetricsF(value).horizontalAdvance(m.value);
        p.drawText(QRectF(x, y + 15, vw + 2, 20), Qt::AlignLeft | Qt::AlignVCenter, m.value);
        // A column is as wide as its title or its value, whichever is wider, and the glyph adds 17
        // to the value. A value of 24 under a title of 40 gives max(40, 41) = 41, so the next
        // column starts 57 further right.
        double blockWidth =
            std::max(vw, QFontMetricsF(Fonts::system(9.5, QFont::DemiBold)).horizontalAdvance(m.title));
        if (m.glyph) {
            InstrumentGlyph::paint(p, QPointF(x + vw + 4, y + 18.5), n.source);
            blockWidth = std::max(blockWidth, vw + 17);
        }
        x += blockWidth + 16;
    }
    // The title and value rows end 35 below y, within the 36 counted in the height.
    y += 36 + 8;
    p.setFont(small);
    if (!reason.isEmpty()) {
        p.setPen(Vedor::inkSoft.now());
        p.drawText(QRectF(left, y, inner, reasonBox.height()), Qt::TextWordWrap, reason);
        y += reasonBox.height() + 8;
    }
    if (!alsoLine.isEmpty()) {
        p.setFont(Fonts::system(11, QFont::Medium));
        p.setPen(Vedor::ink.alpha(0.8));
        p.drawText(QRectF(left, y, inner, alsoBox.height()), Qt::TextWordWrap, alsoLine);
        y += alsoBox.height() + 8;
    }
    p.setFont(Fonts::system(10));
    p.setPen(Vedor::inkSoft.alpha(0.85));
    p.drawText(QRectF(left, y, inner, 14), Qt::AlignLeft | Qt::AlignVCenter,
               qs(MT::tooltipFooter(n, plot_.inputs().market, keyboard)));
}

}  // namespace quillmere
