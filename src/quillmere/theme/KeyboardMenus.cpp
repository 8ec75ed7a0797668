#include "quillmere/theme/KeyboardMenus.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>

namespace quillmere {

namespace {

// Watches every key press of the application. Shift+F10 becomes the
// keyboard's context-menu event for the focused widget. So does the Menu
// key where the platform does not make that event itself; where it does
// (X11 sends it just before the key press), the key press is then eaten, so
// that a widget answering the key as well does not open a second menu.
class MenuKeys : public QObject {
public:
    static MenuKeys& get() {
        static MenuKeys* watch = [] {
            auto* made = new MenuKeys;
            qApp->installEventFilter(made);
            return made;
        }();
        return *watch;
    }

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::ContextMenu) {
            auto* menu = static_cast<QContextMenuEvent*>(event);
            if (!sending_ && menu->reason() == QContextMenuEvent::Keyboard && target->isWidgetType())
                platformMade_ = true;
            return false;
        }
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool menuKey = key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier;
        const bool shiftF10 = key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier;
        if (!menuKey && !shiftF10) {
            if (type == QEvent::KeyPress) platformMade_ = false;
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(target);
        // A key event goes up the parents of the focused widget; only its
        // first delivery opens anything.
        if (!widget || widget != QApplication::focusWidget()) return false;
        if (QApplication::activePopupWidget()) return false;
        if (type == QEvent::KeyRelease || key->isAutoRepeat()) return true;
        if (menuKey && platformMade_) {
            platformMade_ = false;
            return true;
        }
        platformMade_ = false;
        open(widget, key->modifiers());
        return true;
    }

private:
    void open(QWidget* widget, Qt::KeyboardModifiers modifiers) {
        const QPoint at = KeyboardMenus::anchorOf(widget);
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at), modifiers);
        // A menu opened by exec() runs its own loop inside this call.
        sending_ = true;
        QApplication::sendEvent(widget, &menu);
        sending_ = false;
    }

    bool sending_ = false;
    bool platformMade_ = false;
};

}  // namespace

void KeyboardMenus::install() {
    MenuKeys::get();
}

QPoint KeyboardMenus::anchorOf(const QWidget* widget) {
    const QRect item = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    if (item.isValid() && widget->rect().intersects(item)) return item.center();
    return widget->rect().center();
}

}  // namespace quillmere
