#pragma once
// What assistive technology reads of the drawn controls: a switch is a check
// box with its state, a row of segments (or of buttons that pick one thing)
// is a group of radio buttons, one a choice, the picked one checked and
// selected, a tab is a page tab that says whether it is the one shown, a list
// the arrows walk says its selected row, and a passing message (a toast) is
// an alert that is read as it shows.
//
// Qt's AT-SPI bridge carries a role, a name, states and children, and the
// state changes it is told of; it never carries Qt's value text of a control
// without a value interface, nor a selection interface. What a screen
// reader must hear is therefore said in those terms.
#include <QAccessibleWidget>

class QAbstractButton;
class QAction;
class QMenu;
#include <vector>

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
    // (setListCurrent), its children are its rows (listItem) alone.
    list,
    // A part that takes the keys as a whole (a panel the keys rest on while
    // its contents change): named by its owner.
    panel,
    // A drawn part that Space presses or picks (a shot tile).
    button,
    // A message that passes (a toast): an alert named by its sentence, read
    // out as it shows and again when its sentence changes.
    alert,
    // A row of a list: selected when it is the list's current row.
    listItem,
    // A checkable button that is one choice of a row of them (a page of a
    // page switch, a verdict of a filter): a radio button, checked and
    // selected while it is the one chosen. Its owner checks it; a press
    // only asks for the choice.
    choice,
    // A checkable button that turns one thing on or off (a chip of a row of
    // them): a check box, checked while on. Its owner checks it from what
    // is stored; a press only asks for the change.
    toggle,
};
// Says what the control is; called as it is made, before anything reads it.
void setAccessibleKind(QWidget* control, AccessibleKind kind);
// A drawn part that is pressed to select it (a shot tile): heard as
// selectable, and selected while it is the one selected; the change is told.
void setAccessibleSelected(QWidget* control, bool selected);
// Whether the control is a tab, a choice or a toggle, which its owner
// checks: a press only asks for it and never checks or unchecks it itself.
bool ownerChecks(const QWidget* control);
// Names a control by the label shown beside it: the editor inside a field's
// box, the one the keys reach, and never by the field's sample text.
void nameByLabel(QWidget* control, const QString& label);
// Names the controls of one of several alike groups (a card among cards, a
// row among rows) by their own name and the group's, "Save, Option A", so
// that the "Save" of each reads apart; called again when the group's name
// changes, and after controls are added.
void nameWithin(QWidget* group, const QString& groupName);
// Names each choice of a row of segments by its title and `context` ("On,
// Ad slot", "My API key, Claude"), for a row whose titles alone read as
// those of another row on the same screen; before anything reads it.
void nameChoicesWithin(Segments* row, const QString& context);
// What a screen reader reads of the row's choice `index`.
QString choiceName(const Segments* row, int index);
// Adds an entry to a menu of choices (a sort, a template): the current one
// carries the check mark and is read checked, the others unchecked.
QAction* addChoice(QMenu* menu, const QString& title, bool current);
// The list's selected row as read aloud, told to assistive technology;
// empty when no row is selected. The row named so (a listItem under the
// list) is then the selected one, and the one the keys are on while the
// list has them.
void setListCurrent(QWidget* list, const QString& row);

// Tells assistive technology that a switch turned on or off.
void announceChecked(QWidget* control);
// Tells assistive technology that the picked segment changed: each choice's
// checked and selected state, and the keys' place on the picked one.
void announceValue(QWidget* control);
// Tells assistive technology that the keys are on a row of segments: on its
// picked choice, which is what a screen reader reads.
void announceFocusedChoice(QWidget* control);
// Tells assistive technology that the keys are on the part of a drawn
// control its interface names as its focus child (a chip, a node, a cell):
// after Qt's own news of the focus change, so that the part is what a screen
// reader reads last. Called from focusInEvent and as the arrows move.
void announceFocusedPart(QWidget* control);
// Says a result that shows only as a change in place (a count written, a
// line filled in, a panel opened by a shortcut) to a screen reader, as an
// alert of `near`'s window is read; nothing is drawn.
void sayAloud(QWidget* near, const QString& sentence);
// Tells assistive technology that an alert's sentence is new: it reads it
// out as it does an alert that shows.
void announceAlert(QWidget* control);
// The arrows on a choice button: the neighbouring choice of its row (the
// choices under the same parent, in the order they show, across and then
// down) is chosen as a press would choose it, and takes the keys. True
// when the key was one of the arrows of a row with a choice that way.
bool arrowToChoice(QAbstractButton* from, int key);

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
    QAccessibleInterface* parent() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& action) override;

private:
    AccessibleKind kind_;
};

class SegmentsAccessible : public QAccessibleWidget {
public:
    explicit SegmentsAccessible(Segments* control);
    ~SegmentsAccessible() override;
    // Its own name, else the label it is laid out with, else its choices in
    // order.
    QString text(QAccessible::Text t) const override;
    // One radio button a choice.
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    mutable std::vector<QAccessible::Id> choices_;
};

}  // namespace quillmere
