#pragma once
// Help and About are windows of their own: each opens over the main window,
// inside the screen's free area with its frame, rather than where the screen
// begins or past its foot.
#include <QMargins>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

namespace quillmere {

// Shows `window` (placed centred over `owner` the first time it is shown,
// or again once it was closed), raised and active. A window larger than the
// free area of the screen it opens on, frame included, is made smaller to
// fit it, and so is its least size; once the window manager tells its real
// frame, it is fitted to that one.
void showOver(QWidget* window, const QWidget* owner);

// The screen's free area in the window's units. At a scale that is not a
// whole number its edges are rounded, sometimes outwards: a window of that
// size would then be a pixel wider than the screen, so it is left out.
QRect freeRoom(const QScreen& screen);

// Where a window of `size` (without its frame) lies centred on `centre`,
// made no larger than `room` leaves with `frame` around it and moved inside
// `room` with its frame. The size of the result is the window's own.
QRect fittedBox(QSize size, const QMargins& frame, const QRect& room, QPoint centre);

}  // namespace quillmere
