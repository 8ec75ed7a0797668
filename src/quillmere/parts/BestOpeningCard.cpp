/*
 * Shows the opening picked from a map of keywords, or a status and an explanation while there is
 * no pick. Each new set of fields tears down the column and builds it again, so the widgets hold
 * no state worth keeping between readings. What lasts is the fields, whose callbacks the buttons
 * look up when clicked, and one spring that drives the fade of a newly picked block. The static
 * text functions turn fields into wording without touching the widget.
 */
#include "quillmere/parts/BestOpeningCard.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "quillmere/parts/CardText.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Labels.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/markets/Markets.h"

namespace quillmere {

using stillbrook::BestOpening::Cell;
using stillbrook::BestOpening::Pick;

namespace {

QFont headerFont() {
    QFont font = Fonts::system(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

QFont figureFont(double size) {
    QFont font = Fonts::system(size, QFont::Bold, Fonts::Design::rounded);
    return font;
}

// The card's close button: a small cross.
class CloseButton : public PressButton {
public:
    explicit CloseButton(QWidget* parent) : PressButton(parent) {
        setFixedSize(18, 18);
        setToolTip(QStringLiteral("Hide this card"));
        setAccessibleName(QStringLiteral("Hide your best opening"));
    }

protected:
    void paintLabel(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(Vedor::inkFaint.now(), 1.6, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        // A 7 pixel box with 5.5 on each side fills the 18 pixel button, so the cross sits in its
        // centre.
        const QRectF box(5.5, 5.5, 7, 7);
        p.drawLine(box.topLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomLeft());
    }
};

}  // namespace

BestOpeningCard::BestOpeningCard(Fields fields, QWidget* parent)
    : QWidget(parent), fields_(std::move(fields)) {
    setFixedWidth(296);
    setAttribute(Qt::WA_TranslucentBackground);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(14, 14, 14, 14);
    column_->setSpacing(9);
    // The spring rests at 1, fully shown, and is shared by every block built later. Its handler
    // does nothing unless a fade is under way.
    entering_ = new SpringValue(1, Vedor::springSnap, this);
    connect(entering_, &SpringValue::changed, this, [this](double value) {
        if (!fadeIn_) return;
        // Opacity must stay within 0 to 1, whatever value the spring passes through on its way.
        fadeIn_->setOpacity(std::clamp(value, 0.0, 1.0));
        // Once in, the block draws plainly again.
        if (value == entering_->target()) {
            // The effect was created with the block as its parent, which is how the block is found
            // here. Removing the effect from the block deletes it, so the pointer is cleared
            // straight after.
            static_cast<QWidget*>(fadeIn_->parent())->setGraphicsEffect(nullptr);
            fadeIn_ = nullptr;
        }
    });
    build(false);
}

void BestOpeningCard::setFields(Fields fields) {
    // Picks are compared by keyword alone: new figures for the same keyword redraw without a fade,
    // while a pick that appears, goes away or moves to another keyword counts as changed. The
    // comparison has to come before the move below replaces the old fields.
    auto idOf = [](const Fields& f) { return f.pick ? std::optional(f.pick->cell.keywordId) : std::nullopt; };
    const bool pickChanged = idOf(fields) != idOf(fields_);
    fields_ = std::move(fields);
    build(pickChanged);
}

void BestOpeningCard::build(bool pickChanged) {
    // Drawn anew for each reading of the map (and by its own "Show on the
    // Map"): the keys on its buttons go to the same button of the new card.
    handOverFocus(this, this);
    // Deleting a layout item leaves its widget alone, so the widget is retired separately.
    while (QLayoutItem* item = column_->takeAt(0)) {
        retireWidget(item->widget());
        delete item;
    }
    // The old effect belongs to a block just retired. With the pointer cleared, a spring still
    // running from an earlier fade changes nothing, and a rebuild for the same pick shows its new
    // block at full opacity at once.
    fadeIn_ = nullptr;
    setAccessibleName(accessibleLabel(fields_.pick));

    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new CardText(title(fields_.pick, fields_.running), headerFont(), Vedor::ping, 1, header));
    row->addWidget(new CardText(marketTag(fields_.market), headerFont(), Vedor::ping, 1, header));
    row->addStretch(1);
    row->addSpacing(4);
    auto* close = new CloseButton(header);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (fields_.onClose) fields_.onClose();
    });
    row->addWidget(close);
    column_->addWidget(header);

    if (fields_.pick) {
        QWidget* block = makePick(*fields_.pick);
        column_->addWidget(block);
        if (pickChanged && fields_.animated) {
            // A new pick replaces the block and comes in with a fade.
            entering_->setTarget(0, false);
            // The effect is created only after the spring has jumped to 0. Were it set earlier, a
            // report of that jump would find the value equal to the target, and the handler would
            // take the fade as finished and remove the effect before it began.
            fadeIn_ = new QGraphicsOpacityEffect(block);
            fadeIn_->setOpacity(0);
            block->setGraphicsEffect(fadeIn_);
            entering_->setTarget(1, true);
        }
    } else {
        column_->addWidget(
            new CardText(status(fields_.running, fields_.checked), figureFont(16), Vedor::inkSoft, 1, this));
        column_->addWidget(
            new CardText(explanation(fields_.market, fields_.checked, fields_.total, fields_.running),
                         Fonts::system(11.5), Vedor::inkFaint, 0, this));
    }
    column_->addStretch(1);
    // Shown now, not on the layout's next turn, so no frame lacks them.
    for (int i = 0; i < column_->count(); ++i)
        if (QWidget* widget = column_->itemAt(i)->widget()) widget->show();
    update();
}

QWidget* BestOpeningCard::makePick(const Pick& pick) {
    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("pick"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    column->addWidget(new CardText(qs(pick.cell.phrase), figureFont(18), Vedor::ink, 2, block));

    auto* metrics = new QHBoxLayout;
    metrics->setSpacing(18);
    const std::pair<QString, QString> blocks[] = {{demandText(pick.cell), QStringLiteral("Demand")},
                                                  {difficultyText(pick.cell), QStringLiteral("Difficulty")},
                                                  {rankText(pick.cell), QStringLiteral("Your rank")}};
    for (const auto& [value, label] : blocks) {
        auto* one = new QVBoxLayout;
        one->setSpacing(1);
        one->addWidget(new CardText(value, figureFont(19), Vedor::ink, 1, block));
        one->addWidget(new CardText(label, Fonts::system(10), Vedor::inkFaint, 1, block));
        metrics->addLayout(one);
    }
    metrics->addStretch(1);
    column->addLayout(metrics);

    auto* line = new CardText(qs(pick.line), Fonts::system(11.5), Vedor::inkSoft, 0, block);
    line->setLineSpacing(2);
    column->addWidget(line);

    auto* pills = new QHBoxLayout;
    pills->setSpacing(8);
    auto* show =
        new Pill(QStringLiteral("Show on the Map"), std::nullopt, PillKind::primary, std::nullopt, block);
    auto* why = new Pill(QStringLiteral("Why this one"), std::nullopt, PillKind::quiet, std::nullopt, block);
    // The buttons keep their own copy of the cell, because the pick passed in lives in the card's
    // fields and is replaced by the next reading. The callbacks are read from the fields at the
    // click, so the current ones run, and an unset one is skipped.
    const Cell cell = pick.cell;
    connect(show, &QAbstractButton::clicked, this, [this, cell] {
        if (fields_.onShow) fields_.onShow(cell);
    });
    connect(why, &QAbstractButton::clicked, this, [this, cell] {
        if (fields_.onWhy) fields_.onWhy(cell);
    });
    pills->addWidget(show);
    pills->addWidget(why);
    pills->addStretch(1);
    column->addLayout(pills);
    return block;
}

QSize BestOpeningCard::sizeHint() const {
    // Wrapped texts make the height depend on the width, so it is asked for the card's fixed 296
    // pixels. The layout takes its 14 pixel margins off both sides, which leaves 268 for the
    // content.
    return {width(), column_->totalHeightForWidth(width())};
}

void BestOpeningCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(shape, Vedor::glassRaised.now());
    // The accent border runs along the inside of the shape.
    QPainterPath inside;
    inside.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
    // A 1 pixel pen on a path inset by 0.5 covers exactly the outermost pixel, and the radius of
    // 11.5 keeps its corners concentric with the fill's 12.
    p.strokePath(inside, QPen(Vedor::ping.alpha(0.55), 1));
}

QString BestOpeningCard::title(const std::optional<Pick>& pick, bool running) {
    // Only a pick out of reach earns the "closest" wording. With no pick at all the title still
    // speaks of the best opening, and the status below tells that there is none yet.
    if (pick && !pick->inReach)
        return running ? QStringLiteral("CLOSEST SO FAR") : QStringLiteral("CLOSEST OPENING");
    return running ? QStringLiteral("BEST OPENING SO FAR") : QStringLiteral("YOUR BEST OPENING");
}

QString BestOpeningCard::marketTag(const std::string& market) {
    QString flag;
    // A market missing from the table keeps its upper-case code and gets no flag.
    if (auto front = stillbrook::Markets::get(market)) flag = qs(front->flag());
    return QStringLiteral("\u00B7 ") + flag + QStringLiteral(" ") + qs(market).toUpper();
}

QString BestOpeningCard::status(bool running, int checked) {
    if (running) return QStringLiteral("Looking for it");
    // Measured cells without a pick: none of them is open, which is not the
    // same as nothing measured.
    return checked > 0 ? QStringLiteral("No opening yet") : QStringLiteral("Nothing measured yet");
}

// The cases are told apart in order. Stopped with 12 of 40 checked, it says that none of the
// measured ones qualifies; stopped with 0, it asks for a check. Running with a total of 0 means
// the phrases are not counted yet, so no figures are given; running with 12 of 40 reports that
// progress.
QString BestOpeningCard::explanation(const std::string& market, int checked, int total, bool running) {
    auto front = stillbrook::Markets::get(market);
    const QString name = front ? qs(front->name) : qs(market).toUpper();
    if (!running && checked > 0)
        return QString::number(checked) + QStringLiteral(" of ") + QString::number(total) +
               QStringLiteral(" measured in ") + name +
               QStringLiteral(
                   ". None has demand you do not already hold, so there is nothing to go after yet.");
    if (!running) return QStringLiteral("Check your keywords to find the phrase to go after first.");
    if (total == 0)
        return QStringLiteral(
            "Your listing is being read and your phrases found. The first results land right after.");
    return QStringLiteral("The first results land in a few seconds. ") + QString::number(checked) +
           QStringLiteral(" of ") + QString::number(total) + QStringLiteral(" checked in ") + name +
           QStringLiteral(".");
}

QString BestOpeningCard::demandText(const Cell& cell) {
    // The test is for presence, not value: a measured demand of 0 shows as "0", and only a missing
    // one as a question mark. Difficulty and rank show a dash when missing.
    return cell.demand ? QString::number(*cell.demand) : QStringLiteral("?");
}

QString BestOpeningCard::difficultyText(const Cell& cell) {
    return cell.difficulty ? QString::number(*cell.difficulty) : QStringLiteral("\u2014");
}

QString BestOpeningCard::rankText(const Cell& cell) {
    return cell.rank ? QStringLiteral("#") + QString::number(*cell.rank) : QStringLiteral("\u2014");
}

QString BestOpeningCard::accessibleLabel(const std::optional<Pick>& pick) {
    if (!pick) return QStringLiteral("Your best opening: not found yet");
    return QStringLiteral("Your best opening: ") + qs(pick->cell.phrase) + QStringLiteral(". ") +
           qs(pick->line);
}

QStringList BestOpeningCard::shownTexts() const {
    QStringList texts;
    // The search goes through the whole tree below the card, so texts nested in the header and in
    // the pick's block are included.
    for (CardText* text : findChildren<CardText*>()) texts << text->text();
    return texts;
}

double BestOpeningCard::pickOpacity() const {
    // Without an effect the block draws plainly, so 1 is the answer after a fade has ended as well
    // as when none was started.
    return fadeIn_ ? fadeIn_->opacity() : 1.0;
}

}  // namespace quillmere
