/*
 * Turns one keyword-and-market cell into a picture, a spoken description and a help text. The
 * small queries at the top decide what state the cell is in, and both the painting and the wording
 * build on them, so a changed rule there shows in both. paint() works in the cell's own
 * coordinates from (0, 0): it lays the plate first and then takes one of four text branches.
 * paintOutside() and the ping functions instead take the cell's rectangle in the painter's
 * coordinates, because they draw beyond its edges. The painting functions save the painter and
 * restore it before they return.
 */
#include "quillmere/board/BoardCellView.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStringList>
#include <QTextLayout>
#include <algorithm>

#include "quillmere/board/CellPlate.h"
#include "quillmere/boardrules/BoardLogic.h"
#include "quillmere/theme/Labels.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Vedor.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/TextTools.h"

namespace quillmere {

namespace {

// A rounded rectangle stroked along its inside.
void strokeInside(QPainter& p, const QRectF& rect, double radius, const QPen& pen) {
    // A pen straddles its path, so the path moves in by half the pen's width to keep the stroke
    // within rect. With a 1.5 pen and radius 11 the path is inset by 0.75 and has radius 10.25,
    // which leaves the outer edge of the corner at 11. The floor of 0 covers a radius smaller than
    // half the pen.
    const double half = pen.widthF() / 2;
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half),
                        std::max(0.0, radius - half));
    p.strokePath(path, pen);
}

// Draws text at (x, baseline); returns its advance.
double drawRun(QPainter& p, double x, double baseline, const QFont& font, const QColor& colour,
               const QString& text) {
    // The font and pen stay set on the painter afterwards. Callers add the returned advance to x
    // to place what follows.
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QPointF(x, baseline), text);
    return QFontMetricsF(font).horizontalAdvance(text);
}

QFont roundedDigits(double size, QFont::Weight weight) {
    return Fonts::system(size, weight, Fonts::Design::rounded);
}

}  // namespace

// The state is read from the opening words of emptyReason, so rewording those reasons where they
// are produced changes the result here. A null cell is not untracked by this test; paint() gives
// it the "Not tracked" text instead of the faint, dashed plate.
bool BoardCellView::untracked() const {
    return cell && !cell->phrase &&
           (cell->emptyReason && (cell->emptyReason->starts_with("Not tracked in") ||
                                  cell->emptyReason->starts_with("A phrase for")));
}

// Null for a missing cell, an untracked one or one without a check, so a non-null result also
// proves that cell is set. The pointer leads into the cell's own check and must not be kept beyond
// it.
const stillbrook::CheckRecord* BoardCellView::reading() const {
    if (!cell || untracked() || !cell->check) return nullptr;
    return &*cell->check;
}

// Both sides are normalised first, so a phrase that differs from the label only in what norm()
// evens out gets no line of its own.
bool BoardCellView::phraseLineShown() const {
    return cell && cell->phrase &&
           stillbrook::TextTools::norm(*cell->phrase) != stillbrook::TextTools::norm(label);
}

QString BoardCellView::marketName() const {
    return qs(stillbrook::Markets::name(market));
}

bool BoardCellView::shows(const char* metric) const {
    return std::find(metrics.begin(), metrics.end(), metric) != metrics.end();
}

// Empty without a reading or a verdict, so the word then measures as zero wide in paint().
QString BoardCellView::verdictWord() const {
    const auto* r = reading();
    return r && r->verdict ? BoardRules::verdictTitle(*r->verdict) : QString();
}

QColor BoardCellView::tint() const {
    const auto* r = reading();
    return Vedor::verdict(r ? r->verdict : std::nullopt).now();
}

// The own-list case comes first because its text also says what a click does. After that a check
// decides alone: if it has no reason the help is empty, and emptyReason is not consulted.
QString BoardCellView::helpText() const {
    if (cell && !cell->phrase && cell->emptyReason && cell->emptyReason->starts_with("Not tracked in"))
        return marketName() + QStringLiteral(
                                  " tracks its own phrase list, so this keyword is not checked there. Click "
                                  "to give it a local phrase.");
    if (cell && cell->check) return cell->check->reason ? qs(*cell->check->reason) : QString();
    return cell && cell->emptyReason ? qs(*cell->emptyReason) : QString();
}

// Names the cell by its phrase once it has one, else by the row's label. The early returns handle
// no cell, no phrase and no reading in that order, so the rest can use the reading freely.
QString BoardCellView::accessibilityText() const {
    if (!cell) return qs(label) + QStringLiteral(", ") + marketName() + QStringLiteral(": not tracked");
    if (!cell->phrase) {
        QString why = !cell->emptyReason ? QStringLiteral("not tracked")
                      : (cell->emptyReason && cell->emptyReason->starts_with("Not tracked in"))
                          ? QStringLiteral("not tracked, own phrase list")
                          : qs(*cell->emptyReason);
        return qs(label) + QStringLiteral(", ") + marketName() + QStringLiteral(": ") + why;
    }
    const auto* r = reading();
    if (!r) return qs(*cell->phrase) + QStringLiteral(", ") + marketName() + QStringLiteral(": not checked");
    QStringList parts{qs(*cell->phrase) + QStringLiteral(", ") + marketName()};
    parts << (r->rank ? QStringLiteral("rank %1").arg(*r->rank) : qs(RankWords::detail(*r, play)));
    // A new entry is announced instead of a movement, and a delta of zero is not mentioned. The
    // sign becomes a word: 3 reads "up 3", -2 reads "down 2".
    if (cell->entered) {
        parts << QStringLiteral("new in the ranking");
    } else if (r->rank && cell->delta && *cell->delta != 0) {
        parts << (*cell->delta > 0 ? QStringLiteral("up %1").arg(*cell->delta)
                                   : QStringLiteral("down %1").arg(-*cell->delta));
    }
    parts << (r->demand ? QStringLiteral("demand %1").arg(*r->demand)
                        : QStringLiteral("demand not measured"));
    if (r->difficulty) parts << QStringLiteral("difficulty %1").arg(*r->difficulty);
    if (r->verdict) parts << verdictWord();
    return parts.join(QStringLiteral(", "));
}

void BoardCellView::paint(QPainter& p, bool hover) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool faint = untracked();
    const auto* r = reading();
    // The plate (glass, verdict wash, stripe, outline) lies under the words
    // and never meets them: it is drawn first, from its kept picture.
    CellPlate plate{width, height, 9};
    // Hovering only raises the opacity of the glass: from 0.25 to 0.5 on a faint cell, from 0.75
    // to 1.0 on the others.
    plate.glass = Vedor::glass.alpha(faint ? (hover ? 0.5 : 0.25) : (hover ? 1.0 : 0.75)).rgba();
    if (r) {
        const DynColor colour = Vedor::verdict(r->verdict);
        plate.washFrom = colour.alpha(0.10).rgba();
        plate.washTo = colour.alpha(0.04).rgba();
    }
    if (faint) plate.dash = Vedor::inkGhost.now().rgba();
    // A reading can exist without a phrase. Such a cell gets the wash but no stripe, and its text
    // below is the empty reason.
    if (r && cell->phrase) plate.stripe = tint().rgba();
    // One outline is chosen, in order of precedence: selection hides the green outline, and green
    // comes before the faint and the plain hairline.
    if (selected) {
        plate.outline = Vedor::ink.alpha(0.7).rgba();
        plate.outlineWidth = 1.4;
    } else if (cell && cell->isGreen()) {
        plate.outline = Vedor::push.alpha(0.45).rgba();
        plate.outlineWidth = 1;
    } else if (faint) {
        plate.outline = Vedor::hairline.alpha(0.5).rgba();
        plate.outlineWidth = 1;
    } else {
        plate.outline = Vedor::hairline.now().rgba();
        plate.outlineWidth = 1;
    }
    // The picture is made for the density of the device being painted on; a painter without a
    // device counts as 1.0.
    plate.ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    p.drawPixmap(QPointF(0, 0), plate.picture());

    const QColor faintInk = Vedor::inkFaint.now();
    // The order of the branches matters: once the first two are passed, cell and its phrase are
    // known to be set, so the last two use them unchecked.
    if (faint) {
        // The plate holds the faint cell's dash.
    } else if (!cell || !cell->phrase) {
        QString text = cell && cell->emptyReason ? qs(*cell->emptyReason) : QStringLiteral("Not tracked");
        // Up to three centred lines, shrinking to 85 % before it elides.
        const QRectF area(8, 0, width - 16, height);
        QFont font = Fonts::system(9.5, QFont::Medium);
        for (double size : {9.5, 9.0, 8.5, 8.075}) {
            font = Fonts::system(size, QFont::Medium);
            // Wrapped height is compared with three line spacings, with half a unit of slack for
            // fractional font metrics. The first size that fits ends the loop; if none does, font
            // keeps the smallest.
            QFontMetricsF m(font);
            if (m.boundingRect(area, Qt::TextWordWrap | Qt::AlignCenter, text).height() <=
                m.lineSpacing() * 3 + 0.5)
                break;
        }
        QFontMetricsF m(font);
        // Eliding works on a single line, so the room is taken as three line widths less two
        // average characters, to allow for space that word wrapping leaves at line ends.
        if (m.boundingRect(area, Qt::TextWordWrap | Qt::AlignCenter, text).height() >
            m.lineSpacing() * 3 + 0.5)
            text = m.elidedText(text, Qt::ElideRight, area.width() * 3 - m.averageCharWidth() * 2);
        p.setFont(font);
        p.setPen(faintInk);
        p.drawText(area, Qt::TextWordWrap | Qt::AlignCenter, text);
    } else if (r) {
        double y = 7;
        // Leaves a margin of 9 on each side: a width of 120 gives 102 for the rank line.
        const double inner = width - 18;
        if (phraseLineShown()) {
            QFont font = Fonts::system(9.5, QFont::Medium);
            QFontMetricsF m(font);
            drawRun(p, 9, y + m.ascent(), font, faintInk,
                    m.elidedText(qs(*cell->phrase), Qt::ElideRight, inner));
            y += m.height() + 3;
        }
        // The rank line: the first variant that fits drops the verdict word,
        // then the movement mark, never the rank.
        const QFont rankFont = roundedDigits(17, QFont::Bold);
        const QFont noRankFont = Fonts::system(11, QFont::DemiBold);
        const QFont markFont = roundedDigits(9.5, QFont::Bold);
        const QFont wordFont = Fonts::system(9.5, QFont::Bold);
        const bool rank = shows("rank");
        // Without a rank, a negative resultsSeen means "Not checked"; zero or more means "Not
        // ranked".
        QString rankText =
            r->rank ? QStringLiteral("#%1").arg(*r->rank)
                    : (r->resultsSeen < 0 ? QStringLiteral("Not checked") : QStringLiteral("Not ranked"));
        QString mark;
        QColor markColour = Vedor::push.now();
        // The order decides the mark: a new entry first, then a bare arrow for a cell that had a
        // rank and has none now, where there is no number to show, and last the signed movement.
        if (cell->entered) {
            mark = QStringLiteral("new");
        } else if (!r->rank && cell->previousRank) {
            mark = QStringLiteral("▼");
            markColour = Vedor::coral.now();
        } else if (r->rank && cell->delta && *cell->delta != 0) {
            mark = *cell->delta > 0 ? QStringLiteral("▲%1").arg(*cell->delta)
                                    : QStringLiteral("▼%1").arg(-*cell->delta);
            if (*cell->delta < 0) markColour = Vedor::coral.now();
        }
        auto medal = rank ? Vedor::medal(r->rank) : std::nullopt;
        // Must add up the same widths and gaps as the drawing below, such as 7 + 4 for the medal
        // dot, or parts that were judged to fit will overlap.
        auto widthOf = [&](bool withMark, bool withWord) {
            double w = 0;
            if (rank) {
                if (medal) w += 7 + 4;
                w += QFontMetricsF(r->rank ? rankFont : noRankFont).horizontalAdvance(rankText);
                if (withMark && !mark.isEmpty()) w += 4 + QFontMetricsF(markFont).horizontalAdvance(mark);
            }
            if (withWord) w += 4 + QFontMetricsF(wordFont).horizontalAdvance(verdictWord());
            return w;
        };
        bool withMark = true, withWord = true;
        // Each test stands alone, yet the mark can't go before the word, since the width with the
        // word is the larger one. Say inner is 102, rank 40, mark with gap 24 and word with gap
        // 45: 109 is too wide, so the word goes; 64 fits, so the mark stays.
        if (widthOf(true, true) > inner) withWord = false;
        if (widthOf(true, false) > inner) withMark = false;
        const double lineHeight = phraseLineShown() ? 19 : 21;
        const double baseline = y + QFontMetricsF(rankFont).ascent();
        double x = 9;
        if (rank) {
            if (medal) {
                const QRectF dot(x, baseline - 9 - 2, 7, 7);
                p.setPen(Qt::NoPen);
                p.setBrush(medal->alpha(0.35));
                p.drawEllipse(dot.adjusted(-1.5, -1.5, 1.5, 1.5));
                p.setBrush(medal->now());
                p.drawEllipse(dot);
                x += 7 + 4;
            }
            if (r->rank) {
                x += drawRun(p, x, baseline, rankFont, Vedor::ink.now(), rankText);
            } else {
                // The smaller words sit on the bottom of the line, not on the baseline of the
                // large digits.
                const double bottom = y + lineHeight - QFontMetricsF(noRankFont).descent();
                x += drawRun(p, x, bottom, noRankFont, faintInk, rankText);
            }
            if (withMark && !mark.isEmpty()) drawRun(p, x + 4, baseline, markFont, markColour, mark);
        }
        // Right-aligned to the margin of 9. The width test above has already reserved a gap of 4
        // between it and what stands on the left.
        if (withWord && r->verdict) {
            const double w = QFontMetricsF(wordFont).horizontalAdvance(verdictWord());
            drawRun(p, width - 9 - w, baseline, wordFont, tint(), verdictWord());
        }
        y += lineHeight + 3;
        // The metrics row.
        double mx = 9;
        // With a phrase line the metrics keep inside the cell's 60 points.
        const double middle = std::min(y + 7, height - 10);
        if (shows("demand")) {
            QString text;
            stillbrook::DemandSource source = r->demandSource;
            QColor colour = faintInk;
            if (r->demand) {
                text = QString::number(*r->demand);
                colour = Vedor::inkSoft.now();
            } else if (cell->demandBelow) {
                text = QStringLiteral("<%1").arg(*cell->demandBelow + 1);
                source = stillbrook::DemandSource::appleAds;
            } else {
                text = QStringLiteral("?");
            }
            InstrumentGlyph::paint(p, QPointF(mx, middle - 6.5), source);
            mx += 13 + 3;
            const QFont font = roundedDigits(11.5, QFont::DemiBold);
            QFontMetricsF m(font);
            // Centres the text on middle: with ascent 11 and descent 3 the baseline lies 4 below
            // it, and the text reaches 7 to either side.
            mx += drawRun(p, mx, middle + (m.ascent() - m.descent()) / 2, font, colour, text) + 7;
        }
        if (shows("difficulty")) {
            const QFont font = roundedDigits(11, QFont::Medium);
            QFontMetricsF m(font);
            const QString text = QStringLiteral("D ") +
                                 (r->difficulty ? QString::number(*r->difficulty) : QStringLiteral("—"));
            drawRun(p, mx, middle + (m.ascent() - m.descent()) / 2, font, faintInk, text);
        }
    } else {
        double y = 9;
        if (phraseLineShown()) {
            QFont font = Fonts::system(9.5);
            QFontMetricsF m(font);
            drawRun(p, 9, y + m.ascent(), font, faintInk,
                    m.elidedText(qs(*cell->phrase), Qt::ElideRight, width - 18));
            y += m.height() + 2;
        }
        QFont font = Fonts::system(10.5);
        drawRun(p, 9, y + QFontMetricsF(font).ascent(), font, faintInk, QStringLiteral("Not checked"));
    }

    p.restore();
}

namespace {

// Room for the widest outline, which lies 10 out and adds 1 for half its pen. paintOutside()
// shifts the picture by the same margin, so the two must change together.
constexpr double glowMargin = 12;

// A soft glow around a cell: a few widening, fading outlines. Drawn once per
// cell size, colour and pixel density, then copied: stroking five rounded
// outlines per green cell and frame cost more than the rest of a scroll.
const QPixmap& glowPicture(QSizeF cell, QPainter& onto) {
    static QPixmap kept;
    static QString keptKey;
    const double ratio = onto.device() ? onto.device()->devicePixelRatioF() : 1.0;
    const QColor colour = Vedor::push.now();
    // Everything that shapes the picture has to be in this key; an input left out would keep
    // showing the old picture after it changes.
    const QString key =
        QStringLiteral("%1x%2@%3:%4").arg(cell.width()).arg(cell.height()).arg(ratio).arg(colour.rgba());
    if (key != keptKey) {
        const QSizeF size(cell.width() + 2 * glowMargin, cell.height() + 2 * glowMargin);
        // The pixmap is sized in device pixels: a 120 by 60 cell at ratio 2 needs 144 by 84 units,
        // thus 288 by 168 pixels. Setting the ratio lets the drawing below go on in cell units.
        QPixmap made((size * ratio).toSize());
        made.setDevicePixelRatio(ratio);
        made.fill(Qt::transparent);
        QPainter g(&made);
        g.setRenderHint(QPainter::Antialiasing);
        const QRectF rect(glowMargin, glowMargin, cell.width(), cell.height());
        for (int i = 1; i <= 5; ++i) {
            QPainterPath halo;
            const double out = i * 2.0;
            // The radius grows with the distance, so the corners stay concentric with the cell's
            // own radius of 9. The opacity falls from 0.075 for the first outline to 0.015 for the
            // fifth.
            halo.addRoundedRect(rect.adjusted(-out, -out, out, out), 9 + out, 9 + out);
            g.strokePath(halo, QPen(Vedor::push.alpha(0.18 * (1.0 - i / 6.0) * 0.5), 2));
        }
        // The painter has to let go of the pixmap before it is moved into the kept one.
        g.end();
        kept = std::move(made);
        keptKey = key;
    }
    return kept;
}

}  // namespace

// The glow reaches about 11 units beyond rect and the cursor ring 3, so a painter clipped to the
// cell would cut them off.
void BoardCellView::paintOutside(QPainter& p, const QRectF& rect) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (cell && cell->isGreen())
        p.drawPixmap(rect.topLeft() - QPointF(glowMargin, glowMargin), glowPicture(rect.size(), p));
    if (cursor) {
        QPen pen(Vedor::ping.now(), 1.5);
        // Dash lengths count in pen widths; dividing by 1.5 gives dashes of 4 and gaps of 3 units
        // before the pen's caps are added.
        pen.setDashPattern({4 / 1.5, 3 / 1.5});
        strokeInside(p, rect.adjusted(-3, -3, 3, 3), 11, pen);
    }
    p.restore();
}

// Halfway through, the ring is 3 out with radius 12 and opacity 0.45. Times outside the range are
// clamped, so after pingSeconds the opacity stays 0 and paintPing() draws nothing. With reduced
// motion the ring is the same at any time and never fades, so its end has to come from the caller.
PingRing pingRing(double seconds, bool reduceMotion) {
    if (reduceMotion) return {0, 9, 0.7};
    const double t = std::clamp(seconds / pingSeconds, 0.0, 1.0);
    return {6 * t, 9 + 6 * t, (1 - t) * 0.9};
}

void paintPing(QPainter& p, const QRectF& rect, const PingRing& ring, const QColor& colour) {
    if (ring.opacity <= 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = colour;
    // Multiplies into the colour's own alpha, so a translucent colour stays proportionally
    // fainter.
    c.setAlphaF(c.alphaF() * ring.opacity);
    strokeInside(p, rect.adjusted(-ring.outset, -ring.outset, ring.outset, ring.outset), ring.radius,
                 QPen(c, 1.5));
    p.restore();
}

}  // namespace quillmere
