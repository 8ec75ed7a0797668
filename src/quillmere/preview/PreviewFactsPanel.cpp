/*
 * Shows the facts about the user's place in the current search: rank, demand and results above, a
 * comparison of the first shot with its neighbours, facts about the phrase, and notes. The flow is
 * one way: texts() turns the model into strings, layOut() places them for a width as a list of
 * pieces, and paintEvent() draws that list. Nothing is cached, so the height reported to Qt, the
 * button's position and the painting all come from the same calculation. The wall button is a real
 * child widget, which has to be refreshed before layOut() reads its size and moved to the point
 * that layOut() returns.
 */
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
// Follows from the width: 74 * 2.174 = 160.876. layOut() uses the two as a ratio, so a narrower
// cell keeps its shape.
constexpr double cellHeight = cellWidth * 2.174;
constexpr double factRowHeight = 30;
const char* const disclaimerText =
    "Close to the store, not exact. Apple's public data has no preview videos (an app with one shows its "
    "video "
    "instead of shots) and no custom product pages (Apple can show one for some phrases). The ad is a "
    "placeholder: "
    "who bids is not known. Rival screenshots are shown only here on your Mac and never exported.";

// Unknown shares the faint colour after the switch. With no default label, a compiler that checks
// enum switches can point out a level added later. The caller resolves the colour with now() at
// each layout.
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

// The rank in the loaded result wins over the one of the current phrase row: 5 in the result and 8
// in the row give 5. A result without a rank falls back to the row, and with neither the panel
// says "200+".
std::optional<int> shownRank(const SearchPreviewModel& m) {
    if (m.result() && m.result()->myRank) return m.result()->myRank;
    if (auto row = m.current()) return row->rank;
    return std::nullopt;
}

// The user's slot and its neighbours just above and below (apps only).
struct Cells {
    // Index 0 is the neighbour above, 1 the user and 2 the neighbour below. An empty entry means
    // there is nothing to show in that place.
    std::optional<PreviewSlot> slot[3];
};
// Stops at the first slot of kind me and looks one step to either side. For the order ad, me, app
// the place above stays empty, since an ad is not an app, and the place below is filled. Without a
// result, or without a slot for the user, all three are empty.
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
    // The 10000 is just a height large enough not to limit the text. The word-wrap flag is the one
    // the pieces are drawn with, so measured and painted lines break alike.
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 10000), Qt::TextWordWrap, text).height();
}

}  // namespace

WallButton::WallButton(const SearchPreviewModel& model, QWidget* parent)
    : PressButton(parent), model_(model) {
    // Gives the button its size right away, because layOut() reads wall_->width() and
    // wall_->height().
    refresh();
}

QString WallButton::text() const {
    // Exactly one card has its own wording; other counts, zero included, go through
    // wallCountWord().
    const std::size_t cards = wallCards(model_);
    return cards == 1 ? QStringLiteral("See the one result")
                      : QStringLiteral("See all ") + wallCountWord(cards);
}

void WallButton::refresh() {
    setToolTip(wallResultsAround(wallCards(model_)) + QStringLiteral(", side by side"));
    setAccessibleName(text());
    // The count changes the text and with it the width, so the fixed size is set anew on each
    // refresh.
    setFixedSize(sizeHint());
    update();
}

QSize WallButton::sizeHint() const {
    const double text = QFontMetricsF(Fonts::system(12, QFont::DemiBold)).horizontalAdvance(this->text());
    // Padding 11, icon 11, gap 5, text, padding 11. A text of 90.3 gives 128.3, rounded up to 129
    // so that the last letter has room. The font must match the one in paintLabel().
    return {static_cast<int>(std::ceil(11 + 11 + 5 + text + 11)), 28};
}

void WallButton::paintLabel(QPainter& p) {
    const QRectF box(0, 0, width(), height());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Vedor::hairlineStrong.now(), 1));
    p.setBrush(Vedor::glassHigh.now());
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    // The icon starts at 11 and the text at 27, the same offsets that sizeHint() adds up, so a
    // change to one needs the other.
    Icons::paint(p, QStringLiteral("square.grid.3x2"), QRectF(11, box.center().y() - 5.5, 11, 11),
                 Vedor::ink.now());
    p.setFont(Fonts::system(12, QFont::DemiBold));
    p.setPen(Vedor::ink.now());
    p.drawText(QRectF(11 + 11 + 5, 0, box.width() - 27, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
               text());
}

// Where everything goes at a width: texts that do not fit beside each other
// go below each other, a text wider than the whole panel wraps or, where it
// is one line by nature, is cut with "…".
struct PreviewFactsPanel::Layout {
    // In drawing order; the colours are already resolved, so a layout is good for the moment it
    // was made and is not kept.
    std::vector<Piece> pieces;
    QRectF standsCard, factsCard;
    struct Cell {
        QRectF box;
        // Index into Cells::slot. It is stored because missing neighbours are skipped: the first
        // entry here may well be the user's cell, index 1.
        int index;
    };
    std::vector<Cell> cells;
    std::vector<QRectF> rules;
    // Top left corner for the wall button, which is moved there and not painted by the panel.
    QPoint wall;
    double height = 0;
};

PreviewFactsPanel::PreviewFactsPanel(SearchPreviewModel& model, QWidget* parent)
    : QWidget(parent), model_(model), wall_(new WallButton(model, this)) {
    // With height-for-width set, a parent layout asks heightForWidth() for the width it is about
    // to give, which a panel of wrapping text needs.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(wall_, &QAbstractButton::clicked, this,
            [this] { model_.setSwitch(&SearchPreviewModel::Switches::wall, true); });
    connect(&model_, &SearchPreviewModel::changed, this, [this] {
        // The refresh goes first: it may change the button's width, and layOut() decides from that
        // width whether the button fits beside the header.
        wall_->refresh();
        wall_->move(layOut(width()).wall);
        // Its texts may take more or fewer lines now.
        updateGeometry();
        update();
    });
}

void PreviewFactsPanel::resizeEvent(QResizeEvent*) {
    // No Qt layout manages the button, so it has to be moved by hand whenever the width changes.
    wall_->move(layOut(width()).wall);
}

QSize PreviewFactsPanel::sizeHint() const {
    return {360, heightForWidth(360)};
}

int PreviewFactsPanel::heightForWidth(int width) const {
    // Rounded up, as rounding down could cut off the bottom of the last line.
    return int(std::ceil(layOut(width).height));
}

std::vector<PreviewFactsPanel::Piece> PreviewFactsPanel::pieces() const {
    // Laid out anew for the present width, which gives the same list that paintEvent() draws.
    return layOut(width()).pieces;
}

PreviewFactsPanel::Texts PreviewFactsPanel::texts() const {
    Texts t;
    const stillbrook::Storefront* market = stillbrook::Markets::find(model_.country());
    // A country that Markets does not know is shown by its bare code.
    t.header = market ? qs(market->flag() + " " + market->name) : QStringLiteral(" ") + qs(model_.country());
    t.header += QStringLiteral(" · App Store search");
    const auto row = model_.current();
    t.title = QStringLiteral("“") + (row ? qs(row->phrase) : QString()) + QStringLiteral("”");
    const auto rank = shownRank(model_);
    t.rank = rank ? QStringLiteral("#%1").arg(*rank) : QStringLiteral("200+");
    t.rankCaption = rank ? QStringLiteral("your rank, last check") : QStringLiteral("not in the results");
    // A demand that is not known shows a dash and not 0, which would read as a measured value.
    t.demand = row && row->demand ? QString::number(*row->demand) : QStringLiteral("–");
    const auto above = stillbrook::PreviewPlacement::above(rank, model_.switches().adSlot);
    t.above = above ? QString::number(*above) : QStringLiteral("–");
    // One result above reads "1 result above you"; none, or no rank, keeps the plural.
    t.aboveCaption = above == 1 ? QStringLiteral("result above you") : QStringLiteral("results above you");
    if (model_.switches().adSlot) t.aboveCaption += QStringLiteral(", 1 an ad");

    const auto judgement = const_cast<SearchPreviewModel&>(model_).standsOut();
    t.level = qs(std::string(stillbrook::StandsOut::word(judgement.level)));
    t.sentence = qs(judgement.sentence);
    const Cells cells = cellsOf(model_);
    for (int i = 0; i < 3; ++i) {
        const auto& slot = cells.slot[i];
        // The text of an empty place stays empty, and layOut() skips that place as well.
        if (!slot) continue;
        const stillbrook::PreviewApp* app = model_.result()->app(*slot);
        // The user's cell reads like "#5 You", or "#– You" without a rank. A neighbour's reads
        // like "#4 " and the app's name.
        if (i == 1)
            t.cells[i] = QStringLiteral("#") +
                         (slot->rank ? QString::number(*slot->rank) : QStringLiteral("–")) +
                         QStringLiteral(" You");
        else
            t.cells[i] =
                QStringLiteral("#%1 ").arg(slot->rank.value_or(0)) + (app ? qs(app->name) : QString());
    }

    const auto facts = model_.facts();
    // This is the language the set is displayed in, while storeLanguage is that of the
    // storefront's primary locale. The rows below name the latter when the set has no texts in the
    // storefront's language.
    const QString language = qs(stillbrook::Locales::languageName(model_.displayLocale()));
    const QString storeLanguage =
        qs(stillbrook::Locales::languageName(market ? market->primaryLocale() : ""));
    t.facts[0][0] = QStringLiteral("Phrase in your name or subtitle");
    t.facts[0][1] =
        facts && facts->inListing ? qs(*facts->inListing) + QStringLiteral(" ✓") : QStringLiteral("No");
    t.facts[1][0] = QStringLiteral("Phrase in a caption of the new set");
    // The missing language is tested before the caption, so that the row says "No German set yet"
    // instead of a plain "No". With the language there, a caption match in shot 2 reads "Shot 2
    // ✓".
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
    // A dash means there are no facts at all, "0" that the language is missing, and otherwise it
    // is a count such as "3 of 5".
    if (!facts)
        t.facts[2][1] = QStringLiteral("–");
    else if (facts->hasLanguage)
        t.facts[2][1] = QStringLiteral("%1 of %2").arg(facts->captioned).arg(facts->shots);
    else
        t.facts[2][1] = QStringLiteral("0");
    // No locale of its own for this country means the set is shown in another language, and the
    // note says which one.
    if (!model_.locale())
        t.languageNote = QStringLiteral("New set shows ") + language +
                         QStringLiteral(" here until you add this language.");
    t.disclaimer = qs(stillbrook::platform::localWords(disclaimerText));
    return t;
}

// Works from top to bottom with a running y and paints nothing. Both helpers append a piece and
// return the extent it took, width for line() and height for wrapped(), and the caller moves on by
// that amount.
PreviewFactsPanel::Layout PreviewFactsPanel::layOut(double w) const {
    Layout l;
    const Texts t = texts();
    // A widget may be asked for its height at width 0; at least 1 keeps the widths given to the
    // helpers positive.
    w = std::max(w, 1.0);
    constexpr int left = Qt::AlignLeft | Qt::AlignVCenter;
    // One line: its box as wide as what is shown of it, at most `room`.
    auto line = [&](Piece::Kind kind, const QString& text, const QFont& font, const QColor& colour, double x,
                    double y, double room, double height, bool rightAligned = false) {
        // The piece keeps the full text beside the cut one. A text 40.2 wide in a room of 100 gets
        // a box of 41; right-aligned from x 14 that box starts at 14 + 100 - 41 = 73.
        const QFontMetricsF metrics(font);
        const QString shown = metrics.horizontalAdvance(text) <= room ? text : elided(text, font, room);
        const double width = std::min(room, std::ceil(metrics.horizontalAdvance(shown)));
        const double at = rightAligned ? x + room - width : x;
        l.pieces.push_back({kind, text, shown, QRectF(at, y, width, height), font, colour,
                            rightAligned ? int(Qt::AlignRight | Qt::AlignVCenter) : left});
        return width;
    };
    auto wrapped = [&](Piece::Kind kind, const QString& text, const QFont& font, const QColor& colour,
                       double x, double y, double room) {
        const double height = wrappedHeight(text, font, room);
        l.pieces.push_back({kind, text, text, QRectF(x, y, room, height), font, colour,
                            int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap)});
        return height;
    };
    const QColor faint = Vedor::inkFaint.now();

    // Header and phrase title; the wall's button beside the header where
    // both fit, else on a row of its own under it.
    const QFont heading = SectionLabel::textFont();
    // Put in capitals before measuring, since the capitals are what is drawn and they are usually
    // wider.
    const QString header = t.header.toUpper();
    const double wallWidth = wall_->width();
    const double headerWidth = QFontMetricsF(heading).horizontalAdvance(header);
    double y = 0;
    // In a panel 360 wide with a button of 130, a header of up to 360 - 130 - 8 = 222 shares the
    // row with the button.
    if (headerWidth <= w - wallWidth - 8) {
        line(Piece::Kind::header, header, heading, faint, 0, 0, w - wallWidth - 8, 28);
        l.wall = QPoint(int(w - wallWidth), 0);
        y = 28 + 6;
    } else {
        // Narrower than the whole header, it wraps between its words.
        const double height =
            headerWidth <= w
                ? 28
                : std::max(28.0, wrapped(Piece::Kind::header, header, heading, faint, 0, 6, w) + 12);
        // The wrapped header was already added while its height was worked out above, so just the
        // one-line case is added here; otherwise the header would be drawn twice. A wrapped text
        // 30 high gives a height of 42, with 6 above it and 6 below.
        if (headerWidth <= w) line(Piece::Kind::header, header, heading, faint, 0, 0, w, 28);
        // Held at 0 when the panel is narrower than the button, so that the button's left end with
        // its icon stays in view.
        l.wall = QPoint(int(std::max(0.0, w - wallWidth)), int(height) + 2);
        y = height + 2 + wall_->height() + 6;
    }
    const QFont titleFont = Fonts::system(25, QFont::Bold, Fonts::Design::rounded);
    // The height of one line, and the measure for the two-line limit below. With 30, a wrapped
    // height of up to 61 still counts as two lines; the extra 1 absorbs rounding.
    const double titleHeight = QFontMetricsF(titleFont).height();
    // A phrase wider than the panel wraps to a second line; one that needs
    // more is the store's text at any length, and is cut with "…" instead.
    if (QFontMetricsF(titleFont).horizontalAdvance(t.title) <= w ||
        wrappedHeight(t.title, titleFont, w) > 2 * titleHeight + 1) {
        line(Piece::Kind::title, t.title, titleFont, Vedor::ink.now(), 0, y, w, titleHeight);
        y += titleHeight + 8;
    } else {
        y += wrapped(Piece::Kind::title, t.title, titleFont, Vedor::ink.now(), 0, y, w) + 8;
    }

    // Metrics: rank, demand, results above, on one baseline where they fit,
    // else the ones that do not go to the next line.
    const QFont big = Fonts::system(60, QFont::Bold, Fonts::Design::rounded);
    const QFont mid = Fonts::system(28, QFont::Bold, Fonts::Design::rounded);
    const QFont caption = Fonts::system(11.5);
    const QFontMetricsF captionMetrics(caption);
    struct Figure {
        QString value;
        QFont font;
        QColor colour;
        QString under;
    };
    const Figure figures[] = {{t.rank, big, Vedor::ping.now(), t.rankCaption},
                              {t.demand, mid, Vedor::ink.now(), QStringLiteral("demand")},
                              {t.above, mid, Vedor::ink.now(), t.aboveCaption}};
    // The figures' lines first, each with the height of its tallest value;
    // then each line's values on one baseline and their captions under them.
    double top = y;
    struct Row {
        std::size_t first;
        double value;    // the tallest value's height
        double descent;  // that value's descent below the shared baseline
    };
    std::vector<Row> rows;
    // A figure is as wide as the wider of its value and its caption, but no wider than the panel,
    // so a very long one can still have a line to itself.
    auto widthOf = [&](const Figure& figure) {
        return std::min(w, std::ceil(std::max(QFontMetricsF(figure.font).horizontalAdvance(figure.value),
                                              captionMetrics.horizontalAdvance(figure.under))));
    };
    {
        double rowX = 0;
        for (std::size_t i = 0; i < std::size(figures); ++i) {
            const QFontMetricsF m(figures[i].font);
            // At a width of 300, figures of 120, 60 and 140 go as follows: the second starts at
            // 146 and ends at 206, the third would start at 232 and end at 372, so it opens a new
            // line. The first figure opens a line whatever its width.
            if (rows.empty() || (rowX > 0 && rowX + widthOf(figures[i]) > w)) {
                rows.push_back({i, 0, 0});
                rowX = 0;
            }
            // Height and descent are taken together from the tallest value, because the baseline
            // below is worked out from that pair.
            if (m.height() > rows.back().value) rows.back() = {rows.back().first, m.height(), m.descent()};
            rowX += widthOf(figures[i]) + 26;
        }
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::size_t end = r + 1 < rows.size() ? rows[r + 1].first : std::size(figures);
        // With a tallest value 72 high and a descent of 15, the baseline lies 57 below the top. A
        // smaller value with an ascent of 27 then starts at 30, and both stand on the same line.
        const double baseline = top + rows[r].value - rows[r].descent;
        double x = 0;
        for (std::size_t i = rows[r].first; i < end; ++i) {
            const Figure& figure = figures[i];
            const QFontMetricsF m(figure.font);
            // The value's box reaches from its ascent above the line's
            // baseline down to its descent.
            const double valueWidth = line(Piece::Kind::figure, figure.value, figure.font, figure.colour, x,
                                           baseline - m.ascent(), w - x, m.height());
            const double captionWidth = line(Piece::Kind::caption, figure.under, caption, faint, x,
                                             top + rows[r].value + 4, w - x, captionMetrics.height());
            // The same step of width plus 26 as in the first pass, so the figures end up where the
            // line breaks assumed them to be.
            x += std::max(valueWidth, captionWidth) + 26;
        }
        // 4 between value and caption, and 10 between lines but not after the last one.
        top += rows[r].value + 4 + captionMetrics.height() + (r + 1 < rows.size() ? 10 : 0);
    }
    y = top + 16;

    // Stands-out card: its heading, and "Stands out" with the level beside
    // it where both fit, else under it.
    const QFont sentenceFont = Fonts::system(12);
    // The width inside a card with 14 of padding on both sides: 332 for a panel of 360.
    const double inner = std::max(1.0, w - 28);
    const QFont levelFont = Fonts::system(14, QFont::Bold, Fonts::Design::rounded);
    const QFont standsFont = Fonts::system(11);
    const QString standsHeading = QStringLiteral("First shot vs neighbours").toUpper();
    const QString stands = QStringLiteral("Stands out");
    const double levelWidth = std::ceil(QFontMetricsF(levelFont).horizontalAdvance(t.level));
    const double standsWidth = std::ceil(QFontMetricsF(standsFont).horizontalAdvance(stands));
    const double headingWidth = std::ceil(QFontMetricsF(heading).horizontalAdvance(standsHeading));
    // With a heading of 170, "Stands out" at 60 and a level of 50, the row needs 170 + 12 + 60 + 6
    // + 50 = 298, which fits into 332.
    const bool oneRow = headingWidth + 12 + standsWidth + 6 + levelWidth <= inner;
    const auto judgement = model_.standsOut();
    const double cardTop = y;
    double cy = y + 14;
    if (headingWidth <= inner) {
        line(Piece::Kind::heading, standsHeading, heading, faint, 14, cy, inner, 20);
        // In the one-row case cy stays where it is, so the level lands beside the heading. A
        // heading that has to wrap is wider than inner, so oneRow is false there and the step down
        // is unconditional.
        if (!oneRow) cy += 20 + 4;
    } else {
        cy += wrapped(Piece::Kind::heading, standsHeading, heading, faint, 14, cy + 3, inner) + 3 + 4;
    }
    {
        // In one row the pair is set from the right: with inner 332 and a level of 50, the level
        // starts at 296 and "Stands out", 60 wide, at 230. On its own row the pair starts at the
        // left padding, with the level 6 behind the words.
        const double levelShown = std::min(levelWidth, inner);
        line(Piece::Kind::level, t.level, levelFont, levelColour(judgement.level).now(),
             oneRow ? 14 + inner - levelShown : 14 + std::min(inner, standsWidth + 6), cy,
             oneRow ? levelShown : std::max(1.0, inner - standsWidth - 6), 20);
        line(Piece::Kind::level, stands, standsFont, faint,
             oneRow ? 14 + inner - levelShown - 6 - standsWidth : 14, cy, std::min(standsWidth, inner), 20);
    }
    cy += 20 + 10;
    // Three cells as wide as the card allows, at most their own width.
    const double cellW = std::min(cellWidth, std::max(20.0, (inner - 2 * 14) / 3));
    // A panel of 360 would allow 101 per cell and gets the full 74. A panel of 200 has an inner
    // width of 172 and gets (172 - 28) / 3 = 48, and a height of about 104.
    const double cellH = cellW * (cellHeight / cellWidth);
    const double stripWidth = 3 * cellW + 2 * 14;
    const Cells cells = cellsOf(model_);
    for (int i = 0; i < 3; ++i) {
        // The position depends on the index and not on how many cells are filled, so the user's
        // cell stays in the middle when a neighbour is missing. At 360 the cells start at 55, 143
        // and 231.
        const double cx = (w - stripWidth) / 2 + i * (cellW + 14);
        if (!cells.slot[i]) continue;
        l.cells.push_back({QRectF(cx, cy, cellW, cellH), i});
        // Its name under it, no wider than the cell and half the gaps.
        const QFont font = Fonts::system(10.5, i == 1 ? QFont::DemiBold : QFont::Normal);
        const double room = cellW + 14 - 2;
        // line() aligns to the left, so the box is made as wide as the shown text and centred
        // under the cell. Cell centres are cellW + 14 apart and a name takes at most cellW + 12,
        // which leaves 2 between neighbouring names.
        const double shown = std::min(room, std::ceil(QFontMetricsF(font).horizontalAdvance(t.cells[i])));
        line(Piece::Kind::cell, t.cells[i], font, i == 1 ? Vedor::ping.now() : faint,
             cx + cellW / 2 - shown / 2, cy + cellH + 7, shown, 14);
    }
    // Cell, gap, name and space below are added even when no cell is filled, so the card does not
    // change its height because a neighbour is missing.
    cy += cellH + 7 + 14 + 10;
    cy += wrapped(Piece::Kind::sentence, t.sentence, sentenceFont, Vedor::inkSoft.now(), 14, cy, inner);
    cy += 14;
    // The card's box can be set only now, when the wrapped sentence has settled its height.
    l.standsCard = QRectF(0, cardTop, w, cy - cardTop);
    y = cy + 10;

    // Facts card: each label on the left, wrapping where its value leaves
    // too little room, and its value on the right.
    const auto facts = model_.facts();
    const double factsTop = y;
    double fy = y + 6;
    const QFont valueFont = Fonts::system(12.5, QFont::DemiBold);
    const QFont labelFont = Fonts::system(12.5);
    for (int i = 0; i < 3; ++i) {
        // The line sits at the top edge of the second and third rows and takes no height of its
        // own.
        if (i > 0) l.rules.push_back(QRectF(14, fy, inner, 1));
        // Picks the value's colour. The first row is green or faint; the second turns amber
        // whenever no caption matches, also without facts. In the third, 5 of 5 is green, 3 of 5
        // amber and 0 of 0 faint, as it is neither complete nor short.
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
        const QColor colour = ok ? Vedor::push.now() : (warns ? Vedor::amber.now() : faint);
        const double valueWidth =
            std::min(inner / 2, std::ceil(QFontMetricsF(valueFont).horizontalAdvance(t.facts[i][1])));
        // The value takes at most half the row and the label gets the rest less a gap of 8. With
        // inner 332 and a value of 60 the label has 264. A label that wraps to a height of 32
        // makes the row 44 high instead of 30.
        const double labelWidth = std::max(1.0, inner - valueWidth - 8);
        const double labelHeight = wrappedHeight(t.facts[i][0], labelFont, labelWidth);
        const double rowHeight = std::max(factRowHeight, labelHeight + 12);
        line(Piece::Kind::fact, t.facts[i][1], valueFont, colour, 14 + inner - valueWidth, fy, valueWidth,
             rowHeight, true);
        // Added directly because wrapped() ties its text to the top, while a label is centred in
        // its row beside the value.
        l.pieces.push_back({Piece::Kind::fact, t.facts[i][0], t.facts[i][0],
                            QRectF(14, fy + (rowHeight - labelHeight) / 2, labelWidth, labelHeight),
                            labelFont, Vedor::inkSoft.now(),
                            int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap)});
        fy += rowHeight;
    }
    // Belongs to the facts card, so its height has to be added before the card's box is set.
    if (!t.languageNote.isEmpty()) {
        fy += 6;
        fy += wrapped(Piece::Kind::note, t.languageNote, Fonts::system(11), faint, 14, fy, inner);
    }
    fy += 6;
    l.factsCard = QRectF(0, factsTop, w, fy - factsTop);
    y = fy + 10;

    // Disclaimer and notes.
    y += wrapped(Piece::Kind::note, t.disclaimer, Fonts::system(11), faint, 0, y, w);
    // The notes come with a result, so there are none before one is loaded. Each takes as many
    // lines as it needs, 6 below the text before it.
    if (model_.result()) {
        const QFont noteLine = Fonts::system(11.5, QFont::Medium);
        for (const auto& note : model_.result()->notes) {
            y += 6;
            y += wrapped(Piece::Kind::note, qs(note), noteLine, Vedor::amber.now(), 0, y, w);
        }
    }
    // Where the last text ends; heightForWidth() reports this value, so anything added to the
    // layout must move y along.
    l.height = y;
    return l;
}

void PreviewFactsPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Layout l = layOut(width());
    // Painted from back to front: the two cards first, then the lines, the pictures and finally
    // the texts. Glass painted later would cover what lies on it.
    paintGlass(p, l.standsCard, 12, true, std::nullopt);
    paintGlass(p, l.factsCard, 12, true, std::nullopt);
    for (const QRectF& rule : l.rules) p.fillRect(rule, Vedor::hairline.now());
    // Taken from the same model state as the layout above, so the indexes stored in l.cells point
    // at the matching slots.
    const Cells cells = cellsOf(model_);
    for (const auto& cell : l.cells) {
        const auto& slot = cells.slot[cell.index];
        if (!slot) continue;
        const stillbrook::PreviewApp* app = model_.result()->app(*slot);
        // The user's own cell goes through myShots(), the neighbours through shots(); in both
        // cases the first picture alone is drawn.
        const auto sources = cell.index == 1 ? model_.myShots(app) : model_.shots(app);
        paintShotPicture(p, cell.box.topLeft(), sources.front(), cell.box.width(), 7, true, false);
        if (cell.index == 1) {
            p.setPen(QPen(Vedor::ping.now(), 2));
            p.setBrush(Qt::NoBrush);
            // The two adjustments leave the outline 2.5 outside the picture. The pen is 2 wide, so
            // the ring covers 1.5 to 3.5 beyond the edge and leaves a narrow gap around the shot.
            p.drawRoundedRect(cell.box.adjusted(-3.5, -3.5, 3.5, 3.5).adjusted(1, 1, -1, -1), 10, 10);
        }
    }
    for (const Piece& piece : l.pieces) {
        p.setFont(piece.font);
        p.setPen(piece.colour);
        // A box as wide as its ink: drawn a little wider, so that rounding
        // never drops the text's last letter to a second line.
        const QRectF box = piece.flags & Qt::TextWordWrap ? piece.box : piece.box.adjusted(-1, 0, 1, 0);
        p.drawText(box, piece.flags, piece.shown);
    }
}

}  // namespace quillmere
