/*
 * Builds the small controls of a sheet: a round close button, an eliding label, a borderless line
 * edit, a captioned column and a row of removable market chips. The row's market list is its one
 * source of truth: rebuild makes the chips anew from it, and the Add menu reads it on opening.
 * Setting, removing and appending follow one order, list first, then rebuild, then changed, so a
 * listener finds chips and list in step.
 */
#include "quillmere/parts/SheetParts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <vector>

#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Labels.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/markets/Markets.h"

namespace quillmere {

CloseButton::CloseButton(QWidget* parent) : PressButton(parent) {
    setFixedSize(26, 26);
    setAccessibleName(QStringLiteral("Close"));
    setCursor(Qt::PointingHandCursor);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Works wherever the keyboard is in the window, not just on this button. It goes through
    // click, so Escape and the mouse reach the same clicked handlers, and a disabled button
    // ignores both.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QAbstractButton::click);
}

QPainterPath CloseButton::focusShape() const {
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    return circle;
}

void CloseButton::paintLabel(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Vedor::glassHigh.now());
    painter.drawEllipse(QRectF(rect()));
    const double side = 11;
    QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    Icons::paint(painter, QStringLiteral("xmark"), box, Vedor::inkSoft.now());
}

ElidedLabel::ElidedLabel(const QString& text, double size, QFont::Weight weight, DynColor colour,
                         QWidget* parent)
    : QLabel(parent), full_(text) {
    setTextFormat(Qt::PlainText);
    setFont(Fonts::system(size, weight));
    followLook(this, {{QPalette::WindowText, colour}});
    // The width comes from the layout alone. If the text counted, each elision would change the
    // size hint and with it the width the elision was fitted to.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    refit();
}

void ElidedLabel::setFullText(const QString& text) {
    full_ = text;
    refit();
}

QSize ElidedLabel::minimumSizeHint() const {
    return {20, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refit();
}

void ElidedLabel::refit() {
    QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, std::max(width(), 20));
    // Setting a QLabel's text can ask for a new layout, and refit runs inside resizeEvent, so it
    // is done only when the text differs.
    if (shown != text()) setText(shown);
    setToolTip(shown == full_ ? QString() : full_);
}

// The edit draws neither frame nor background, so the box behind it shows through. The focus ring
// goes around that parent, hence none is made without one.
QLineEdit* plainLineEdit(const QFont& font, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setFont(font);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    edit->setPalette(palette);
    // The ink follows a live switch of the look, not the look it was made in.
    followLook(edit, {{QPalette::Text, Vedor::ink}, {QPalette::PlaceholderText, Vedor::inkGhost}});
    // The box it sits in shows where typing goes.
    if (parent) FocusRing::around(parent, edit);
    return edit;
}

QWidget* labelled(const QString& label, QWidget* control, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new SectionLabel(label, box), 0, Qt::AlignLeft);
    // The layout moves the control into box, which then owns it whatever parent it came with.
    column->addWidget(control);
    nameByLabel(control, label);
    return box;
}

MarketList::MarketList(QStringList markets, QWidget* parent) : QWidget(parent), markets_(std::move(markets)) {
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(5);
    add_ = new QToolButton(this);
    add_->setAutoRaise(true);
    add_->setFixedWidth(28);
    add_->setPopupMode(QToolButton::InstantPopup);
    add_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    add_->setAccessibleName(QStringLiteral("Add a market"));
    FocusRing::attach(add_);
    add_->setIcon(
        QIcon(Icons::pixmap(QStringLiteral("plus"), 10, Vedor::inkSoft.now(), devicePixelRatioF())));
    auto* menu = new QMenu(add_);
    add_->setMenu(menu);
    // Built when it opens, so it always offers what is missing now.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        for (const QString& code : offered()) {
            auto storefront = stillbrook::Markets::get(code.toStdString());
            QString title = MarketChip::flag(code) + QLatin1Char(' ') +
                            qs(storefront ? storefront->name : code.toStdString());
            // The code is captured by copy, as the loop's variable is gone when the action fires.
            menu->addAction(title, this, [this, code] { append(code); });
        }
    });
    rebuild();
}

void MarketList::setMarkets(QStringList markets) {
    markets_ = std::move(markets);
    rebuild();
    Q_EMIT changed();
}

void MarketList::remove(const QString& code) {
    markets_.removeAll(code);
    rebuild();
    Q_EMIT changed();
}

// Doesn't look for duplicates: the menu that calls this offers only codes not in the list.
void MarketList::append(const QString& code) {
    markets_.append(code);
    rebuild();
    Q_EMIT changed();
}

QStringList MarketList::offered() const {
    QStringList codes;
    for (const auto& storefront : stillbrook::Markets::all()) {
        QString code = qs(storefront.code);
        if (!markets_.contains(code)) codes.append(code);
    }
    return codes;
}

namespace {

// A market chip that takes clicks: the chip itself is drawn by a child that
// lets the clicks through.
class ChipButton : public PressButton {
public:
    ChipButton(const QString& code, QWidget* parent) : PressButton(parent) {
        setAccessibleName(QStringLiteral("Remove ") + code.toUpper());
        setCursor(Qt::PointingHandCursor);
        auto* chip = new MarketChip(code, true, this);
        chip->setAttribute(Qt::WA_TransparentForMouseEvents);
        chip->resize(chip->sizeHint());
        setFixedSize(chip->sizeHint());
    }

protected:
    void paintLabel(QPainter&) override {}
};

}  // namespace

void MarketList::rebuild() {
    // The keys on a chip that goes (its market removed by its press) go at
    // once to the chip now in its place, else to Add: left on a deleted
    // chip they would stand on nothing, and the next Tab would start from
    // outside the sheet. The new chips show before the old ones go, so that
    // nothing lies on the way.
    std::vector<QWidget*> old;
    int keysAt = -1;
    while (QLayoutItem* item = row_->takeAt(0)) {
        // takeAt hands over the item, not the widget, so deleting it leaves the chip alive. Add is
        // kept for reuse and the stretch has no widget, so neither enters old.
        if (QWidget* w = item->widget(); w && w != add_) {
            if (w == QApplication::focusWidget()) keysAt = int(old.size());
            old.push_back(w);
        }
        delete item;
    }
    std::vector<QWidget*> chips;
    for (const QString& code : markets_) {
        auto* chip = new ChipButton(code, this);
        connect(chip, &QAbstractButton::clicked, this, [this, code] { remove(code); });
        row_->addWidget(chip);
        // Qt doesn't show a child at once when it joins a visible parent, and a hidden widget
        // can't take the focus given below.
        if (isVisible()) chip->show();
        chips.push_back(chip);
    }
    row_->addWidget(add_);
    row_->addStretch(1);
    if (keysAt >= 0) {
        // With US, GB and DE, pressing GB gives keysAt 1, and the keys go to DE, now at 1.
        // Pressing DE gives 2 with two chips left, so they go to Add.
        QWidget* to = keysAt < int(chips.size()) ? chips[std::size_t(keysAt)] : add_;
        if (layout()) layout()->activate();
        to->setFocus(Qt::TabFocusReason);
    }
    for (QWidget* w : old) {
        w->hide();
        // This may run inside the clicked signal of one of these chips, and deleting it here would
        // destroy the sender mid-call. Hiding is immediate; deletion waits for the event loop.
        w->deleteLater();
    }
}

}  // namespace quillmere
