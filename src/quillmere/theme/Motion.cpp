#include "quillmere/theme/Motion.h"

#include <QFontDatabase>
#include <cmath>

namespace quillmere {

SpringValue::SpringValue(double value, Spring spring, QObject* parent)
    : QObject(parent), value_(value), target_(value), spring_(spring) {
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setDuration(static_cast<int>(std::lround(spring_.settleSeconds() * 1000)));
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& progress) {
        double seconds = progress.toDouble() * spring_.settleSeconds();
        value_ = from_ + (target_ - from_) * spring_.value(seconds);
        emit changed(value_);
    });
    connect(&animation_, &QVariantAnimation::finished, this, [this] {
        value_ = target_;
        emit changed(value_);
    });
}

void SpringValue::setTarget(double target, bool animate) {
    animation_.stop();
    target_ = target;
    if (!animate) {
        value_ = target;
        emit changed(value_);
        return;
    }
    from_ = value_;
    animation_.start();
}

namespace Fonts {

QFont system(double size, QFont::Weight weight, Design design) {
    QFont font = design == Design::monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(weight);
    return font;
}

}  // namespace Fonts

}  // namespace quillmere
