#pragma once
// The context menu by the keyboard, the same for every widget that has one:
// the Menu key and Shift+F10 open the focused widget's menu as a right
// click there would, for its current item (a list's row, the board's cursor
// cell), at that item rather than at the widget's middle.
//
// A widget with a current item tells where it stands by answering
// Qt::ImCursorRectangle (in its own coordinates), as Qt asks of a text
// field; on an event of reason QContextMenuEvent::Keyboard it acts on that
// item whatever the event's position says.
class QWidget;
class QPoint;

namespace quillmere {

namespace KeyboardMenus {

// Starts the watch for the whole application; a second call does nothing.
void install();

// The point a keyboard-opened menu of `widget` opens at, in its coordinates:
// the middle of its current item, or of the widget without one.
QPoint anchorOf(const QWidget* widget);

}  // namespace KeyboardMenus

}  // namespace quillmere
