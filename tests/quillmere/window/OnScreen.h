#pragma once
// What a user sees and where a user clicks, for widget tests on the
// off-screen platform: the pixels the window last put on its screen (its
// backing store, not a fresh rendering of the widget), and a click sent to
// the window at a control's middle, so that it reaches whatever lies there.
#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace onscreen {

// The widget's area as its window last drew it on the screen.
inline QImage shown(QWidget& widget) {
    QWidget* top = widget.window();
    const QPoint at = widget.mapTo(top, QPoint(0, 0));
    return top->screen()->grabWindow(top->winId(), at.x(), at.y(), widget.width(), widget.height()).toImage();
}

// Whether the screen shows what the widget paints now: what a fresh paint
// puts there equals what was there before it.
inline bool upToDate(QWidget& widget) {
    QApplication::processEvents();
    const QImage before = shown(widget);
    widget.repaint();
    QApplication::processEvents();
    return shown(widget) == before;
}

// A left click at the control's middle, sent to its window; false (and no
// click) when something else covers that point.
inline bool click(QWidget& control) {
    QWidget* top = control.window();
    const QPoint at = control.mapTo(top, control.rect().center());
    QWidget* hit = top->childAt(at);
    if (hit != &control && !control.isAncestorOf(hit)) return false;
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

}  // namespace onscreen
