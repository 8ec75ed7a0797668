#pragma once
// What assistive technology reads of the drawn controls: a switch is a check
// box with its state, a row of segments names its choices and says which one
// is picked, a tab is a page tab that says whether it is the one shown, and
// a list the arrows walk says its selected row.
#include <QAccessibleWidget>

namespace quillmere {

class Segments;
class VedorSwitch;

// Once per process; the controls call it as they are made.
void installControlsAccessibility();
// The kinds of drawn control whose role Qt cannot tell from their class.
enum class AccessibleKind {
    // A checkable button that shows one page of several: its checked state
    // is read as the tab being selected.
    pageTab,
    // A part that holds rows the arrows walk: its value is the selected row
    // (setListCurrent).
    list,
    // A part that takes the keys as a whole (a panel the keys rest on while
    // its contents change): named by its owner.
    panel,
    // A drawn part that Space presses or picks (a shot tile).
    button,
};
// Says what the control is; called as it is made, before anything reads it.
void setAccessibleKind(QWidget* control, AccessibleKind kind);
// Names the controls of one of several alike groups (a card among cards, a
// row among rows) by their own name and the group's, "Save, Option A", so
// that the "Save" of each reads apart; called again when the group's name
// changes, and after controls are added.
void nameWithin(QWidget* group, const QString& groupName);
// The list's selected row as read aloud, told to assistive technology;
// empty when no row is selected.
void setListCurrent(QWidget* list, const QString& row);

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

class KindAccessible : public QAccessibleWidget {
public:
    KindAccessible(QWidget* control, AccessibleKind kind);
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& action) override;

private:
    AccessibleKind kind_;
};

class SegmentsAccessible : public QAccessibleWidget {
public:
    explicit SegmentsAccessible(Segments* control);
    // Its own name, or its choices in order when its owner gave none.
    QString text(QAccessible::Text t) const override;
};

}  // namespace quillmere
