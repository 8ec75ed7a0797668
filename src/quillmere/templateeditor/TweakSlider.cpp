/*
 * Turns pointer, key and assistive input into stepped values and paints them as a track with a
 * springing knob. A drag runs through dragTo, which keeps its value in live_ and leaves value_ to
 * the owner, so a release simply falls back to value_. Keys and assistive technology meet in
 * moveTo, which writes value_ itself and does nothing while held_ is set. Both paths end in
 * placeKnob, which aims the two springs, and their changed signals repaint the widget. held_,
 * live_ and value_ must be up to date before placeKnob, since it reads the knob's size and place
 * from them.
 */
#include "quillmere/templateeditor/TweakSlider.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Vedor.h"

namespace quillmere {

namespace {

// A slider to assistive technology: its range and value as numbers, its
// value as the readout says it, and a value set from there taken as a move.
class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderAccessible(TweakSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}
    TweakSlider* slider() const { return static_cast<TweakSlider*>(widget()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return slider()->spoken();
        return QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The value interface is a second base class, so its pointer differs from the object's
        // own; the cast adjusts it before the type is lost in void*. Without this branch Qt would
        // not find the value methods below.
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return slider()->shown(); }
    void setCurrentValue(const QVariant& value) override { slider()->moveTo(value.toDouble()); }
    QVariant maximumValue() const override { return slider()->upper(); }
    QVariant minimumValue() const override { return slider()->lower(); }
    QVariant minimumStepSize() const override { return slider()->step(); }
};

// Null for any other object lets Qt go on to its other factories.
QAccessibleInterface* sliderFactory(const QString&, QObject* object) {
    if (auto* slider = dynamic_cast<TweakSlider*>(object)) return new SliderAccessible(slider);
    return nullptr;
}

// Rounds to a multiple of the step counted from zero, then clamps again because that multiple can
// lie outside the range: with 1 to 10 and a step of 4, the value 1 rounds to 0 and comes back as
// 1.
double snapped(double v, double lower, double upper, double step) {
    v = std::clamp(v, lower, upper);
    return std::clamp(step * std::round(v / step), lower, upper) + 0.0;
}

}  // namespace

TweakSlider::TweakSlider(double value, double lower, double upper, double step, OnChange onChange,
                         QWidget* parent)
    : QWidget(parent),
      value_(value),
      lower_(lower),
      upper_(upper),
      step_(step),
      onChange_(std::move(onChange)),
      knob_(knobRest, Vedor::springSnap, this),
      knobAt_(0, Vedor::springSnap, this) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    // Tab stops here, and a click leaves the keys here for the arrows.
    setFocusPolicy(Qt::StrongFocus);
    // The static initialiser runs once, so the factory is installed with the first slider and not
    // again for later ones.
    static const bool factory = [] {
        QAccessible::installFactory(sliderFactory);
        return true;
    }();
    (void)factory;
    FocusRing::attach(this, [this] {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), height / 2.0, height / 2.0);
        return shape;
    });
    // Set without animation, so the knob starts at its value instead of travelling there from 0.
    knobAt_.setTarget(fraction(), false);
    connect(&knob_, &SpringValue::changed, this, [this] { update(); });
    connect(&knobAt_, &SpringValue::changed, this, [this] { update(); });
}

void TweakSlider::setValue(double value) {
    const bool changed = value != value_;
    value_ = value;
    // During a drag the knob stays with the pointer; the new value is only stored and shows on
    // release.
    if (!held_) placeKnob(false);
    update();
    // Only a real change is announced, so an owner handing back the value moveTo has just set
    // raises no second event.
    if (changed && !held_ && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, value_);
        QAccessible::updateAccessibility(&event);
    }
}

double TweakSlider::keyed(int key, double from) const {
    // A tenth of the range in whole steps, but at least one: 0 to 100 by 1 gives 10, while 0 to 20
    // by 5 rounds 0.4 down to 0 and falls back to 5.
    const double page = std::max(step_, step_ * std::round((upper_ - lower_) / 10 / step_));
    switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            return snapped(from - step_, lower_, upper_, step_);
        case Qt::Key_Right:
        case Qt::Key_Up:
            return snapped(from + step_, lower_, upper_, step_);
        case Qt::Key_PageDown:
            return snapped(from - page, lower_, upper_, step_);
        case Qt::Key_PageUp:
            return snapped(from + page, lower_, upper_, step_);
        case Qt::Key_Home:
            return lower_;
        case Qt::Key_End:
            return upper_;
        default:
            return from;
    }
}

void TweakSlider::moveTo(double value) {
    if (held_) return;
    const double v = snapped(value, lower_, upper_, step_);
    // Compared after snapping, so a key pressed at the end of the range reports nothing.
    if (v == value_) return;
    // Shown at once; the owner's value comes back through setValue.
    setValue(v);
    placeKnob(true);
    if (onChange_) onChange_(v);
}

void TweakSlider::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool moves = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up ||
                       key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
                       key == Qt::Key_Home || key == Qt::Key_End;
    // Arrows on the numeric keypad carry KeypadModifier, so that one is let through; with another
    // modifier the key is left to the base class.
    if (!moves || (event->modifiers() & ~Qt::KeypadModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    moveTo(keyed(key, value_));
}

void TweakSlider::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void TweakSlider::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

double TweakSlider::fraction() const {
    return (shown() - lower_) / (upper_ - lower_);
}

double TweakSlider::stepped(double x, double width, double lower, double upper, double step) {
    // A track of no width gives 0/0 at x = 0, which clamp would pass on as NaN; other positions
    // give an infinity that the clamp handles.
    double t = x / width;
    if (std::isnan(t)) t = 0;
    t = std::clamp(t, 0.0, 1.0);
    // At x = 40 on a track 160 wide, 0 to 10 by 1, t is 0.25 and raw is 2.5, which rounds to 3.
    const double raw = lower + (upper - lower) * t;
    // Adding zero turns the -0 that rounding a small negative gives into 0,
    // which a signed readout would otherwise show as "−0".
    return step * std::round(raw / step) + 0.0;
}

void TweakSlider::placeKnob(bool animate) {
    knob_.setTarget(knobSize(), animate);
    knobAt_.setTarget(fraction(), animate);
}

void TweakSlider::dragTo(double x) {
    const bool pressed = !held_;
    held_ = true;
    const double v = stepped(x, width(), lower_, upper_, step_);
    // live_ is empty on the press, so the first value is reported even when it equals the owner's;
    // later moves within the same step are not.
    const bool moved = !live_ || *live_ != v;
    if (moved) live_ = v;
    // The knob springs to the pointer on the press and follows it after.
    placeKnob(pressed);
    update();
    if (moved && onChange_) onChange_(v);
}

void TweakSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragTo(event->position().x());
}

void TweakSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!held_) return;
    dragTo(event->position().x());
}

void TweakSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !held_) return;
    // Both resets come before placeKnob, so it aims at the resting size and the owner's value.
    held_ = false;
    live_.reset();
    placeKnob(true);
    update();
}

void TweakSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double mid = height / 2.0;
    auto capsule = [&](double length) {
        QPainterPath path;
        path.addRoundedRect(QRectF(0, mid - 2, length, 4), 2, 2);
        return path;
    };
    p.fillPath(capsule(w), Vedor::hairlineStrong.now());
    // The fill follows the value at once while the knob springs after it. At least 4 wide, it
    // keeps its round ends near the lower end of the range.
    p.fillPath(capsule(std::max(w * fraction(), 4.0)), Vedor::ping.now());
    const double k = knob_.value();
    const QRectF knob(w * knobAt_.value() - k / 2, mid - k / 2, k, k);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(knob);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Vedor::ping.alpha(0.6), 1));
    // Drawn half a pixel inside, so the outline of width 1 stays within the knob's disc.
    p.drawEllipse(knob.adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace quillmere
