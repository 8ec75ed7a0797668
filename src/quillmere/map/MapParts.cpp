/*
 * Paints three small controls by hand: a row of market chips, a centred legend and a chip with one
 * figure. The picker and the legend each measure their content in three forms, longest first, and
 * use the first that fits the width. Measuring and painting are separate steps, so fonts, gaps and
 * padding have to agree between them. The picker holds its own selection and marks it with a
 * capsule driven by two springs, whose changes ask for a repaint.
 */
#include "quillmere/map/MapParts.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QToolTip>

#include "quillmere/theme/Labels.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "stillbrook/markets/Markets.h"

namespace quillmere {

namespace {

constexpr double chipHeight = 26;
constexpr double chipPadding = 11;
constexpr double rowPadding = 3;

QString upper(const std::string& code) { return QString::fromStdString(code).toUpper(); }

// The order here is the order of the legend's dots, and measuring and painting both walk this one
// list.
const std::vector<std::pair<stillbrook::Verdict, QString>>& swatches() {
    using stillbrook::Verdict;
    static const std::vector<std::pair<Verdict, QString>> list{
        {Verdict::win, "Win"},   {Verdict::push, "Push"}, {Verdict::maybe, "Maybe"},
        {Verdict::hard, "Hard"}, {Verdict::swap, "Swap"}, {Verdict::dead, "Dead"}};
    return list;
}

// Form 0 gets the long text, form 1 the short one, and any other form an empty string.
const QString& explanation(int form) {
    static const QString longer = QStringLiteral("Size: markets with demand · Ring: share in the top 10 · Trail: how it moved (hover)");
    static const QString shorter = QStringLiteral("Size: markets with demand · Ring: top 10 share");
    static const QString none;
    return form == 0 ? longer : form == 1 ? shorter : none;
}

}  // namespace

// ---- Market picker ---------------------------------------------------------------

MarketPicker::MarketPicker(std::vector<std::string> markets, std::optional<std::string> selection, bool includeAll,
                           QWidget* parent)
    : QWidget(parent), markets_(std::move(markets)), selection_(std::move(selection)), includeAll_(includeAll) {
    setMinimumHeight(int(chipHeight + 2 * rowPadding));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Two springs, one for the left edge and one for the width, let the capsule change size as it
    // travels between chips of unequal width.
    capsuleX_ = new SpringValue(0, Vedor::springSnap, this);
    capsuleWidth_ = new SpringValue(0, Vedor::springSnap, this);
    for (SpringValue* value : {capsuleX_, capsuleWidth_})
        connect(value, &SpringValue::changed, this, [this] { update(); });
}

// An empty selection matches the "All" chip, whose code is empty too. Without that chip, or with a
// code that is not in the row, there is no rectangle and no capsule.
std::optional<QRectF> MarketPicker::selectedRect() const {
    for (const auto& chip : chips())
        if (chip.code == selection_) return chip.rect;
    return std::nullopt;
}

QRectF MarketPicker::capsule() const {
    return {capsuleX_->value(), rowPadding, capsuleWidth_->value(), chipHeight};
}

// Moves the capsule to the selected chip. With nothing selected it only clears capsulePlaced_, so
// that the next placement jumps to its chip instead of sliding from a stale position.
void MarketPicker::placeCapsule(bool slide) {
    auto target = selectedRect();
    if (!target) {
        capsulePlaced_ = false;
        update();
        return;
    }
    // The first placement, or one after nothing was selected, does not slide.
    const bool animate = slide && capsulePlaced_;
    capsuleX_->setTarget(target->left(), animate);
    capsuleWidth_->setTarget(target->width(), animate);
    capsulePlaced_ = true;
    update();
}

// A new width can change the form and with it the chips' positions, so the capsule is set down at
// once rather than slid.
void MarketPicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCapsule(false);
}

// Lays the chips out from left to right in the given form. Forms 0 and 1 differ only in the text
// of the "All" chip; form 2 drops the market codes and leaves the flags.
std::vector<MarketPicker::Chip> MarketPicker::row(int form) const {
    QFont labelFont = Fonts::system(12, QFont::DemiBold);
    QFont flagFont = Fonts::system(11);
    QFontMetricsF lm(labelFont), fm(flagFont);
    std::vector<Chip> out;
    double x = rowPadding;
    auto add = [&](std::optional<std::string> code, QString label, QString flag) {
        // With a flag 14 wide and a label 16 wide the chip is 22 + 14 + 5 + 16 = 57 wide. Starting
        // at x = 3 it ends at 60, and the next one starts at 62.
        double w = 2 * chipPadding;
        if (!flag.isEmpty()) w += fm.horizontalAdvance(flag);
        if (!label.isEmpty()) w += lm.horizontalAdvance(label);
        if (!flag.isEmpty() && !label.isEmpty()) w += 5;
        // The width has to be finished before this line, since the label and the flag are moved
        // from here.
        out.push_back({std::move(code), std::move(label), std::move(flag), QRectF(x, rowPadding, w, chipHeight)});
        x += w + 2;
    };
    if (includeAll_) add(std::nullopt, form == 0 ? QStringLiteral("All markets") : QStringLiteral("All"), {});
    for (const auto& code : markets_) {
        auto storefront = stillbrook::Markets::get(code);
        add(code, form < 2 ? upper(code) : QString(), storefront ? QString::fromStdString(storefront->flag()) : QString());
    }
    return out;
}

// Adds the right padding to the last chip's edge; a row without chips is just its two paddings, 6
// wide.
double MarketPicker::rowWidth(int form) const {
    auto chips = row(form);
    return chips.empty() ? 2 * rowPadding : chips.back().rect.right() + rowPadding;
}

// Form 2 is the fallback and is not measured, so it is used even where it does not fit.
int MarketPicker::form() const {
    for (int f = 0; f < 2; ++f)
        if (rowWidth(f) <= width()) return f;
    return 2;
}

std::vector<MarketPicker::Chip> MarketPicker::chips() const { return row(form()); }

// For changes that come from outside: it slides the capsule but does not emit picked, which is
// kept for clicks.
void MarketPicker::setSelection(const std::optional<std::string>& code) {
    if (code == selection_) return;
    selection_ = code;
    placeCapsule(true);
}

// Rounding up matters: a width cut down to a whole number could fall just short of rowWidth(0),
// and form() would then choose the shorter row.
QSize MarketPicker::sizeHint() const { return {int(std::ceil(rowWidth(0))), int(chipHeight + 2 * rowPadding)}; }

QSize MarketPicker::minimumSizeHint() const { return {int(std::ceil(rowWidth(2))), int(chipHeight + 2 * rowPadding)}; }

void MarketPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    auto list = chips();
    // The background ends with the last chip, not with the widget, which may be wider than its
    // row.
    double w = list.empty() ? 0 : list.back().rect.right() + rowPadding;
    // This local path hides the member function of the same name, which is why the sliding
    // rectangle is fetched below with its class name in front.
    QPainterPath capsule;
    QRectF back(0.5, 0.5, w - 1, height() - 1);
    capsule.addRoundedRect(back, back.height() / 2, back.height() / 2);
    p.fillPath(capsule, Vedor::abyss.alpha(0.55));
    p.strokePath(capsule, QPen(Vedor::hairline.now(), 1));
    // The constructor stores a selection without placing the capsule, so painting has to cope with
    // one that has no place yet. The signals are blocked there because a spring's change would ask
    // for another repaint from inside this one.
    const auto selected = selectedRect();
    if (selected && !capsulePlaced_) {
        // First paint with a selection: the capsule starts on its chip.
        const QSignalBlocker quietX(capsuleX_), quietWidth(capsuleWidth_);
        capsuleX_->setTarget(selected->left(), false);
        capsuleWidth_->setTarget(selected->width(), false);
        capsulePlaced_ = true;
    }
    if (selected) {
        // One capsule that slides from chip to chip.
        const QRectF at = MarketPicker::capsule();
        QPainterPath pill;
        pill.addRoundedRect(at.adjusted(0.5, 0.5, -0.5, -0.5), chipHeight / 2, chipHeight / 2);
        p.fillPath(pill, Vedor::ping.alpha(0.14));
        p.strokePath(pill, QPen(Vedor::ping.alpha(0.5), 1));
    }
    for (const auto& chip : list) {
        const bool selected = chip.code == selection_;
        p.setPen(selected ? Vedor::ink.now() : Vedor::inkSoft.now());
        // Repeats the steps of row(): padding, flag, a gap of 5, label. A font or gap changed in
        // one place only would push the label out of its chip.
        double x = chip.rect.left() + chipPadding;
        if (!chip.flag.isEmpty()) {
            p.setFont(Fonts::system(11));
            double fw = QFontMetricsF(p.font()).horizontalAdvance(chip.flag);
            p.drawText(QRectF(x, chip.rect.top(), fw + 1, chip.rect.height()), Qt::AlignVCenter, chip.flag);
            x += fw + 5;
        }
        if (!chip.label.isEmpty()) {
            p.setFont(Fonts::system(12, QFont::DemiBold));
            p.drawText(QRectF(x, chip.rect.top(), chip.rect.right() - x, chip.rect.height()), Qt::AlignVCenter,
                       chip.label);
        }
    }
}

// A click on the chip that is already selected still emits picked but does not move the capsule.
void MarketPicker::mousePressEvent(QMouseEvent* event) {
    for (const auto& chip : chips())
        if (chip.rect.contains(event->position())) {
            const bool changed = selection_ != chip.code;
            // Stored before the signal goes out, so a listener that passes the same code back to
            // setSelection() finds nothing to change.
            selection_ = chip.code;
            if (changed) placeCapsule(true);
            emit picked(chip.code);
            return;
        }
}

bool MarketPicker::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (const auto& chip : chips())
            if (chip.rect.contains(help->pos())) {
                auto storefront = chip.code ? stillbrook::Markets::get(*chip.code) : std::nullopt;
                QToolTip::showText(help->globalPos(), storefront ? QString::fromStdString(storefront->name)
                                                                 : QStringLiteral("All markets"));
                return true;
            }
        // Between the chips an older tooltip is taken down, and the event still counts as handled.
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// ---- Legend ------------------------------------------------------------------------

MapLegend::MapLegend(QWidget* parent) : QWidget(parent) {
    setFixedHeight(28);
    setAccessibleName(QStringLiteral("Legend: Win, Push, Maybe, Hard, Swap, Dead"));
}

// Mirrors the steps of paintEvent(): each entry takes a dot of 7, a gap of 4, the name and a gap
// of 12. With names 20 wide, the six entries and the left margin come to 12 + 6 × 43 = 270. Forms
// 0 and 1 add a divider, the explanation and their gaps.
double MapLegend::rowWidth(int form) const {
    QFontMetricsF medium(Fonts::system(10.5, QFont::Medium));
    double w = 12;
    for (const auto& [verdict, name] : swatches()) w += 7 + 4 + medium.horizontalAdvance(name) + 12;
    if (form < 2) w += 1 + 12 + QFontMetricsF(Fonts::system(10.5)).horizontalAdvance(explanation(form)) + 12;
    return w;
}

int MapLegend::form() const {
    for (int f = 0; f < 2; ++f)
        if (rowWidth(f) <= width()) return f;
    return 2;
}

QSize MapLegend::sizeHint() const { return {int(std::ceil(rowWidth(0))), 28}; }

void MapLegend::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    int f = form();
    // When even the shortest form is too wide, the box is held to the widget's width, so its left
    // edge does not become negative.
    double w = std::min(rowWidth(f), double(width()));
    QRectF box((width() - w) / 2, 0, w, 28);
    paintGlass(p, box, 9, false, std::nullopt);
    double x = box.left() + 12;
    QFont medium = Fonts::system(10.5, QFont::Medium);
    for (const auto& [verdict, name] : swatches()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Vedor::verdict(verdict).now());
        // The dot is 7 high and starts at 10.5, which centres it in the height of 28.
        p.drawEllipse(QRectF(x, 10.5, 7, 7));
        x += 11;
        p.setFont(medium);
        p.setPen(Vedor::inkSoft.now());
        double nw = QFontMetricsF(medium).horizontalAdvance(name);
        p.drawText(QRectF(x, 0, nw + 2, 28), Qt::AlignVCenter, name);
        x += nw + 12;
    }
    if (f < 2) {
        p.fillRect(QRectF(x, 8, 1, 12), Vedor::hairline.now());
        // Steps over the divider's 1 and a gap of 12, the same 13 that rowWidth() counts.
        x += 13;
        p.setFont(Fonts::system(10.5));
        p.setPen(Vedor::inkSoft.now());
        p.drawText(QRectF(x, 0, box.right() - x, 28), Qt::AlignVCenter, explanation(f));
    }
}

// ---- Statistic chips -----------------------------------------------------------------

StatChip::StatChip(QString value, QString label, DynColor colour, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), label_(std::move(label)), colour_(colour) {
    setFixedHeight(32);
    // The text is painted rather than held in a label, so the accessible name has to carry it.
    setAccessibleName(value_ + QStringLiteral(" ") + label_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The size policy is fixed, so this width is the one a layout gives the chip. It has to use the
// fonts and gaps of paintEvent(), or the label would be cut off.
QSize StatChip::sizeHint() const {
    double w = 12 + QFontMetricsF(Fonts::system(17, QFont::Bold, Fonts::Design::rounded)).horizontalAdvance(value_) +
               6 + QFontMetricsF(Fonts::system(11.5)).horizontalAdvance(label_) + 12;
    return {int(std::ceil(w)), 32};
}

void StatChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintGlass(p, QRectF(rect()), 10, false, std::nullopt);
    QFont valueFont = Fonts::system(17, QFont::Bold, Fonts::Design::rounded);
    QFont labelFont = Fonts::system(11.5);
    QFontMetricsF vm(valueFont), lm(labelFont);
    // Value and label share one baseline, taken from the larger font: with an ascent of 16 it lies
    // at 16 + 8 − 2 = 22.
    double baseline = height() / 2.0 + vm.ascent() / 2 - 2;
    p.setFont(valueFont);
    p.setPen(colour_.now());
    p.drawText(QPointF(12, baseline), value_);
    p.setFont(labelFont);
    p.setPen(Vedor::inkSoft.now());
    p.drawText(QPointF(12 + vm.horizontalAdvance(value_) + 6, baseline), label_);
}

}  // namespace quillmere
