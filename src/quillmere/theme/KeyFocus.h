#pragma once
// The keyboard's way through a screen: the controls Tab stops at in reading
// order, the ring a focused control wears, and the button Return presses in
// a sheet.
#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <functional>
#include <vector>

class QAbstractButton;
class QWidget;

namespace quillmere {

// Whether Tab stops at the widget now: shown, enabled, not empty, taking
// focus by Tab, not handing it to another widget and not a mere scroll area
// (one that wears a focus ring is a list the keys walk, and a stop).
bool isTabStop(const QWidget* widget);

// The Tab stops under `root` (itself left out) in reading order: the
// children of each widget go in rows from top to bottom, each row from left
// to right (a side column before the column beside it), and what a child
// holds comes where the child stands. Widgets made in any order (a list
// rebuilt after a search, a chip added last) are still met where they show.
std::vector<QWidget*> readingStops(QWidget* root);

// Moves the focus from the focused widget to the next (or previous) of
// `stops`, going round, and scrolls every scroll area that holds it so that
// it shows. With the focus outside the list it goes to the first (or last).
// False, with nothing done, when the list is empty.
bool stepFocus(const std::vector<QWidget*>& stops, bool next);

// Hands the keyboard from `from`, about to be replaced, to `to`, which takes
// its place, once `to` is shown and laid out: when the focus is inside
// `from`, it goes to the stop of `to` of the same kind and name as the
// focused one, else to the stop at its place. Nothing happens when the
// focus is elsewhere, so a rebuilt part never takes the keys from another.
void handOverFocus(QWidget* from, QWidget* to);
// For a part built whole at once: where `to`, shown, already holds the
// stop of the same kind and name as the focused one inside `from`, the keys
// go to it now and true is returned; else nothing is done. The keys do not
// wait on what holds `from` meanwhile, which a screen reader would hear as
// a move to a nameless part. A part that may be replaced again before it
// is laid out is handed over with handOverFocus.
bool handOverFocusAtOnce(QWidget* from, QWidget* to);

// Lays out `root`, just shown, and puts the keys on its first stop in
// reading order at once; false, with nothing done, when it has none.
bool giveFirstStop(QWidget* root);

// Names what `control` does in its part (the captions' "ideas" button): the
// control built anew in its place with the same role takes the keys from
// it, as handOverFocus and keepFocusInside hand them over, even when its
// title changed with its state ("Ideas from Claude Code", "Writing…", "Ask
// Claude Code again"), and not the next control of its kind.
void setFocusRole(QWidget* control, const QString& role);
// The role setFocusRole gave the control; empty when it has none.
QString focusRole(const QWidget* control);

// Keeps the keyboard inside `area` (a screen, or the place screens are
// swapped in) when the control holding it there is hidden or deleted by
// what it did: a panel closed, a form hidden, a part replaced or rebuilt.
// Left alone, the keys would fall to nothing, or on to the window's first
// stop outside the area. They go instead to the stop of `area` of the same
// kind and name, else to the one now at its place, once the area is laid
// out. A move made on purpose meanwhile (by the user, a sheet taking the
// keys, a handover) is left as it is.
void keepFocusInside(QWidget* area);

// The ring that shows which control has the keyboard: drawn on top of the
// control and its children, inside its edge, along `shape` (in the control's
// coordinates, asked at every paint), in the accent colour with a light
// inner line that keeps it seen on an accent-coloured control. It shows
// while the control has the focus and the keyboard is in use, and follows
// both without a paint of the control's own.
class FocusRing : public QObject {
public:
    using Shape = std::function<QPainterPath()>;
    // Rings `control` (the ring is a child of it); an empty shape function
    // rings its rounded rectangle.
    static FocusRing* attach(QWidget* control, Shape shape = {});
    // Rings `box`, the visible frame of a field, while `taker` (the editor
    // inside it) has the focus; of() finds the ring from either.
    static FocusRing* around(QWidget* box, QWidget* taker, Shape shape = {});
    // The ring of the control, or null when it has none.
    static FocusRing* of(const QWidget* control);
    // Whether the ring is drawn now.
    bool shown() const;
    // Whether rings show at all: after a key press, not after a click, so
    // that a sheet opened by the mouse shows none on the control that takes
    // its keyboard, while every Tab shows where the keyboard went.
    static bool keyboardInUse();
    // Shows or hides the ring for the control's focus and the input in use now.
    void refresh();
    // Paints a focus ring along `shape` (also for views that draw their own
    // parts, such as a grid's heads).
    static void paint(QPainter& painter, const QPainterPath& shape);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusRing(QWidget* control, QWidget* taker, Shape shape);
    void follow();

    QWidget* control_;
    QPointer<QWidget> taker_;
    QWidget* layer_;
    Shape shape_;
};

// Makes Return (or Enter) pressed anywhere in `sheet` press `button`, unless
// the control with the focus takes that key itself (a text box of several
// lines). A hidden or disabled button is not pressed.
void setDefaultButton(QWidget* sheet, QAbstractButton* button);

// Makes Escape and Ctrl+W close the window `window` (a window of its own,
// such as Help), from wherever its focus is.
void closeByKeys(QWidget* window);

}  // namespace quillmere
