#pragma once
// What assistive technology reads of the drawn controls: a switch is a check
// box with its state, a row of segments names its choices and says which one
// is picked.
#include <QAccessibleWidget>

namespace quillmere {

class Segments;
class VedorSwitch;

// Once per process; the controls call it as they are made.
void installControlsAccessibility();
// Tells assistive technology that a switch turned on or off.
void announceChecked(QWidget* control);
// Tells assistive technology that the picked segment changed.
void announceValue(QWidget* control);

class SwitchAccessible : public QAccessibleWidget {
public:
    explicit SwitchAccessible(VedorSwitch* control);
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& action) override;
};

class SegmentsAccessible : public QAccessibleWidget {
public:
    explicit SegmentsAccessible(Segments* control);
    // Its own name, or its choices in order when its owner gave none.
    QString text(QAccessible::Text t) const override;
};

}  // namespace quillmere
