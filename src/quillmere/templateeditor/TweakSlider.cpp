#include "quillmere/templateeditor/TweakSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "quillmere/theme/Vedor.h"

namespace quillmere {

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
    knobAt_.setTarget(fraction(), false);
    connect(&knob_, &SpringValue::changed, this, [this] { update(); });
    connect(&knobAt_, &SpringValue::changed, this, [this] { update(); });
}

void TweakSlider::setValue(double value) {
    value_ = value;
    if (!held_) placeKnob(false);
    update();
}

double TweakSlider::fraction() const {
    return (shown() - lower_) / (upper_ - lower_);
}

double TweakSlider::stepped(double x, double width, double lower, double upper, double step) {
    double t = x / width;
    if (std::isnan(t)) t = 0;
    t = std::clamp(t, 0.0, 1.0);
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
    p.fillPath(capsule(std::max(w * fraction(), 4.0)), Vedor::ping.now());
    const double k = knob_.value();
    const QRectF knob(w * knobAt_.value() - k / 2, mid - k / 2, k, k);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(knob);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Vedor::ping.alpha(0.6), 1));
    p.drawEllipse(knob.adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace quillmere
