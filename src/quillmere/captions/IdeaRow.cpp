/*
 * Shows a caption idea as a wide button and hands the idea to the model for its shot when clicked.
 * The row keeps its own shot and idea, but asks the model again at each paint whether the idea is
 * current and how it fits, so a change in the model shows at the next repaint. Painting and
 * tooltips both take their geometry from areas(), which keeps the hover text in step with what is
 * drawn under the pointer. The caption painter and the fit label work without a row.
 */
#include "quillmere/captions/IdeaRow.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "quillmere/captions/CaptionsModel.h"
#include "quillmere/parts/HighlightField.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/composerbase/CaptionMarkup.h"
#include "stillbrook/templates/ComposerEngine.h"

namespace quillmere {

using namespace stillbrook;

namespace {

QFont captionFont() {
    return Fonts::system(13, QFont::DemiBold);
}
QFont sublineFont() {
    return Fonts::system(11.5);
}
QFont phraseFont() {
    return Fonts::system(11, QFont::Medium);
}
QFont patternFont() {
    return Fonts::system(10.5, QFont::DemiBold);
}

}  // namespace

// Splits the caption, once free of its markers, into plain and accent runs, then measures and
// draws each in its own font from left to right. The bold weight is wider, so the line can't be
// measured as a whole in one font.
double paintCaptionLine(QPainter& painter, const QRectF& box, const QString& markup, const QFont& font,
                        const QColor& ink, const QColor& accent) {
    auto parsed = CaptionMarkup::parse(markup.toStdString());
    QString plain = qs(parsed.plain);
    auto starts = HighlightField::characterStarts(plain);
    // Turns a character number from the parser into a QString position. QString counts UTF-16
    // units, and an emoji can take two of them, so the numbers can't be used directly. The clamp
    // keeps a number beyond the table on its last entry.
    auto at = [&](long character) {
        return starts[std::size_t(std::clamp<long>(character, 0, long(starts.size()) - 1))];
    };
    struct Run {
        QString text;
        bool lit;
    };
    std::vector<Run> runs;
    int from = 0;
    // Ranges run up to but not including their upper end, and the loop expects them in text order.
    // For "Track your rank" with an accent on 11 to 15, it adds "Track your " unlit and "rank"
    // lit, and from ends at 15, which leaves nothing for the tail.
    for (const auto& range : parsed.accents) {
        int a = at(range.lower), b = at(range.upper);
        if (a > from) runs.push_back({plain.mid(from, a - from), false});
        if (b > a) runs.push_back({plain.mid(a, b - a), true});
        from = std::max(from, b);
    }
    if (from < plain.size()) runs.push_back({plain.mid(from), false});
    QFont lit = font;
    lit.setWeight(QFont::Bold);
    double x = box.left();
    for (const auto& run : runs) {
        const QFont& f = run.lit ? lit : font;
        QFontMetricsF metrics(f);
        double w = metrics.horizontalAdvance(run.text);
        QString shown = run.text;
        bool cut = x + w > box.right();
        // The run that crosses the right edge gets only the space that is left: in a box 100 wide,
        // runs of 70 and 50 leave 30 for the second. Its width is measured again after the cut so
        // that the returned width is what was drawn, and the loop stops there so that nothing
        // follows the ellipsis.
        if (cut) {
            shown = metrics.elidedText(run.text, Qt::ElideRight, box.right() - x);
            w = metrics.horizontalAdvance(shown);
        }
        painter.setFont(f);
        painter.setPen(run.lit ? accent : ink);
        painter.drawText(QRectF(x, box.top(), w + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += w;
        if (cut) break;
    }
    return x - box.left();
}

namespace FitLabel {

const char* const tooltip =
    "Measured in this shot's template at the 6.3\" size Apple requires: two lines or fewer fits.";

QString text(const CaptionFit& fit) {
    switch (fit.kind) {
        case CaptionFit::Kind::fits:
            return fit.lines == 1 ? "1 line" : "2 lines";
        case CaptionFit::Kind::long_:
            // A verdict of too long can come with fewer than three lines, where a count would read
            // like one that fits, so words replace it. Four lines give the number instead.
            return fit.lines < 3 ? QString("Too long on 6.3\"")
                                 : QString::number(fit.lines) + " lines on 6.3\"";
        case CaptionFit::Kind::unknown:
            return "Not measured";
        case CaptionFit::Kind::checking:
            return "Checking\u2026";
    }
    return {};
}

DynColor colour(const CaptionFit& fit) {
    switch (fit.kind) {
        case CaptionFit::Kind::fits:
            return Vedor::push;
        case CaptionFit::Kind::long_:
            return Vedor::coral;
        // Both unknown and checking land here: neither is a verdict yet, so neither gets a
        // verdict's colour.
        default:
            return Vedor::inkFaint;
    }
}

}  // namespace FitLabel

// The parameters are moved into the members first, so the accessible name and the click handler
// must read idea_ and shot_, not idea and shot. The model is held as a bare pointer and is used at
// every paint, so it has to outlive the row.
IdeaRow::IdeaRow(CaptionsModel* model, Shot shot, CaptionIdea idea, QWidget* parent)
    : PressButton(parent), model_(model), shot_(std::move(shot)), idea_(std::move(idea)) {
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(qs(ComposerEngine::plainText(idea_.caption) + ". " + idea_.subline + ". Carries " +
                         idea_.phrase.value_or("no phrase") + ". " + CaptionPatterns::title(idea_.pattern) +
                         "."));
    connect(this, &QAbstractButton::clicked, this, [this] { model_->apply(idea_, shot_); });
}

bool IdeaRow::current() const {
    return model_->isCurrent(idea_, shot_);
}
CaptionFit IdeaRow::fit() const {
    return model_->fit(shot_, idea_);
}
QString IdeaRow::phraseText() const {
    return qs(idea_.phrase.value_or("no phrase"));
}

QString IdeaRow::phraseTooltip() const {
    return idea_.phrase ? qs("Carries \u201C" + *idea_.phrase + "\u201D")
                        : QString("Carries no phrase from the Board");
}

QString IdeaRow::patternTooltip() const {
    return qs("Caption pattern: " + CaptionPatterns::title(idea_.pattern) + ", as in \u201C" +
              CaptionPatterns::example(idea_.pattern) + "\u201D");
}

// The floor of 20 is the height of the pattern capsule, and the 14 is the inset of 7 above and
// below that areas() takes off again. A caption 16 high with a subline of 14 gives 16 + 2 + 14 +
// 14 = 46; the caption alone gives 20 + 14 = 34.
QSize IdeaRow::sizeHint() const {
    int texts = QFontMetrics(captionFont()).height() +
                (idea_.subline.empty() ? 0 : 2 + QFontMetrics(sublineFont()).height());
    return {520, std::max(texts, 20) + 14};
}

QSize IdeaRow::minimumSizeHint() const {
    return {260, sizeHint().height()};
}

// Works inwards from the right edge, and the texts get what remains. At 520 wide the fit column
// spans 419 to 511; a pattern title 50 wide makes a capsule from 345 to 409, a phrase 80 wide
// starts at 255, and the texts run from 34 to 247. The max stops their width from going negative
// in a narrow row.
IdeaRow::Areas IdeaRow::areas() const {
    Areas a;
    double h = height();
    double right = width() - 9;
    a.fit = QRectF(right - 92, 0, 92, h);
    QString pattern = qs(CaptionPatterns::title(idea_.pattern));
    double patternWidth = QFontMetricsF(patternFont()).horizontalAdvance(pattern) + 14;
    a.pattern = QRectF(a.fit.left() - 10 - patternWidth, (h - 20) / 2, patternWidth, 20);
    double phraseWidth = QFontMetricsF(phraseFont()).horizontalAdvance(phraseText());
    a.phrase = QRectF(a.pattern.left() - 10 - phraseWidth, 0, phraseWidth, h);
    a.marker = QRectF(9, (h - 15) / 2, 15, 15);
    a.texts = QRectF(a.marker.right() + 10, 7, std::max(0.0, a.phrase.left() - 8 - (a.marker.right() + 10)),
                     h - 14);
    return a;
}

void IdeaRow::paintLabel(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    bool now = current();
    Areas a = areas();
    QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 9, 9);
    // Being current wins over hover, so the current row looks the same with the pointer on it.
    if (now) {
        p.fillPath(shape, Vedor::ping.alpha(0.08));
    } else if (hover_) {
        p.fillPath(shape, Vedor::glassHigh.alpha(0.6));
    }
    if (now) {
        p.setPen(QPen(Vedor::ping.alpha(0.45), 1));
        p.drawPath(shape);
    }
    // The marker: a ring, with a dot when this is the shot's caption.
    p.setPen(QPen(now ? Vedor::ping.now() : Vedor::hairlineStrong.now(), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(a.marker.adjusted(0.75, 0.75, -0.75, -0.75));
    if (now) {
        p.setPen(Qt::NoPen);
        p.setBrush(Vedor::ping.now());
        p.drawEllipse(a.marker.adjusted(4, 4, -4, -4));
    }
    double captionHeight = QFontMetricsF(captionFont()).height();
    double sublineHeight = idea_.subline.empty() ? 0 : 2 + QFontMetricsF(sublineFont()).height();
    // Centres caption and subline as one block; sublineHeight already holds the gap of 2, which is
    // why drawing the subline adds it to the top and takes it off the height.
    double top = (height() - captionHeight - sublineHeight) / 2;
    paintCaptionLine(p, QRectF(a.texts.left(), top, a.texts.width(), captionHeight), qs(idea_.caption),
                     captionFont(), Vedor::ink.now(), Vedor::ping.now());
    if (!idea_.subline.empty()) {
        p.setFont(sublineFont());
        p.setPen(Vedor::inkSoft.now());
        QString sub =
            QFontMetricsF(sublineFont()).elidedText(qs(idea_.subline), Qt::ElideRight, a.texts.width());
        p.drawText(QRectF(a.texts.left(), top + captionHeight + 2, a.texts.width(), sublineHeight - 2),
                   Qt::AlignLeft | Qt::AlignVCenter, sub);
    }
    p.setFont(phraseFont());
    p.setPen(idea_.phrase ? Vedor::inkSoft.now() : Vedor::amber.now());
    p.drawText(a.phrase, Qt::AlignVCenter | Qt::AlignLeft, phraseText());
    QPainterPath capsule;
    capsule.addRoundedRect(a.pattern.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setPen(QPen(Vedor::hairlineStrong.now(), 1));
    // The marker's dot leaves its brush set on a current row, and without this reset the capsule
    // would be filled with it.
    p.setBrush(Qt::NoBrush);
    p.drawPath(capsule);
    p.setFont(patternFont());
    p.setPen(Vedor::inkSoft.now());
    p.drawText(a.pattern, Qt::AlignCenter, qs(CaptionPatterns::title(idea_.pattern)));
    CaptionFit verdict = fit();
    QString label = FitLabel::text(verdict);
    QFont labelFont = Fonts::system(10.5, QFont::DemiBold);
    double labelWidth = QFontMetricsF(labelFont).horizontalAdvance(label);
    // The label ends at the right edge and the checkmark goes before it. With the edge at 511 and
    // a label 34 wide, the text starts at 477 and the mark spans 464 to 473.
    double x = a.fit.right() - labelWidth;
    p.setPen(FitLabel::colour(verdict).now());
    if (verdict.kind == CaptionFit::Kind::fits) {
        Icons::paint(p, "checkmark", QRectF(x - 4 - 9, (height() - 9) / 2.0, 9, 9),
                     FitLabel::colour(verdict).now());
    }
    p.setFont(labelFont);
    p.drawText(QRectF(x, 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}

void IdeaRow::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    PressButton::enterEvent(event);
}

void IdeaRow::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    PressButton::leaveEvent(event);
}

bool IdeaRow::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        Areas a = areas();
        QString tip;
        // The three areas are 10 apart, so at most one test matches. Elsewhere the tip stays empty
        // and a tooltip still open is hidden.
        if (a.phrase.contains(help->pos())) tip = phraseTooltip();
        if (a.pattern.contains(help->pos())) tip = patternTooltip();
        if (a.fit.contains(help->pos())) tip = FitLabel::tooltip;
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        // Returning here keeps the base class from answering the same tooltip event a second time.
        return true;
    }
    return PressButton::event(event);
}

}  // namespace quillmere
