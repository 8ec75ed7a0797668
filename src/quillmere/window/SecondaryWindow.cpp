#include "quillmere/window/SecondaryWindow.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace quillmere {

namespace {

// The frame a window manager puts around a window before it has told one:
// a title bar and thin edges.
constexpr QMargins assumedFrame{4, 32, 4, 4};

QMargins frameOf(const QWidget* widget) {
    if (widget && widget->windowHandle()) {
        const QMargins told = widget->windowHandle()->frameMargins();
        if (!told.isNull()) return told;
    }
    return {};
}

void fitInto(QWidget* window, const QMargins& frame, const QRect& room, QPoint centre) {
    const QSize inner = room.size().shrunkBy(frame).expandedTo(QSize(1, 1));
    window->setMinimumSize(window->minimumSize().boundedTo(inner));
    const QRect box = fittedBox(window->size(), frame, room, centre);
    if (box.size() != window->size()) window->resize(box.size());
    window->move(box.topLeft());
}

}  // namespace

QRect freeRoom(const QScreen& screen) {
    QRect room = screen.availableGeometry();
    const qreal ratio = screen.devicePixelRatio();
    if (ratio != std::floor(ratio)) room.adjust(0, 0, -1, -1);
    return room;
}

QRect fittedBox(QSize size, const QMargins& frame, const QRect& room, QPoint centre) {
    const QSize inner = room.size().shrunkBy(frame).expandedTo(QSize(1, 1));
    const QSize own = size.boundedTo(inner);
    // Placed by its frame: the frame's box is centred, then kept inside.
    QRect framed(QPoint(0, 0), own.grownBy(frame));
    framed.moveCenter(centre);
    framed.moveLeft(std::max(room.left(), std::min(framed.left(), room.right() + 1 - framed.width())));
    framed.moveTop(std::max(room.top(), std::min(framed.top(), room.bottom() + 1 - framed.height())));
    // A window's position is that of its frame.
    return QRect(framed.topLeft(), own);
}

void showOver(QWidget* window, const QWidget* owner) {
    if (!window->isVisible() && owner) {
        // Its own size first: a window that was never sized takes the size
        // its content asks for only when shown.
        window->ensurePolished();
        if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
        const QScreen* screen = owner->screen();
        // Its frame is most likely the one its owner wears.
        QMargins frame = frameOf(window);
        if (frame.isNull()) frame = frameOf(owner);
        if (frame.isNull()) frame = assumedFrame;
        const QPoint centre = owner->frameGeometry().center();
        if (screen) {
            const QRect room = freeRoom(*screen);
            fitInto(window, frame, room, centre);
            // The manager tells the real frame after the window is shown:
            // where it is larger than the one assumed, the window fits anew.
            QPointer<QWidget> shown(window);
            for (int ms : {100, 500, 1500}) {
                QTimer::singleShot(ms, window, [shown, room, frame] {
                    if (!shown || !shown->isVisible()) return;
                    const QMargins told = frameOf(shown);
                    if (told.isNull() || told == frame) return;
                    if (room.contains(shown->geometry().marginsAdded(told))) return;
                    fitInto(shown, told, room, shown->frameGeometry().center());
                });
            }
        } else {
            window->move(centre - QPoint(window->width() / 2, window->height() / 2));
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace quillmere
