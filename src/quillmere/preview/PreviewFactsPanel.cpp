#include "quillmere/preview/PreviewFactsPanel.h"

#include <QFontMetricsF>
#include <QPainter>

#include "quillmere/preview/PreviewPaint.h"
#include "quillmere/preview/ResultsWall.h"
#include "quillmere/preview/SearchPreviewModel.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Labels.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/platform/Words.h"
#include "stillbrook/preview/PreviewPlacement.h"

// Read the core result's "slots" member (no Qt slots are declared here).
#undef slots

namespace quillmere {

using stillbrook::PreviewSlot;
using stillbrook::StandsOut::Level;

namespace {

constexpr double cellWidth = 74;
constexpr double cellHeight = cellWidth * 2.174;
constexpr double factRowHeight = 30;
const char* const disclaimerText =
    "Close to the store, not exact. Apple's public data has no preview videos (an app with one shows its "
    "video "
    "instead of shots) and no custom product pages (Apple can show one for some phrases). The ad is a "
    "placeholder: "
    "who bids is not known. Rival screenshots are shown only here on your Mac and never exported.";

DynColor levelColour(Level level) {
    switch (level) {
        case Level::high:
            return Vedor::push;
        case Level::medium:
            return Vedor::amber;
        case Level::low:
            return Vedor::coral;
        case Level::unknown:
            break;
    }
    return Vedor::inkFaint;
}

std::optional<int> shownRank(const SearchPreviewModel& m) {
    if (m.result() && m.result()->myRank) return m.result()->myRank;
    if (auto row = m.current()) return row->rank;
    return std::nullopt;
}

// The user's slot and its neighbours just above and below (apps only).
struct Cells {
    std::optional<PreviewSlot> slot[3];
};
Cells cellsOf(const SearchPreviewModel& m) {
    Cells cells;
    if (!m.result()) return cells;
    const auto& slots = m.result()->slots;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].kind != PreviewSlot::Kind::me) continue;
        cells.slot[1] = slots[i];
        if (i > 0 && slots[i - 1].kind == PreviewSlot::Kind::app) cells.slot[0] = slots[i - 1];
        if (i + 1 < slots.size() && slots[i + 1].kind == PreviewSlot::Kind::app) cells.slot[2] = slots[i + 1];
        break;
    }
    return cells;
}

double wrappedHeight(const QString& text, const QFont& font, double width) {
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 10000), Qt::TextWordWrap, text).height();
}

}  // namespace

WallButton::WallButton(const SearchPreviewModel& model, QWidget* parent)
    : PressButton(parent), model_(model) {
    refresh();
}

QString WallButton::text() const {
    const std::size_t cards = wallCards(model_);
    return cards == 1 ? QStringLiteral("See the one result")
                      : QStringLiteral("See all ") + wallCountWord(cards);
}

void WallButton::refresh() {
    setToolTip(wallResultsAround(wallCards(model_)) + QStringLiteral(", side by side"));
    setAccessibleName(text());
    setFixedSize(sizeHint());
    update();
}

QSize WallButton::sizeHint() const {
    const double text = QFontMetricsF(Fonts::system(12, QFont::DemiBold)).horizontalAdvance(this->text());
    return {static_cast<int>(std::ceil(11 + 11 + 5 + text + 11)), 28};
}

void WallButton::paintLabel(QPainter& p) {
    const QRectF box(0, 0, width(), height());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Vedor::hairlineStrong.now(), 1));
    p.setBrush(Vedor::glassHigh.now());
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    Icons::paint(p, QStringLiteral("square.grid.3x2"), QRectF(11, box.center().y() - 5.5, 11, 11),
                 Vedor::ink.now());
    p.setFont(Fonts::system(12, QFont::DemiBold));
    p.setPen(Vedor::ink.now());
    p.drawText(QRectF(11 + 11 + 5, 0, box.width() - 27, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
               text());
}

PreviewFactsPanel::PreviewFactsPanel(SearchPreviewModel& model, QWidget* parent)
    : QWidget(parent), model_(model), wall_(new WallButton(model, this)) {
    connect(wall_, &QAbstractButton::clicked, this, [this] { model_.setWall(true); });
    connect(&model_, &SearchPreviewModel::changed, this, [this] {
        wall_->refresh();
        wall_->move(width() - wall_->width(), 0);
        update();
    });
}

void PreviewFactsPanel::resizeEvent(QResizeEvent*) {
    wall_->move(width() - wall_->width(), 0);
}

PreviewFactsPanel::Texts PreviewFactsPanel::texts() const {
    Texts t;
    const stillbrook::Storefront* market = stillbrook::Markets::find(model_.country());
    t.header = market ? qs(market->flag() + " " + market->name) : QStringLiteral(" ") + qs(model_.country());
    t.header += QStringLiteral(" · App Store search");
    const auto row = model_.current();
    t.title = QStringLiteral("“") + (row ? qs(row->phrase) : QString()) + QStringLiteral("”");
    const auto rank = shownRank(model_);
    t.rank = rank ? QStringLiteral("#%1").arg(*rank) : QStringLiteral("200+");
    t.rankCaption = rank ? QStringLiteral("your rank, last check") : QStringLiteral("not in the results");
    t.demand = row && row->demand ? QString::number(*row->demand) : QStringLiteral("–");
    const auto above = stillbrook::PreviewPlacement::above(rank, model_.adSlot());
    t.above = above ? QString::number(*above) : QStringLiteral("–");
    // One result above reads "1 result above you"; none, or no rank, keeps the plural.
    t.aboveCaption = above == 1 ? QStringLiteral("result above you") : QStringLiteral("results above you");
    if (model_.adSlot()) t.aboveCaption += QStringLiteral(", 1 an ad");

    const auto judgement = const_cast<SearchPreviewModel&>(model_).standsOut();
    t.level = qs(std::string(stillbrook::StandsOut::word(judgement.level)));
    t.sentence = qs(judgement.sentence);
    const Cells cells = cellsOf(model_);
    for (int i = 0; i < 3; ++i) {
        const auto& slot = cells.slot[i];
        if (!slot) continue;
        const stillbrook::PreviewApp* app = model_.result()->app(*slot);
        if (i == 1)
            t.cells[i] = QStringLiteral("#") +
                         (slot->rank ? QString::number(*slot->rank) : QStringLiteral("–")) +
                         QStringLiteral(" You");
        else
            t.cells[i] =
                QStringLiteral("#%1 ").arg(slot->rank.value_or(0)) + (app ? qs(app->name) : QString());
    }

    const auto facts = model_.facts();
    const QString language = qs(stillbrook::Locales::languageName(model_.displayLocale()));
    const QString storeLanguage =
        qs(stillbrook::Locales::languageName(market ? market->primaryLocale() : ""));
    t.facts[0][0] = QStringLiteral("Phrase in your name or subtitle");
    t.facts[0][1] =
        facts && facts->inListing ? qs(*facts->inListing) + QStringLiteral(" ✓") : QStringLiteral("No");
    t.facts[1][0] = QStringLiteral("Phrase in a caption of the new set");
    if (!facts)
        t.facts[1][1] = QStringLiteral("No");
    else if (!facts->hasLanguage)
        t.facts[1][1] = QStringLiteral("No ") + storeLanguage + QStringLiteral(" set yet");
    else if (facts->captionShot)
        t.facts[1][1] = QStringLiteral("Shot %1 ✓").arg(*facts->captionShot);
    else
        t.facts[1][1] = QStringLiteral("No");
    t.facts[2][0] =
        QStringLiteral("Captions in ") + (facts && !facts->hasLanguage ? storeLanguage : language);
    if (!facts)
        t.facts[2][1] = QStringLiteral("–");
    else if (facts->hasLanguage)
        t.facts[2][1] = QStringLiteral("%1 of %2").arg(facts->captioned).arg(facts->shots);
    else
        t.facts[2][1] = QStringLiteral("0");
    if (!model_.locale())
        t.languageNote = QStringLiteral("New set shows ") + language +
                         QStringLiteral(" here until you add this language.");
    t.disclaimer = qs(stillbrook::platform::localWords(disclaimerText));
    return t;
}

void PreviewFactsPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Texts t = texts();
    const double w = width();
    double y = 0;

    // Header and phrase title.
    SectionLabel::paint(p, QRectF(0, 0, std::max(0.0, w - wall_->width() - 8), 28), t.header);
    y = 28 + 6;
    const QFont titleFont = Fonts::system(25, QFont::Bold, Fonts::Design::rounded);
    p.setFont(titleFont);
    p.setPen(Vedor::ink.now());
    const double titleHeight = QFontMetricsF(titleFont).height();
    p.drawText(QRectF(0, y, w, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, elided(t.title, titleFont, w));
    y += titleHeight + 8;

    // Metrics: rank, demand, results above, on one baseline.
    const QFont big = Fonts::system(60, QFont::Bold, Fonts::Design::rounded);
    const QFont mid = Fonts::system(28, QFont::Bold, Fonts::Design::rounded);
    const QFont caption = Fonts::system(11.5);
    const double valueBottom = y + QFontMetricsF(big).height();
    const double captionTop = valueBottom + 4;
    double x = 0;
    const auto column = [&](const QString& value, const QFont& font, const QColor& colour,
                            const QString& under) {
        const QFontMetricsF m(font);
        p.setFont(font);
        p.setPen(colour);
        p.drawText(QPointF(x, valueBottom - m.descent()), value);
        p.setFont(caption);
        p.setPen(Vedor::inkFaint.now());
        p.drawText(QPointF(x, captionTop + QFontMetricsF(caption).ascent()), under);
        x += std::max(m.horizontalAdvance(value), QFontMetricsF(caption).horizontalAdvance(under)) + 26;
    };
    column(t.rank, big, Vedor::ping.now(), t.rankCaption);
    column(t.demand, mid, Vedor::ink.now(), QStringLiteral("demand"));
    column(t.above, mid, Vedor::ink.now(), t.aboveCaption);
    y = captionTop + QFontMetricsF(caption).height() + 16;

    // Stands-out card.
    const QFont sentenceFont = Fonts::system(12);
    const double inner = std::max(0.0, w - 28);
    const double sentenceHeight = wrappedHeight(t.sentence, sentenceFont, inner);
    const double cardHeight = 14 + 20 + 10 + cellHeight + 7 + 14 + 10 + sentenceHeight + 14;
    const QRectF card(0, y, w, cardHeight);
    paintGlass(p, card, 12, true, std::nullopt);
    double cy = y + 14;
    SectionLabel::paint(p, QRectF(14, cy, inner / 2, 20), QStringLiteral("First shot vs neighbours"));
    const auto judgement = model_.standsOut();
    const QFont levelFont = Fonts::system(14, QFont::Bold, Fonts::Design::rounded);
    const double levelWidth = QFontMetricsF(levelFont).horizontalAdvance(t.level);
    p.setFont(levelFont);
    p.setPen(levelColour(judgement.level).now());
    p.drawText(QRectF(w - 14 - levelWidth, cy, levelWidth, 20), Qt::AlignRight | Qt::AlignVCenter, t.level);
    p.setFont(Fonts::system(11));
    p.setPen(Vedor::inkFaint.now());
    p.drawText(QRectF(0, cy, w - 14 - levelWidth - 6, 20), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Stands out"));
    cy += 20 + 10;
    const Cells cells = cellsOf(model_);
    const double stripWidth = 3 * cellWidth + 2 * 14;
    for (int i = 0; i < 3; ++i) {
        const auto& slot = cells.slot[i];
        if (!slot) continue;
        const double cx = (w - stripWidth) / 2 + i * (cellWidth + 14);
        const stillbrook::PreviewApp* app = model_.result()->app(*slot);
        const auto sources = i == 1 ? model_.myShots(app) : model_.shots(app);
        paintShotPicture(p, QPointF(cx, cy), sources.front(), cellWidth, 7, true, false);
        if (i == 1) {
            p.setPen(QPen(Vedor::ping.now(), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(
                QRectF(cx - 3.5, cy - 3.5, cellWidth + 7, cellHeight + 7).adjusted(1, 1, -1, -1), 10, 10);
        }
        const QFont font = Fonts::system(10.5, i == 1 ? QFont::DemiBold : QFont::Normal);
        p.setFont(font);
        p.setPen(i == 1 ? Vedor::ping.now() : Vedor::inkFaint.now());
        const QRectF under(cx + cellWidth / 2 - 46, cy + cellHeight + 7, 92, 14);
        p.drawText(under, Qt::AlignHCenter | Qt::AlignVCenter, elided(t.cells[i], font, 92));
    }
    cy += cellHeight + 7 + 14 + 10;
    p.setFont(sentenceFont);
    p.setPen(Vedor::inkSoft.now());
    p.drawText(QRectF(14, cy, inner, sentenceHeight), Qt::TextWordWrap, t.sentence);
    y += cardHeight + 10;

    // Facts card.
    const QFont noteFont = Fonts::system(11);
    const double noteHeight =
        t.languageNote.isEmpty() ? 0 : 6 + wrappedHeight(t.languageNote, noteFont, inner);
    const double factsHeight = 6 + 3 * factRowHeight + noteHeight + 6;
    paintGlass(p, QRectF(0, y, w, factsHeight), 12, true, std::nullopt);
    const auto facts = model_.facts();
    for (int i = 0; i < 3; ++i) {
        const double ry = y + 6 + i * factRowHeight;
        if (i > 0) p.fillRect(QRectF(14, ry, inner, 1), Vedor::hairline.now());
        bool ok = false, warns = false;
        if (i == 0) ok = facts && facts->inListing;
        if (i == 1) {
            ok = facts && facts->captionShot;
            warns = !ok;
        }
        if (i == 2 && facts) {
            ok = facts->captioned > 0 && facts->captioned == facts->shots;
            warns = facts->captioned < facts->shots;
        }
        const QColor colour = ok ? Vedor::push.now() : (warns ? Vedor::amber.now() : Vedor::inkFaint.now());
        const QFont valueFont = Fonts::system(12.5, QFont::DemiBold);
        const double valueWidth = QFontMetricsF(valueFont).horizontalAdvance(t.facts[i][1]);
        p.setFont(valueFont);
        p.setPen(colour);
        p.drawText(QRectF(w - 14 - valueWidth, ry, valueWidth, factRowHeight),
                   Qt::AlignRight | Qt::AlignVCenter, t.facts[i][1]);
        const QFont labelFont = Fonts::system(12.5);
        p.setFont(labelFont);
        p.setPen(Vedor::inkSoft.now());
        const double labelWidth = std::max(0.0, inner - valueWidth - 8);
        p.drawText(QRectF(14, ry, labelWidth, factRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   elided(t.facts[i][0], labelFont, labelWidth));
    }
    if (!t.languageNote.isEmpty()) {
        p.setFont(noteFont);
        p.setPen(Vedor::inkFaint.now());
        p.drawText(QRectF(14, y + 6 + 3 * factRowHeight + 6, inner, noteHeight), Qt::TextWordWrap,
                   t.languageNote);
    }
    y += factsHeight + 10;

    // Disclaimer and notes.
    const QFont small = Fonts::system(11);
    const double disclaimerHeight = wrappedHeight(t.disclaimer, small, w);
    p.setFont(small);
    p.setPen(Vedor::inkFaint.now());
    p.drawText(QRectF(0, y, w, disclaimerHeight), Qt::TextWordWrap, t.disclaimer);
    y += disclaimerHeight;
    if (model_.result()) {
        const QFont noteLine = Fonts::system(11.5, QFont::Medium);
        p.setFont(noteLine);
        p.setPen(Vedor::amber.now());
        for (const auto& note : model_.result()->notes) {
            const QString text = qs(note);
            const double h = wrappedHeight(text, noteLine, w);
            y += 6;
            p.drawText(QRectF(0, y, w, h), Qt::TextWordWrap, text);
            y += h;
        }
    }
}

}  // namespace quillmere
