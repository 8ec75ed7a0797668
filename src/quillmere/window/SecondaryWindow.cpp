#include "quillmere/window/SecondaryWindow.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace quillmere {

void showOver(QWidget* window, const QWidget* owner) {
    if (!window->isVisible() && owner) {
        // Its own size first: a window that was never sized takes the size
        // its content asks for only when shown.
        window->ensurePolished();
        if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
        QRect box(QPoint(0, 0), window->size());
        box.moveCenter(owner->frameGeometry().center());
        // The screen's free area holds it where it can: a window larger than
        // that area keeps its top left corner inside.
        if (const QScreen* screen = owner->screen()) {
            const QRect room = screen->availableGeometry();
            box.moveLeft(std::max(room.left(), std::min(box.left(), room.right() + 1 - box.width())));
            box.moveTop(std::max(room.top(), std::min(box.top(), room.bottom() + 1 - box.height())));
        }
        window->move(box.topLeft());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace quillmere
