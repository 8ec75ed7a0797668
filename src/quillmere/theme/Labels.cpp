/*
 * Draws market chips, verdict tags and demand-source glyphs through static paint functions, to
 * which the widgets' paintEvent hands its own rectangle, so a view painting its own cells gets the
 * same look. Those functions save and restore the painter. The widths in sizeFor and width are
 * sums of the same offsets that paint steps through, so the two sides must change together. Flags
 * have two separate static tables without a lock: paintFlag keeps pictures, FlagLabel keeps sizes
 * only.
 */
#include "quillmere/theme/Labels.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Text.h"
#include "quillmere/theme/Vedor.h"
#include "stillbrook/markets/Markets.h"

namespace quillmere {

namespace {

// Shared by sizeFor and paint: the letter spacing counts in the measured advance, so measuring
// with another font would cut or misplace the code.
QFont chipFont() {
    QFont font = Fonts::system(11, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    return font;
}

// Half the height as radius makes both ends half circles: a box 21 high gets a radius of 10.5.
QPainterPath capsule(const QRectF& r) {
    QPainterPath path;
    double radius = r.height() / 2;
    path.addRoundedRect(r, radius, radius);
    return path;
}

}  // namespace

// Takes its ink from the painter's current pen, so the caller sets that first. An empty flag draws
// nothing and advances by 0.
double paintFlag(QPainter& painter, double left, double midY, const QString& flag, double pointSize) {
    if (flag.isEmpty()) return 0;
    struct Drawn {
        QPixmap picture;
        double advance = 0;
    };
    // Flags are 52 at most, in a few sizes: the bound only guards odd callers.
    static QHash<QString, Drawn> drawn;
    const QFont font = Fonts::flags(pointSize);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QColor ink = painter.pen().color();
    // Whatever changes the pixels must be in the key: without the ratio, a picture made for a
    // plain screen would be reused, blurred, on a dense one.
    const QString key = flag + QLatin1Char('|') + QString::number(pointSize) + QLatin1Char('|') +
                        QString::number(ratio) + QLatin1Char('|') + QString::number(ink.rgba(), 16);
    auto it = drawn.find(key);
    if (it == drawn.end()) {
        // The whole table is dropped rather than its oldest entry. The stale iterator does no
        // harm, as the insert below replaces it.
        if (drawn.size() > 512) drawn.clear();
        const QFontMetricsF metrics(font);
        Drawn made;
        made.advance = metrics.horizontalAdvance(flag);
        // One clear point on each side leaves room for soft edges. An advance of 14.3 and a height
        // of 17.2 give 17 by 20 points, which is 34 by 40 pixels at ratio 2.
        const QSizeF size(std::ceil(made.advance) + 2, std::ceil(metrics.height()) + 2);
        made.picture = QPixmap((size * ratio).toSize());
        // Set before painting starts, so that the drawing below is in points and not in device
        // pixels.
        made.picture.setDevicePixelRatio(ratio);
        made.picture.fill(Qt::transparent);
        QPainter p(&made.picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QPointF(1, 1 + metrics.ascent()), flag);
        // The painter must let go of the picture before it is moved into the table.
        p.end();
        it = drawn.insert(key, std::move(made));
    }
    // Pixels back to points, for centring; the shift by 1 to the left then cancels the clear edge,
    // so the flag itself starts at `left`.
    const double height = it->picture.height() / it->picture.devicePixelRatioF();
    painter.drawPixmap(QPointF(left - 1, midY - height / 2), it->picture);
    return it->advance;
}

FlagLabel::FlagLabel(const QString& flag, double pointSize, QWidget* parent)
    : ThemedLabel(flag, pointSize, QFont::Normal, Vedor::ink, parent) {
    // sizeHint measures with font(), so the flag face has to be set before the label is laid out.
    setFont(Fonts::flags(pointSize));
}

QSize FlagLabel::sizeHint() const {
    // The room a one-line plain label takes: its text's advance to the next
    // whole pixel, the font's height, its margins.
    static QHash<QString, QSize> measured;
    const QString key = font().key() + QLatin1Char('|') + text();
    auto it = measured.constFind(key);
    if (it == measured.cend()) {
        if (measured.size() > 512) measured.clear();
        const QFontMetricsF metrics(font());
        it = measured.insert(key, QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))),
                                        QFontMetrics(font()).height()));
    }
    // Margins stay out of the table because labels sharing a font and text may differ in them. A
    // stored 15 by 17 with a margin of 2 gives 19 by 21.
    const QMargins around = contentsMargins();
    const int margins = 2 * margin();
    return (*it + QSize(margins + around.left() + around.right(), margins + around.top() + around.bottom()))
        .expandedTo(minimumSize());
}

QSize FlagLabel::minimumSizeHint() const {
    return sizeHint();
}

MarketChip::MarketChip(const QString& code, bool selected, QWidget* parent)
    : QWidget(parent), code_(code), selected_(selected) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString MarketChip::flag(const QString& code) {
    auto storefront = stillbrook::Markets::get(code.toStdString());
    return storefront ? qs(storefront->flag()) : QString();
}

// A repaint is enough: the width does not depend on the selection, so no new layout is asked for.
void MarketChip::setSelected(bool selected) {
    selected_ = selected;
    update();
}

QSize MarketChip::sizeHint() const {
    return sizeFor(code_);
}

// With a flag 15 wide and a code 17 wide: 8 + 17 + 8, then 15 + 5 for the flag and its gap, then 1
// spare, makes 54. Without a flag its gap goes too.
QSize MarketChip::sizeFor(const QString& code) {
    QFontMetrics flagMetrics(Fonts::system(11));
    QFontMetrics codeMetrics(chipFont());
    QString shownFlag = flag(code);
    int width = 8 + codeMetrics.horizontalAdvance(code.toUpper()) + 8;
    if (!shownFlag.isEmpty()) width += flagMetrics.horizontalAdvance(shownFlag) + 5;
    return {width + 1, 22};
}

void MarketChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), code_, selected_);
}

void MarketChip::paint(QPainter& p, const QRectF& area, const QString& code, bool selected) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The chip stays 22 high, centred in a taller area, and the half-point inset puts the 1-point
    // outline on whole pixels. In an area 40 high from 0, the box runs from 9.5 to 30.5.
    QRectF box = QRectF(area.left(), area.top() + (area.height() - 22) / 2.0, area.width(), 22)
                     .adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillPath(capsule(box), selected ? Vedor::ping.alpha(0.16) : Vedor::glassHigh.alpha(0.7));
    p.strokePath(capsule(box), QPen(selected ? Vedor::ping.alpha(0.55) : Vedor::hairline.now(), 1));
    double x = area.left() + 8;
    QString shownFlag = flag(code);
    if (!shownFlag.isEmpty()) {
        p.setFont(Fonts::system(11));
        QFontMetrics metrics(p.font());
        p.drawText(QRectF(x, box.top(), metrics.horizontalAdvance(shownFlag) + 1, box.height()),
                   Qt::AlignVCenter, shownFlag);
        x += metrics.horizontalAdvance(shownFlag) + 5;
    }
    p.setFont(chipFont());
    p.setPen(selected ? Vedor::ink.now() : Vedor::inkSoft.now());
    p.drawText(QRectF(x, box.top(), area.right() - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
               code.toUpper());
    p.restore();
}

VerdictTag::VerdictTag(std::optional<stillbrook::Verdict> verdict, QWidget* parent)
    : QWidget(parent), verdict_(verdict) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The raw name is passed with its length in bytes, so it need not end in a null. Only the first
// letter is changed.
QString VerdictTag::text(std::optional<stillbrook::Verdict> verdict) {
    if (!verdict) return QStringLiteral("Not checked");
    QString raw = QString::fromUtf8(stillbrook::toRaw(*verdict).data(),
                                    static_cast<qsizetype>(stillbrook::toRaw(*verdict).size()));
    return raw.left(1).toUpper() + raw.mid(1);
}

QSize VerdictTag::sizeHint() const {
    return {width(verdict_), 20};
}

// The left padding, dot and gap add up to 19, where paint starts the text; a text 50 wide makes a
// tag of 78.
int VerdictTag::width(std::optional<stillbrook::Verdict> verdict) {
    QFontMetrics metrics(Fonts::system(11, QFont::DemiBold));
    return 8 + 6 + 5 + metrics.horizontalAdvance(text(verdict)) + 8 + 1;
}

void VerdictTag::paint(QPainter& p, const QRectF& area, std::optional<stillbrook::Verdict> verdict) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = Vedor::verdict(verdict).now();
    QColor fill = colour;
    // Scales the colour's own alpha instead of replacing it, so a translucent verdict colour stays
    // proportionally fainter.
    fill.setAlphaF(colour.alphaF() * 0.11f);
    QRectF box(area.left(), area.top() + (area.height() - 20) / 2.0, area.width(), 20);
    p.fillPath(capsule(box), fill);
    QColor glow = colour;
    glow.setAlphaF(colour.alphaF() * 0.35f);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    // The halo goes first, so the dot lies over it. Both centre on 11 from the left edge: the halo
    // spans 6.5 to 15.5, the dot 8 to 14.
    p.drawEllipse(QRectF(box.left() + 8 - 1.5, box.center().y() - 4.5, 9, 9));
    p.setBrush(colour);
    p.drawEllipse(QRectF(box.left() + 8, box.center().y() - 3, 6, 6));
    p.setFont(Fonts::system(11, QFont::DemiBold));
    p.setPen(colour);
    p.drawText(QRectF(box.left() + 19, box.top(), box.width() - 19, box.height()),
               Qt::AlignVCenter | Qt::AlignLeft, text(verdict));
    p.restore();
}

void VerdictTag::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), verdict_);
}

InstrumentGlyph::InstrumentGlyph(stillbrook::DemandSource source, QWidget* parent)
    : QWidget(parent), source_(source) {
    setFixedSize(13, 13);
    auto label = stillbrook::label(source);
    setToolTip(QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())));
}

QString InstrumentGlyph::character() const {
    auto glyph = stillbrook::glyph(source_);
    return QString::fromUtf8(glyph.data(), static_cast<qsizetype>(glyph.size()));
}

void InstrumentGlyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QPointF(0, 0), source_);
}

// Unlike the chip and the tag, this is not centred in an area: the caller places the corner.
void InstrumentGlyph::paint(QPainter& p, QPointF at, stillbrook::DemandSource source) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath border;
    // A 12-point square offset by a half, with its 1-point stroke, fills exactly the 13 points of
    // the widget.
    border.addRoundedRect(QRectF(at.x() + 0.5, at.y() + 0.5, 12, 12), 3.5, 3.5);
    p.strokePath(border, QPen(Vedor::hairlineStrong.now(), 1));
    p.setFont(Fonts::system(8.5, QFont::Black, Fonts::Design::rounded));
    p.setPen(source == stillbrook::DemandSource::none ? Vedor::inkFaint.now() : Vedor::inkSoft.now());
    auto glyph = stillbrook::glyph(source);
    p.drawText(QRectF(at.x(), at.y(), 13, 13), Qt::AlignCenter,
               QString::fromUtf8(glyph.data(), static_cast<qsizetype>(glyph.size())));
    p.restore();
}

}  // namespace quillmere
