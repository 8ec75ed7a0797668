#pragma once
// Help and About are windows of their own: each opens over the main window,
// inside the screen's free area, rather than where the screen begins.
class QWidget;

namespace quillmere {

// Shows `window` (placed centred over `owner` the first time it is shown,
// or again once it was closed), raised and active.
void showOver(QWidget* window, const QWidget* owner);

}  // namespace quillmere
