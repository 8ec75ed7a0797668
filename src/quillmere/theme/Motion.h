#pragma once
// Springs on Qt's animation clock, and the fonts the screens name.
#include <QFont>
#include <QVariantAnimation>
#include <functional>

#include "quillmere/theme/Vedor.h"

namespace quillmere {

// Moves a value from where it is to a target along a spring; retargeting
// mid-way starts from the current value (a blend of 0 takes the new target
// at once).
class SpringValue : public QObject {
    Q_OBJECT
public:
    SpringValue(double value, Spring spring, QObject* parent = nullptr);
    double value() const { return value_; }
    double target() const { return target_; }
    // With `animate` false the value jumps (reduced motion, first layout).
    void setTarget(double target, bool animate = true);

signals:
    void changed(double value);

private:
    double value_;
    double target_;
    double from_ = 0;
    Spring spring_;
    QVariantAnimation animation_;
};

namespace Fonts {

enum class Design { standard, rounded, monospaced };

// The system face at a size in points (one point is one pixel at scale 1).
QFont system(double size, QFont::Weight weight = QFont::Normal, Design design = Design::standard);

}  // namespace Fonts

}  // namespace quillmere
