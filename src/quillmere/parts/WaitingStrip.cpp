/*
 * Draws the waiting phrases as a strip: a text with their number, a divider, a ring per phrase up
 * to maxRings, the number left over and, at the right, the phrase being checked. layoutFor()
 * derives the places from the fields and the widget's width, and painting, tooltips and ringRect()
 * all ask it, so they agree. setFields() keeps the old ring places and runs motion_ from 0 to 1,
 * and paintEvent() blends old places into new ones by that value.
 */
#include "quillmere/parts/WaitingStrip.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <set>

#include "quillmere/theme/Motion.h"

namespace quillmere {

namespace {

constexpr double stripHeight = 34;
constexpr double ring = 11;

QFont labelFont() {
    return Fonts::system(11, QFont::DemiBold);
}

QFont countFont() {
    QFont font = Fonts::system(10.5, QFont::Bold, Fonts::Design::rounded);
    return font;
}

double advance(const QFont& font, const QString& text) {
    // One point of slack, since drawText() clips to the rectangle built from this width.
    return QFontMetricsF(font).horizontalAdvance(text) + 1;
}

}  // namespace

WaitingStrip::WaitingStrip(Fields fields, QWidget* parent) : QWidget(parent), fields_(std::move(fields)) {
    setFixedHeight(int(stripHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    motion_ = new SpringValue(1, Vedor::springSnap, this);
    connect(motion_, &SpringValue::changed, this, [this] { update(); });
    setAccessibleName(accessibleLabel(fields_));
}

void WaitingStrip::setFields(Fields fields) {
    // Only a change of the phrases sets rings in motion; a new current phrase or market is simply
    // repainted.
    const bool moved = fields.phrases != fields_.phrases;
    if (moved && fields.animated) {
        // Taken before fields_ is replaced below, because the old places can be worked out only
        // from the old phrases.
        const Layout old = layoutFor(fields_);
        before_.clear();
        leaving_.clear();
        std::set<QString> staying(fields.phrases.begin(), fields.phrases.end());
        for (std::size_t i = 0; i < old.rings.size(); ++i) {
            // There are never more rings than phrases, so the index holds. Phrases past maxRings
            // get no entry in before_ and grow in when they move up into view.
            const QString& phrase = fields_.phrases[i];
            before_[phrase] = old.rings[i];
            if (!staying.count(phrase)) leaving_.emplace_back(phrase, old.rings[i]);
        }
        // Back to the start without motion, then on to the settled value with it.
        motion_->setTarget(0, false);
        motion_->setTarget(1, true);
    } else if (moved) {
        before_.clear();
        leaving_.clear();
        motion_->setTarget(1, false);
    }
    fields_ = std::move(fields);
    setAccessibleName(accessibleLabel(fields_));
    updateGeometry();
    update();
}

QString WaitingStrip::label(const Fields& fields) {
    if (fields.finding) return *fields.finding;
    if (!fields.phrases.empty())
        return QStringLiteral("Waiting to check in ") + fields.market + QStringLiteral(" \u00B7 ") +
               QString::number(fields.phrases.size());
    return QStringLiteral("Every phrase checked in ") + fields.market;
}

std::optional<QString> WaitingStrip::overflow(std::size_t count) {
    if (count <= std::size_t(maxRings)) return std::nullopt;
    return QStringLiteral("+") + QString::number(count - maxRings);
}

QString WaitingStrip::ringTooltip(const QString& phrase, const std::optional<QString>& current) {
    if (current && *current == phrase)
        return QStringLiteral("Checking \u201C") + phrase + QStringLiteral("\u201D now");
    return QStringLiteral("\u201C") + phrase + QStringLiteral("\u201D waits for its check");
}

QString WaitingStrip::accessibleLabel(const Fields& fields) {
    QString text = fields.phrases.empty()
                       ? QStringLiteral("Every phrase checked")
                       : QString::number(fields.phrases.size()) + QStringLiteral(" phrases waiting to check");
    if (fields.current) text += QStringLiteral(", checking ") + *fields.current;
    return text;
}

std::optional<QString> WaitingStrip::currentText(const Fields& fields) {
    if (!fields.current) return std::nullopt;
    return QStringLiteral("Checking \u201C") + *fields.current + QStringLiteral("\u201D");
}

// Runs from left to right with x as the cursor. For a label 100 wide, it spans 14 to 114, the
// divider stands at 124, the first ring at 135 and each further one 20 on (11 for the ring, 9 for
// the gap). With 30 phrases the 28th ring ends at 686 and "+2" starts at 695.
WaitingStrip::Layout WaitingStrip::layoutFor(const Fields& fields) const {
    Layout layout;
    double x = 14;
    const QString text = label(fields);
    layout.label = QRectF(x, 0, advance(labelFont(), text), stripHeight);
    x = layout.label.right();
    if (!fields.phrases.empty()) {
        x += 10;
        layout.divider = QRectF(x, (stripHeight - 14) / 2, 1, 14);
        x += 1 + 10;
        const std::size_t shown = std::min(fields.phrases.size(), std::size_t(maxRings));
        for (std::size_t i = 0; i < shown; ++i) {
            if (i > 0) x += 9;
            layout.rings.emplace_back(x, (stripHeight - ring) / 2, ring, ring);
            x += ring;
        }
        if (auto more = overflow(fields.phrases.size())) {
            x += 9;
            layout.overflow = QRectF(x, 0, advance(countFont(), *more), stripHeight);
            x = layout.overflow->right();
        }
    }
    if (auto current = currentText(fields)) {
        const double w = advance(labelFont(), *current);
        // Pushed to the right edge by the flexible space, never over the rings.
        const double left = std::max(x + 10, double(width()) - 14 - w);
        layout.current = QRectF(left, 0, w, stripHeight);
    }
    return layout;
}

QRectF WaitingStrip::ringRect(int index) const {
    const Layout layout = layoutFor(fields_);
    return index >= 0 && std::size_t(index) < layout.rings.size() ? layout.rings[std::size_t(index)]
                                                                  : QRectF();
}

QSize WaitingStrip::sizeHint() const {
    const Layout layout = layoutFor(fields_);
    double right = layout.label.right();
    if (!layout.rings.empty()) right = layout.rings.back().right();
    if (layout.overflow) right = layout.overflow->right();
    // Measured afresh instead of read from layout.current, whose place depends on the present
    // width and would feed that width back into the hint.
    if (auto current = currentText(fields_)) right += 10 + advance(labelFont(), *current);
    return {int(std::ceil(right + 14)), int(stripHeight)};
}

void WaitingStrip::paintRing(QPainter& p, const QRectF& box, bool current, double scale,
                             double opacity) const {
    p.save();
    p.setOpacity(opacity);
    const QPointF centre = box.center();
    // Moves the origin to the ring's centre and back around the scaling, so the ring shrinks in
    // place.
    p.translate(centre);
    p.scale(scale, scale);
    p.translate(-centre);
    QPen pen(current ? Vedor::ping.now() : Vedor::inkSoft.alpha(0.75), 1.4);
    pen.setMiterLimit(10);
    // Qt counts dash lengths in pen widths; dividing by 1.4 gives dashes of 2.5 points and gaps of
    // 2.
    if (current) pen.setDashPattern({2.5 / 1.4, 2 / 1.4});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Stroked along the inside of the 11-point circle.
    p.drawEllipse(box.adjusted(0.7, 0.7, -0.7, -0.7));
    p.restore();
}

void WaitingStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(shape, Vedor::ink.alpha(0.025));
    QPainterPath inside;
    inside.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
    p.strokePath(inside, QPen(Vedor::ink.alpha(0.07), 1));

    const Layout layout = layoutFor(fields_);
    p.setFont(labelFont());
    p.setPen(Vedor::inkSoft.now());
    p.drawText(layout.label, Qt::AlignLeft | Qt::AlignVCenter, label(fields_));
    if (layout.divider) p.fillRect(*layout.divider, Vedor::hairline.now());

    // A spring can overshoot its target; the clamp keeps rings from sliding past their places and
    // opacity within 0 to 1.
    const double t = std::clamp(motion_->value(), 0.0, 1.0);
    for (std::size_t i = 0; i < layout.rings.size(); ++i) {
        const QString& phrase = fields_.phrases[i];
        QRectF box = layout.rings[i];
        double scale = 1;
        double opacity = 1;
        if (t < 1) {
            // A phrase that had a ring slides: from 155 to 135, it stands at 145 when t is 0.5. A
            // new one grows in place, at that moment with scale 0.7 and opacity 0.5.
            auto was = before_.find(phrase);
            if (was != before_.end()) {
                box.moveLeft(was->second.left() + (box.left() - was->second.left()) * t);
            } else {
                scale = 0.4 + 0.6 * t;
                opacity = t;
            }
        }
        paintRing(p, box, fields_.current && *fields_.current == phrase, scale, opacity);
    }
    // The reverse of growing in: rings that left shrink to 0.4 and fade out at their old places.
    // leaving_ stays filled afterwards, and the test of t keeps it from being drawn.
    if (t < 1)
        for (const auto& [phrase, box] : leaving_) paintRing(p, box, false, 1 - 0.6 * t, 1 - t);
    if (layout.overflow) {
        p.setFont(countFont());
        p.setPen(Vedor::inkSoft.now());
        // The dereference holds because layoutFor() sets this rectangle only when overflow() gives
        // a text for the same count; the current phrase below follows the same rule.
        p.drawText(*layout.overflow, Qt::AlignLeft | Qt::AlignVCenter, *overflow(fields_.phrases.size()));
    }
    if (layout.current) {
        p.setFont(labelFont());
        p.setPen(Vedor::ping.now());
        p.drawText(*layout.current, Qt::AlignLeft | Qt::AlignVCenter, *currentText(fields_));
    }
}

bool WaitingStrip::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const Layout layout = layoutFor(fields_);
    for (std::size_t i = 0; i < layout.rings.size(); ++i) {
        // Four points more on each side make a target 19 wide; with rings 20 apart, neighbouring
        // targets do not overlap.
        if (layout.rings[i].adjusted(-4, -4, 4, 4).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), ringTooltip(fields_.phrases[i], fields_.current), this);
            return true;
        }
    }
    QToolTip::hideText();
    // Left unaccepted, the tooltip event can still be offered to the parent widget.
    event->ignore();
    return true;
}

}  // namespace quillmere
