/*
 * Shows what the last check changed: a header with counters, a summary and two buttons, and below
 * it a list of rows that can be folded away. Whether the list is open is kept by the board model,
 * not here: the expand button flips that flag, and the model's signal brings refreshList(), which
 * builds the rows anew from digest_ or removes them. A click on a row selects its cell in the
 * shown-app model, and the close button asks the board to dismiss the changes. The summary, with
 * its age text from when(), is written once in the constructor. ChangeGlyph supplies the drawn
 * symbols for both counters and rows.
 */
#include "quillmere/parts/WhatChangedStrip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "quillmere/model/BoardModel.h"
#include "quillmere/model/ShownAppModel.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/alerts/Alerts.h"
#include "stillbrook/markets/Markets.h"

namespace quillmere {

namespace {

constexpr int rowHeight = 32;
constexpr int listCap = 236;

// Shares its name with the button SheetParts.h declares in quillmere. The unnamed namespace keeps
// the two types apart, but including that header here would make the plain name ambiguous in the
// constructor of WhatChangedStrip.
class CloseButton : public PressButton {
public:
    explicit CloseButton(QWidget* parent) : PressButton(parent) {
        setFixedSize(26, 26);
        setToolTip(QStringLiteral("Close until the next check"));
        setAccessibleName(QStringLiteral("Close the list"));
    }

protected:
    void paintLabel(QPainter& p) override {
        Icons::paint(p, QStringLiteral("xmark"), QRectF(rect()).adjusted(8, 8, -8, -8),
                     Vedor::inkFaint.now());
    }
};

// One counter of the header: the glyph at 80 % and the number, on a capsule
// of the counter's colour.
class Counter : public QWidget {
public:
    Counter(int count, stillbrook::RankChange::Kind kind, DynColor colour, QWidget* parent)
        : QWidget(parent), count_(count), kind_(kind), colour_(colour) {
        setFixedHeight(24);
        // Left margin, glyph, gap, number, right margin. The first three add up to the 24 at which
        // paintEvent() starts the number, so the two places must change together.
        setFixedWidth(7 + 14 + 3 +
                      int(std::ceil(QFontMetricsF(font()).horizontalAdvance(QString::number(count_)))) + 7);
        setAccessibleName(QString::number(count));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
        p.fillPath(capsule, colour_.alpha(0.12));
        p.strokePath(capsule, QPen(colour_.alpha(0.35), 1));
        const QRectF glyph(7, 5, 14, 14);
        ChangeGlyph::paint(p, glyph.adjusted(1.4, 1.4, -1.4, -1.4), kind_);
        p.setFont(font());
        p.setPen(colour_.now());
        p.drawText(QRectF(24, 0, width() - 24, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::number(count_));
    }

private:
    // Hides QWidget::font(). The constructor measures with it and paintEvent() draws with it, so
    // the capsule fits its number.
    QFont font() const { return Fonts::system(12, QFont::Bold, Fonts::Design::rounded); }
    int count_;
    stillbrook::RankChange::Kind kind_;
    DynColor colour_;
};

// One change: phrase, what happened, market and ranks; opens its cell.
class ChangeRow : public PressButton {
public:
    ChangeRow(const stillbrook::RankChange& change, QWidget* parent) : PressButton(parent), change_(change) {
        setFixedHeight(rowHeight);
        setToolTip(QStringLiteral("Open this cell"));
        // A storefront missing from the table gives no entry; its code then stands in for the
        // name.
        const auto front = stillbrook::Markets::get(change.storefront);
        setAccessibleName(QStringList{qs(change.phrase), front ? qs(front->name) : qs(change.storefront),
                                      qs(change.what()), qs(change.rankLine())}
                              .join(QStringLiteral(", ")));
        // Makes Qt repaint the row when the pointer enters or leaves, which the underMouse()
        // highlight depends on.
        setAttribute(Qt::WA_Hover);
    }

protected:
    // Fixed columns are taken from both ends and the two texts share the middle. In a row 600
    // wide, the glyph starts at 14 and the texts at 42, the ranks fill 436 to 586 and the market
    // 376 to 428, which leaves a room of 326.
    void paintLabel(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            QPainterPath back;
            back.addRoundedRect(QRectF(rect()).adjusted(6, 0, -6, 0), 7, 7);
            p.fillPath(back, Vedor::glassHigh.alpha(0.7));
        }
        QRectF box = QRectF(rect()).adjusted(14, 0, -14, 0);
        ChangeGlyph::paint(p, QRectF(box.left(), (height() - 18) / 2.0, 18, 18), change_.kind);
        box.setLeft(box.left() + 28);
        const QRectF ranks(box.right() - 150, 0, 150, height());
        const QRectF market(ranks.left() - 8 - 52, 0, 52, height());
        QString rankText = qs(change_.rankLine());
        if (change_.kind == stillbrook::RankChange::Kind::overtaken)
            rankText = QStringLiteral("you ") + rankText;
        p.setFont(Fonts::system(11.5, QFont::DemiBold, Fonts::Design::rounded));
        p.setPen(Vedor::ink.now());
        p.drawText(ranks, Qt::AlignRight | Qt::AlignVCenter, rankText);
        const auto front = stillbrook::Markets::get(change_.storefront);
        p.setFont(Fonts::system(11, QFont::DemiBold));
        p.setPen(Vedor::inkSoft.now());
        p.drawText(
            market, Qt::AlignLeft | Qt::AlignVCenter,
            (front ? qs(front->flag()) : QString()) + QStringLiteral(" ") + qs(change_.storefront).toUpper());
        // The phrase and what happened share what is left, the phrase first.
        const double room = market.left() - 8 - box.left();
        QFont phraseFont = Fonts::system(12.5, QFont::DemiBold);
        QFont whatFont = Fonts::system(11.5);
        const QString what = qs(change_.what());
        // What happened gets at most 45 % of the room, 146.7 of 326, so the phrase keeps at least
        // 169.3 after the gap of 10. A shorter text leaves the phrase more.
        const double whatWidth = std::min(QFontMetricsF(whatFont).horizontalAdvance(what), room * 0.45);
        const QString phrase =
            QFontMetricsF(phraseFont).elidedText(qs(change_.phrase), Qt::ElideRight, room - whatWidth - 10);
        p.setFont(phraseFont);
        p.setPen(Vedor::ink.now());
        p.drawText(QRectF(box.left(), 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter, phrase);
        // Follows the phrase as drawn, after eliding, so this text is not aligned from row to row.
        const double x = box.left() + QFontMetricsF(phraseFont).horizontalAdvance(phrase) + 10;
        p.setFont(whatFont);
        p.setPen(change_.isGood() ? Vedor::push.now() : Vedor::coral.now());
        // The extra point keeps a text that just fits from being elided through rounding.
        p.drawText(QRectF(x, 0, whatWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(whatFont).elidedText(what, Qt::ElideRight, whatWidth + 1));
    }

private:
    stillbrook::RankChange change_;
};

}  // namespace

WhatChangedStrip::WhatChangedStrip(ShownAppModel& shown, BoardModel& board, stillbrook::ChangeDigest digest,
                                   QWidget* parent)
    : QWidget(parent), shown_(shown), board_(board), digest_(std::move(digest)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    header->setFixedHeight(50);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 0, 8, 0);
    row->setSpacing(12);
    auto* tally = new QHBoxLayout;
    tally->setSpacing(4);
    using Kind = stillbrook::RankChange::Kind;
    // A direction without changes gets no counter at all, not a zero.
    if (good() > 0) tally->addWidget(new Counter(good(), Kind::movedUp, Vedor::push, header));
    if (bad() > 0) tally->addWidget(new Counter(bad(), Kind::movedDown, Vedor::coral, header));
    row->addLayout(tally);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(themedLabel(QStringLiteral("What changed in the last check"), 12.5, QFont::DemiBold,
                                 Vedor::ink, header));
    // The summary names outside phrases: plain text, one line.
    summary_ = themedLabel(QString(), 11, QFont::Normal, Vedor::inkSoft, header);
    // Under QLabel's default format, a phrase that looks like markup would be shown as rich text.
    summary_->setTextFormat(Qt::PlainText);
    summary_->setText(qs(stillbrook::Alerts::summary(digest_.changes)) +
                      when(digest_.checkedAt, stillbrook::Clock::now()));
    // Overrides the label's own minimum, which is the width of its text; otherwise a long summary
    // would keep the strip from getting narrower.
    summary_->setMinimumWidth(1);
    texts->addWidget(summary_);
    row->addLayout(texts, 1);
    // The title stays empty here because refreshList() sets it at the end of the constructor.
    expand_ = new Pill(QString(), std::nullopt, PillKind::ghost, std::nullopt, header);
    connect(expand_, &QAbstractButton::clicked, this,
            [this] { board_.setChangesOpen(!board_.changesOpen()); });
    row->addWidget(expand_);
    close_ = new CloseButton(header);
    connect(close_, &QAbstractButton::clicked, this, [this] { board_.dismissChanges(); });
    row->addWidget(close_);
    column->addWidget(header);
    // Only reserves one point of height between header and list; paintEvent() of the strip fills
    // it with colour.
    line_ = new QWidget(this);
    line_->setFixedHeight(1);
    column->addWidget(line_);
    list_ = clearScrollArea(this);
    column->addWidget(list_);
    connect(&board_, &BoardModel::changesOpenChanged, this, &WhatChangedStrip::refreshList);
    // The signal reports later changes only, so the first state has to be fetched by hand, once
    // the widgets that refreshList() touches exist.
    refreshList();
}

int WhatChangedStrip::good() const {
    return int(std::count_if(digest_.changes.begin(), digest_.changes.end(),
                             [](const auto& c) { return c.isGood(); }));
}

ChangeGlyph::ChangeGlyph(stillbrook::RankChange::Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    setFixedSize(18, 18);
}

void ChangeGlyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), kind_);
}

// Draws into a box given by the caller, so counters and rows can use it without a child widget.
// Positions scale with the box, while pen widths are fixed in points.
void ChangeGlyph::paint(QPainter& p, const QRectF& box, stillbrook::RankChange::Kind kind) {
    using Kind = stillbrook::RankChange::Kind;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double w = box.width(), h = box.height();
    // Maps fractions of the box to points, with y growing downwards: in an 18-point box at the
    // origin, (0.5, 0.30) is (9, 5.4).
    auto at = [&](double x, double y) { return QPointF(box.left() + x * w, box.top() + y * h); };
    auto stroke = [&](const QColor& colour, double width) {
        QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    };
    switch (kind) {
        case Kind::movedUp:
        case Kind::enteredTop10: {
            stroke(Vedor::push.now(), 2);
            const QPointF chevron[] = {at(0.2, 0.66), at(0.5, 0.30), at(0.8, 0.66)};
            p.drawPolyline(chevron, 3);
            // Entering the top 10 adds a fainter bar below the upward chevron; leaving it puts one
            // above the downward chevron.
            if (kind == Kind::enteredTop10) {
                stroke(Vedor::push.alpha(0.55), 1.2);
                p.drawLine(at(0.18, 0.86), at(0.82, 0.86));
            }
            break;
        }
        case Kind::movedDown:
        case Kind::leftTop10: {
            stroke(Vedor::coral.now(), 2);
            const QPointF chevron[] = {at(0.2, 0.34), at(0.5, 0.70), at(0.8, 0.34)};
            p.drawPolyline(chevron, 3);
            if (kind == Kind::leftTop10) {
                stroke(Vedor::coral.alpha(0.55), 1.2);
                p.drawLine(at(0.18, 0.14), at(0.82, 0.14));
            }
            break;
        }
        case Kind::overtaken: {
            p.setPen(Qt::NoPen);
            p.setBrush(Vedor::inkFaint.now());
            // Both sides are taken from the width, so the dots stay round in a box that is not
            // square.
            p.drawEllipse(QRectF(at(0.12, 0.52), QSizeF(0.34 * w, 0.34 * w)));
            p.setBrush(Vedor::coral.now());
            p.drawEllipse(QRectF(at(0.54, 0.14), QSizeF(0.34 * w, 0.34 * w)));
            stroke(Vedor::coral.alpha(0.7), 1.4);
            QPainterPath arc(at(0.30, 0.42));
            arc.quadTo(at(0.36, 0.26), at(0.56, 0.30));
            p.drawPath(arc);
            break;
        }
    }
    // Callers go on drawing with the same painter, so the pen, brush and render hint set here must
    // not stay behind.
    p.restore();
}

QString WhatChangedStrip::summary() const {
    return summary_->text();
}

// The 8 is the page's top and bottom margin of 4 each, as set in refreshList(). Seven changes need
// 232 and fit; eight would need 264, so the list stops at 236 and scrolls.
int WhatChangedStrip::listHeight() const {
    return std::min(8 + rowHeight * int(digest_.changes.size()), listCap);
}

void WhatChangedStrip::refreshList() {
    const bool open = board_.changesOpen();
    expand_->setTitle(open ? QStringLiteral("Hide")
                           : QStringLiteral("Show all ") + QString::number(digest_.changes.size()));
    line_->setVisible(open);
    list_->setVisible(open);
    // Emptied first, as the rows it refers to are deleted with their page on the next line.
    rows_.clear();
    // takeWidget() passes ownership to the caller, so the old page must be deleted here. On the
    // first call there is none, and deleting null does nothing.
    delete list_->takeWidget();
    if (!open) return;
    auto* page = new QWidget(list_);
    auto* rows = new QVBoxLayout(page);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    for (const auto& change : digest_.changes) {
        auto* row = new ChangeRow(change, page);
        const CellRef cell{change.keywordId, change.storefront};
        // The cell is captured by value, because the click comes long after the loop variable is
        // gone.
        connect(row, &QAbstractButton::clicked, this, [this, cell] { shown_.setSelectedCell(cell); });
        rows->addWidget(row);
        rows_.push_back(row);
    }
    // The scroll area owns the page from here on, until the next takeWidget().
    list_->setWidget(page);
    list_->setFixedHeight(listHeight());
}

// The text brings its own separator, so it can be appended to the summary as it is; a time that
// cannot be parsed adds nothing. A moment ahead of now reads "in …" instead of "… ago".
QString WhatChangedStrip::when(const std::string& checkedAt, stillbrook::Moment now) {
    const auto at = stillbrook::Clock::parseISO(checkedAt);
    if (!at) return {};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *at).count();
    // The absolute value lets a check time slightly ahead of this clock count as just now too.
    if (std::llabs(seconds) < 60) return QStringLiteral(" · just now");
    const long long span = std::llabs(seconds);
    struct Unit {
        long long seconds;
        const char* name;
    };
    // Must run from the largest unit to the smallest, since the first that fits is taken. Counts
    // are rounded down: 90 minutes give "1 hour", 10 days "1 week" and 364 days "12 months". Spans
    // under 60 seconds have returned before, so the minute fits at the latest.
    static constexpr Unit units[] = {{86400 * 365, "year"}, {86400 * 30, "month"}, {86400 * 7, "week"},
                                     {86400, "day"},        {3600, "hour"},        {60, "minute"}};
    for (const auto& unit : units) {
        if (span < unit.seconds) continue;
        const long long count = span / unit.seconds;
        const QString amount = QString::number(count) + QStringLiteral(" ") + QString::fromLatin1(unit.name) +
                               (count == 1 ? QString() : QStringLiteral("s"));
        return QStringLiteral(" · ") +
               (seconds > 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount);
    }
    return {};
}

void WhatChangedStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintGlass(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, false, std::nullopt);
    // line_ is a direct child, so its geometry is already in the strip's coordinates; it is hidden
    // while the list is closed, and then no line is drawn.
    if (line_->isVisible()) p.fillRect(line_->geometry(), Vedor::hairline.now());
}

}  // namespace quillmere
