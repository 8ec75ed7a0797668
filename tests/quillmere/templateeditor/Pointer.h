#pragma once
// A left-button pointer event delivered straight to a widget, at a point of
// its own.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace wrenlowtest {

inline void pointer(QWidget& widget, QEvent::Type type, QPointF at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// A press and release in the middle of the widget.
inline void click(QWidget& widget) {
    const QPointF middle = QRectF(widget.rect()).center();
    pointer(widget, QEvent::MouseButtonPress, middle);
    pointer(widget, QEvent::MouseButtonRelease, middle);
}

}  // namespace wrenlowtest
