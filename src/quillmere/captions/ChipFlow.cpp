/*
 * Paints a phrase as a capsule of short texts and stacks such capsules under a tier heading. What
 * a chip shows comes from parts(), which sizeHint() measures and paintEvent() draws, so the width
 * asked for and the width painted rest on the same texts and fonts. The row makes its chips once,
 * in its constructor, from the phrases handed to it.
 */
#include "quillmere/captions/ChipFlow.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"

namespace quillmere {

PhraseChip::PhraseChip(stillbrook::CaptionPhrase phrase, bool winning, QWidget* parent)
    : QWidget(parent), phrase_(std::move(phrase)), winning_(winning) {
    QString tip;
    // The name is tested before the subtitle, here and in parts(), so for a phrase in both, the
    // tooltip and the marker speak of the name.
    if (phrase_.inName) {
        tip = "Already in your name: a caption backs it up.";
    } else if (phrase_.inSubtitle) {
        tip = "Already in your subtitle: a caption backs it up.";
    } else {
        tip = "Demand " + (phrase_.demand ? QString::number(*phrase_.demand) : QString("not measured"));
    }
    setToolTip(tip);
    setAccessibleName(qs(phrase_.phrase));
}

// The order is a contract with paintEvent(), which colours by position: the rank is at index 1 and
// the demand, when there is one, at index 2.
std::vector<PhraseChip::Part> PhraseChip::parts() const {
    std::vector<Part> out;
    // Outside text stays plain: painted as text, never read as markup.
    out.push_back({qs(phrase_.phrase), Fonts::system(12)});
    out.push_back(
        {"#" + QString::number(phrase_.rank), Fonts::system(11.5, QFont::Bold, Fonts::Design::rounded)});
    if (phrase_.demand) {
        out.push_back(
            {QString::number(*phrase_.demand), Fonts::system(11, QFont::Medium, Fonts::Design::rounded)});
    }
    if (phrase_.inName || phrase_.inSubtitle) {
        out.push_back({phrase_.inName ? "in name" : "in subtitle", Fonts::system(10, QFont::DemiBold)});
    }
    return out;
}

QSize PhraseChip::sizeHint() const {
    // The 20 is 10 at each end, and each part after the first brings a gap of 6, matching how x
    // starts and steps in paintEvent(). Parts 60, 14 and 12 wide give 20 + 60 + 20 + 18 = 118.
    int width = 20;
    auto list = parts();
    for (std::size_t i = 0; i < list.size(); ++i) {
        width += QFontMetrics(list[i].font).horizontalAdvance(list[i].text) + (i ? 6 : 0);
    }
    return {width, height};
}

void PhraseChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(capsule, winning_ ? Vedor::ping.alpha(0.10) : Vedor::glassHigh.now());
    p.setPen(QPen(winning_ ? Vedor::ping.alpha(0.45) : Vedor::hairlineStrong.now(), 1));
    p.drawPath(capsule);
    double x = 10;
    auto list = parts();
    for (std::size_t i = 0; i < list.size(); ++i) {
        QColor colour = Vedor::ink.now();
        if (i == 1) colour = winning_ ? Vedor::ping.now() : Vedor::ink.now();
        // Without a demand the marker may sit at index 2, so the demand is tested as well. The
        // marker's own test comes last because its colour must win wherever it falls.
        if (i == 2 && phrase_.demand) colour = Vedor::inkFaint.now();
        if (i == list.size() - 1 && (phrase_.inName || phrase_.inSubtitle)) colour = Vedor::push.now();
        p.setFont(list[i].font);
        p.setPen(colour);
        double w = QFontMetrics(list[i].font).horizontalAdvance(list[i].text);
        p.drawText(QRectF(x, 0, w + 1, height), Qt::AlignVCenter | Qt::AlignLeft, list[i].text);
        x += w + 6;
    }
}

PhraseChipRow::PhraseChipRow(const QString& title, const std::vector<stillbrook::CaptionPhrase>& phrases,
                             bool winning, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* heading = themedLabel(title, 10.5, QFont::DemiBold, Vedor::inkFaint, this);
    QFont font = heading->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    heading->setFont(font);
    column->addWidget(heading);
    if (phrases.empty()) column->addWidget(themedLabel("None yet", 12, QFont::Normal, Vedor::inkFaint, this));
    // The holder is made even when there are no phrases, so flow() has a layout to return either
    // way.
    auto* holder = new QWidget(this);
    flow_ = new ChipFlow(6, holder);
    for (const auto& phrase : phrases) flow_->addWidget(new PhraseChip(phrase, winning, holder));
    column->addWidget(holder);
}

}  // namespace quillmere
