/*
 * Draws three widgets from measured text: a row of market chips to choose from, a legend of
 * verdict colours and a chip with one figure. The market row and the legend each have three forms
 * and take the first, widest one that fits, so painting, hit testing and accessibility work from
 * the same measurements. In the picker, mouse, keyboard and assistive technology all end in pick,
 * which stores the choice, slides the capsule, announces the change and then emits the signal.
 * Chips are computed anew on each request, and their order is the same in every form, so an index
 * stays good when the form changes.
 */
#include "quillmere/parts/MapParts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSignalBlocker>
#include <QToolTip>

#include "quillmere/parts/LeafAccessible.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/Labels.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/markets/Markets.h"

namespace quillmere {

namespace {

// With the padding above and below, the picker is 26 + 2 * 3 = 32 high.
constexpr double chipHeight = 26;
constexpr double chipPadding = 11;
constexpr double rowPadding = 3;

QString upper(const std::string& code) {
    return qs(code).toUpper();
}

// Both the legend's measuring and its painting walk this list, so a new entry changes the two
// together. The legend's accessible name spells the same names out separately.
const std::vector<std::pair<stillbrook::Verdict, QString>>& swatches() {
    using stillbrook::Verdict;
    static const std::vector<std::pair<Verdict, QString>> list{
        {Verdict::win, "Win"},   {Verdict::push, "Push"}, {Verdict::maybe, "Maybe"},
        {Verdict::hard, "Hard"}, {Verdict::swap, "Swap"}, {Verdict::dead, "Dead"}};
    return list;
}

// Form 2 has no explanation; the legend then leaves out the divider as well.
const QString& explanation(int form) {
    static const QString longer =
        QStringLiteral("Size: markets with demand · Ring: share in the top 10 · Trail: how it moved (hover)");
    static const QString shorter = QStringLiteral("Size: markets with demand · Ring: top 10 share");
    static const QString none;
    return form == 0 ? longer : form == 1 ? shorter : none;
}

// One chip for assistive technology: a radio button named after its
// market, checked and selected while it is the choice; pressing it picks it.
class ChipAccessible : public LeafAccessible, public QAccessibleActionInterface {
public:
    ChipAccessible(MarketPicker* picker, int index)
        : LeafAccessible(picker), picker_(picker), index_(index) {}
    // The element stores an index, not a chip, and looks the chip up on each question. It stops
    // being valid when the picker is destroyed or has fewer chips.
    bool isValid() const override { return picker_ && index_ < int(picker_->chips().size()); }
    QAccessible::Role role() const override { return QAccessible::RadioButton; }
    QString text(QAccessible::Text t) const override {
        // Name and description are both the market's full name, even where the chip shows only a
        // code or a flag.
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Description)) return {};
        return MarketPicker::chipName(picker_->chips()[std::size_t(index_)].code);
    }
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect at = picker_->chips()[std::size_t(index_)].rect.toAlignedRect();
        // Chip rectangles are in the picker's coordinates, while assistive technology expects
        // screen coordinates.
        return QRect(picker_->mapToGlobal(at.topLeft()), at.size());
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) return s;
        const bool chosen = picker_->chips()[std::size_t(index_)].code == picker_->selection();
        s.focusable = true;
        // Focus follows the keyboard's place and the checked state follows the selection; the two
        // differ after the selection is set from outside.
        s.focused = picker_->hasFocus() && picker_->keyboardChip() == index_;
        s.checkable = true;
        s.checked = chosen;
        s.selectable = true;
        s.selected = chosen;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // Goes the same way as a click, so the signal and the announcements follow as usual.
        if (name == pressAction() && isValid()) picker_->pick(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    int index() const { return index_; }

private:
    QPointer<MarketPicker> picker_;
    int index_;
};

// The picker: a group named "Market" whose children are its chips.
class PickerAccessible : public QAccessibleWidget {
public:
    explicit PickerAccessible(MarketPicker* picker) : QAccessibleWidget(picker, QAccessible::Grouping) {}
    ~PickerAccessible() override {
        // The chips were registered with Qt's accessibility cache, which holds them by id, so they
        // are removed from it here.
        for (QAccessible::Id handle : chips_) QAccessible::deleteAccessibleInterface(handle);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return QStringLiteral("Market");
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return int(picker()->chips().size()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        // Elements are created on demand and in order, so the id at position i belongs to chip i.
        // Asking for child 3 first creates 0 to 3. Later requests get the same elements again.
        while (int(chips_.size()) <= index) {
            chips_.push_back(
                QAccessible::registerAccessibleInterface(new ChipAccessible(picker(), int(chips_.size()))));
        }
        return QAccessible::accessibleInterface(chips_[std::size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        auto* chip = dynamic_cast<const ChipAccessible*>(child);
        // An element of another kind, or one whose chip is gone, is no child.
        return chip && chip->index() < childCount() ? chip->index() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The point arrives in screen coordinates. One in the gap between two chips finds nothing.
        const QPointF at = picker()->mapFromGlobal(QPoint(x, y));
        const auto list = picker()->chips();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].rect.contains(at)) return child(int(i));
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        return picker()->hasFocus() ? child(picker()->keyboardChip()) : nullptr;
    }

private:
    // The cast holds because pickerFactory creates this interface only for a MarketPicker.
    MarketPicker* picker() const { return static_cast<MarketPicker*>(widget()); }
    mutable std::vector<QAccessible::Id> chips_;
};

QAccessibleInterface* pickerFactory(const QString& className, QObject* object) {
    // Null for other classes lets Qt go on to its other factories.
    if (className == QLatin1String("quillmere::MarketPicker") && object && object->isWidgetType())
        return new PickerAccessible(static_cast<MarketPicker*>(object));
    return nullptr;
}

// Tells assistive technology that the chip at `index` changed.
void announce(MarketPicker* picker, int index, QAccessible::Event kind) {
    // Without assistive technology listening, the events are not built at all.
    if (!QAccessible::isActive()) return;
    if (kind == QAccessible::StateChanged) {
        // A state change says which states changed: a chip's choice is its
        // checked and selected state.
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(picker, changed);
        event.setChild(index);
        QAccessible::updateAccessibility(&event);
        // Sent as well as the state change, so that a listener for selection events hears of the
        // choice too.
        QAccessibleEvent selected(picker, QAccessible::Selection);
        selected.setChild(index);
        QAccessible::updateAccessibility(&selected);
        return;
    }
    QAccessibleEvent event(picker, kind);
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
}

}  // namespace

// ---- Market picker ---------------------------------------------------------------

MarketPicker::MarketPicker(std::vector<std::string> markets, std::optional<std::string> selection,
                           bool includeAll, QWidget* parent)
    : QWidget(parent),
      markets_(std::move(markets)),
      selection_(std::move(selection)),
      includeAll_(includeAll) {
    setMinimumHeight(int(chipHeight + 2 * rowPadding));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // One stop in the Tab order; the arrows move between the chips.
    setFocusPolicy(Qt::StrongFocus);
    // The static initialiser runs once, so the factory is installed with the first picker and not
    // again for later ones.
    static const bool accessible = [] {
        QAccessible::installFactory(pickerFactory);
        return true;
    }();
    (void)accessible;
    // Both springs start at 0 and get real values from placeCapsule or the first paint. Each step
    // of their movement repaints the row.
    capsuleX_ = new SpringValue(0, Vedor::springMorph, this);
    capsuleWidth_ = new SpringValue(0, Vedor::springMorph, this);
    for (SpringValue* value : {capsuleX_, capsuleWidth_})
        connect(value, &SpringValue::changed, this, [this] { update(); });
}

// The chip for all markets has no code, so an empty selection matches it. Without that chip an
// empty selection matches nothing, and no capsule is drawn.
std::optional<QRectF> MarketPicker::selectedRect() const {
    for (const auto& chip : chips())
        if (chip.code == selection_) return chip.rect;
    return std::nullopt;
}

QRectF MarketPicker::capsule() const {
    return {capsuleX_->value(), rowPadding, capsuleWidth_->value(), chipHeight};
}

void MarketPicker::placeCapsule(bool slide) {
    auto target = selectedRect();
    if (!target) {
        // Forgetting the place makes the next selection start on its chip instead of sliding in
        // from the old one.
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

void MarketPicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width can change the form and with it the chips' positions, so the capsule jumps to
    // its chip at once.
    placeCapsule(false);
}

// Lays the chips out from left to right. A flag 14 wide and a label 16 wide give 22 + 14 + 5 + 16
// = 57, so the first chip starts at 3 and the second at 62. The gap of 5 counts only when both
// parts are there.
std::vector<MarketPicker::Chip> MarketPicker::row(int form) const {
    QFont labelFont = Fonts::system(12, QFont::DemiBold);
    QFont flagFont = Fonts::system(11);
    QFontMetricsF lm(labelFont), fm(flagFont);
    std::vector<Chip> out;
    double x = rowPadding;
    auto add = [&](std::optional<std::string> code, QString label, QString flag) {
        double w = 2 * chipPadding;
        if (!flag.isEmpty()) w += fm.horizontalAdvance(flag);
        if (!label.isEmpty()) w += lm.horizontalAdvance(label);
        if (!flag.isEmpty() && !label.isEmpty()) w += 5;
        out.push_back(
            {std::move(code), std::move(label), std::move(flag), QRectF(x, rowPadding, w, chipHeight)});
        x += w + 2;
    };
    // The forms differ only in text: 0 has the long label for all markets, 1 the short one, and 2
    // also drops the market codes and leaves the flags.
    if (includeAll_) add(std::nullopt, form == 0 ? QStringLiteral("All markets") : QStringLiteral("All"), {});
    for (const auto& code : markets_) {
        auto storefront = stillbrook::Markets::get(code);
        add(code, form < 2 ? upper(code) : QString(), storefront ? qs(storefront->flag()) : QString());
    }
    return out;
}

double MarketPicker::rowWidth(int form) const {
    auto chips = row(form);
    return chips.empty() ? 2 * rowPadding : chips.back().rect.right() + rowPadding;
}

// Tries the forms from wide to narrow. Form 2 is the fallback and is taken even when it does not
// fit.
int MarketPicker::form() const {
    for (int f = 0; f < 2; ++f)
        if (rowWidth(f) <= width()) return f;
    return 2;
}

std::vector<MarketPicker::Chip> MarketPicker::chips() const {
    return row(form());
}

// For changes from outside: the capsule slides, but no signal is sent, nothing is announced and
// the keyboard's place stays.
void MarketPicker::setSelection(const std::optional<std::string>& code) {
    if (code == selection_) return;
    selection_ = code;
    placeCapsule(true);
}

// Asks for room for the longest form, while the minimum is that of the shortest, so a layout may
// squeeze the row through its forms.
QSize MarketPicker::sizeHint() const {
    return {int(std::ceil(rowWidth(0))), int(chipHeight + 2 * rowPadding)};
}

QSize MarketPicker::minimumSizeHint() const {
    return {int(std::ceil(rowWidth(2))), int(chipHeight + 2 * rowPadding)};
}

void MarketPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    auto list = chips();
    // The background ends with the last chip, not with the widget, which may be wider.
    double w = list.empty() ? 0 : list.back().rect.right() + rowPadding;
    // This local path hides the method of the same name, which is why the call further down names
    // the class.
    QPainterPath capsule;
    QRectF back(0.5, 0.5, w - 1, height() - 1);
    capsule.addRoundedRect(back, back.height() / 2, back.height() / 2);
    p.fillPath(capsule, Vedor::abyss.alpha(0.55));
    p.strokePath(capsule, QPen(Vedor::hairline.now(), 1));
    const auto selected = selectedRect();
    if (selected && !capsulePlaced_) {
        // First paint with a selection: the capsule starts on its chip.
        const QSignalBlocker quietX(capsuleX_), quietWidth(capsuleWidth_);
        // The springs' signals are blocked because their handler calls update(), which would ask
        // for another paint from within this one.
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
    if (hasFocus() && cursor_ >= 0 && cursor_ < int(list.size())) {
        // The keyboard's place: a ring around its chip.
        QPainterPath ring;
        const QRectF at = list[std::size_t(cursor_)].rect.adjusted(1, 1, -1, -1);
        ring.addRoundedRect(at, at.height() / 2, at.height() / 2);
        p.strokePath(ring, QPen(Vedor::ping.now(), 2));
    }
    // The chips come last, so their text lies on top of the capsule and the ring.
    for (const auto& chip : list) {
        const bool selected = chip.code == selection_;
        p.setPen(selected ? Vedor::ink.now() : Vedor::inkSoft.now());
        double x = chip.rect.left() + chipPadding;
        if (!chip.flag.isEmpty()) {
            p.setFont(Fonts::system(11));
            double fw = QFontMetricsF(p.font()).horizontalAdvance(chip.flag);
            p.drawText(QRectF(x, chip.rect.top(), fw + 1, chip.rect.height()), Qt::AlignVCenter, chip.flag);
            // The same gap of 5 that row() measured; a different value here would push the label
            // out of its chip's padding.
            x += fw + 5;
        }
        if (!chip.label.isEmpty()) {
            p.setFont(Fonts::system(12, QFont::DemiBold));
            p.drawText(QRectF(x, chip.rect.top(), chip.rect.right() - x, chip.rect.height()),
                       Qt::AlignVCenter, chip.label);
        }
    }
}

// Used for tooltips as well as for screen readers, so both give the same name.
QString MarketPicker::chipName(const std::optional<std::string>& code) {
    auto storefront = code ? stillbrook::Markets::get(*code) : std::nullopt;
    return storefront ? qs(storefront->name) : QStringLiteral("All markets");
}

// Gives -1 when no chip matches, which pick uses to skip the announcement for the old chip.
int MarketPicker::selectedIndex() const {
    const auto list = chips();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].code == selection_) return int(i);
    return -1;
}

void MarketPicker::pick(int index) {
    const auto list = chips();
    // Callers may pass an index that fits no chip; nothing happens then.
    if (index < 0 || index >= int(list.size())) return;
    const auto& code = list[std::size_t(index)].code;
    const bool changed = selection_ != code;
    // Looked up before selection_ is overwritten, or the chip that loses the choice could no
    // longer be found.
    const int before = selectedIndex();
    selection_ = code;
    cursor_ = index;
    // Picking the current chip again moves and announces nothing, but the signal below is still
    // sent.
    if (changed) {
        placeCapsule(true);
        if (before >= 0) announce(this, before, QAccessible::StateChanged);
        announce(this, index, QAccessible::StateChanged);
    }
    update();
    // Sent last, when selection, keyboard place and capsule already agree. The code belongs to the
    // local list, so it stays valid if a listener changes the selection.
    Q_EMIT picked(code);
}

void MarketPicker::moveCursor(int index) {
    const int count = int(chips().size());
    if (count == 0) return;
    // The row does not wrap: Left on chip 0 asks for -1, gets 0 and returns below without picking.
    // Home and End on the chip already reached do the same.
    index = std::clamp(index, 0, count - 1);
    if (index == cursor_) return;
    // The arrows choose, as in every row of choices: the chip they reach is
    // picked, heard checked, and then heard as where the keys are.
    pick(index);
    if (hasFocus()) announce(this, cursor_, QAccessible::Focus);
}

void MarketPicker::mousePressEvent(QMouseEvent* event) {
    const auto list = chips();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].rect.contains(event->position())) {
            pick(int(i));
            return;
        }
}

void MarketPicker::keyPressEvent(QKeyEvent* event) {
    const int count = int(chips().size());
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            moveCursor(cursor_ - 1);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            moveCursor(cursor_ + 1);
            break;
        case Qt::Key_Home:
            moveCursor(0);
            break;
        case Qt::Key_End:
            moveCursor(count - 1);
            break;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Picks the chip under the keyboard's place even when it is already the choice, so the
            // signal is sent again.
            pick(cursor_);
            break;
        default:
            // Other keys go to QWidget and return before accept(), so that a parent can still
            // handle them.
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void MarketPicker::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The keyboard starts on the choice, or on the first chip.
    if (event->reason() != Qt::MouseFocusReason) cursor_ = std::max(selectedIndex(), 0);
    // With no chips the bounds are 0 and 0; the inner max keeps the upper one from falling to -1,
    // below the lower bound.
    cursor_ = std::clamp(cursor_, 0, std::max(int(chips().size()) - 1, 0));
    update();
    // Told after Qt's own news of the focus change, or the picker's name
    // would be the last a screen reader hears, not the chip's.
    announceFocusedPart(this);
}

void MarketPicker::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // The ring is drawn only with focus, so it has to be painted away.
    update();
}

bool MarketPicker::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (const auto& chip : chips())
            if (chip.rect.contains(help->pos())) {
                QToolTip::showText(help->globalPos(), chipName(chip.code));
                return true;
            }
        // Between chips an old tooltip is taken down, and the event still counts as handled.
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

// Must add up the same steps paintEvent takes. Six names of 25 each give 12 + 6 * (7 + 4 + 25 +
// 12) = 300, and an explanation of 200 adds 1 + 12 + 200 + 12 for a total of 525.
double MapLegend::rowWidth(int form) const {
    QFontMetricsF medium(Fonts::system(10.5, QFont::Medium));
    double w = 12;
    for (const auto& [verdict, name] : swatches()) w += 7 + 4 + medium.horizontalAdvance(name) + 12;
    if (form < 2) w += 1 + 12 + QFontMetricsF(Fonts::system(10.5)).horizontalAdvance(explanation(form)) + 12;
    return w;
}

// As in the picker, the first form that fits wins, and the bare swatches are the fallback.
int MapLegend::form() const {
    for (int f = 0; f < 2; ++f)
        if (rowWidth(f) <= width()) return f;
    return 2;
}

QSize MapLegend::sizeHint() const {
    return {int(std::ceil(rowWidth(0))), 28};
}

void MapLegend::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    int f = form();
    // Even the shortest form can be wider than the widget; the box is then cut to the width.
    // Otherwise it is centred.
    double w = std::min(rowWidth(f), double(width()));
    QRectF box((width() - w) / 2, 0, w, 28);
    paintGlass(p, box, 9, false, std::nullopt);
    double x = box.left() + 12;
    QFont medium = Fonts::system(10.5, QFont::Medium);
    for (const auto& [verdict, name] : swatches()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Vedor::verdict(verdict).now());
        // A dot of 7 at 10.5 has its middle at 14, half the height of 28.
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
        // The divider of 1 and the gap of 12 that rowWidth counted.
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
    // Both texts are painted, not child labels, so the name has to carry them for a screen reader.
    setAccessibleName(value_ + QStringLiteral(" ") + label_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Measures with the fonts paintEvent uses; changing a font or a gap in one place needs the same
// change in the other.
QSize StatChip::sizeHint() const {
    double w =
        12 + QFontMetricsF(Fonts::system(17, QFont::Bold, Fonts::Design::rounded)).horizontalAdvance(value_) +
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
    // Value and label share one baseline although their sizes differ. It comes from the larger
    // font: at a height of 32 and an ascent of 16 it lies at 16 + 8 - 2 = 22.
    double baseline = height() / 2.0 + vm.ascent() / 2 - 2;
    p.setFont(valueFont);
    p.setPen(colour_.now());
    p.drawText(QPointF(12, baseline), value_);
    p.setFont(labelFont);
    p.setPen(Vedor::inkSoft.now());
    p.drawText(QPointF(12 + vm.horizontalAdvance(value_) + 6, baseline), label_);
}

}  // namespace quillmere
