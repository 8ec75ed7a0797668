#include "quillmere/theme/KeyboardMenus.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace quillmere {

namespace {

// Watches every key press of the application. Shift+F10 becomes the
// keyboard's context-menu event for the focused widget. So does the Menu
// key where the platform does not make that event itself; where it does
// (X11 sends it just before the key press), the key press is then eaten, so
// that a widget answering the key as well does not open a second menu. A
// menu any of those keys, or Space or Return on a button, opens stands on
// an item at once.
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
            if (menu->reason() == QContextMenuEvent::Keyboard) awaitMenu();
            return false;
        }
        if (type == QEvent::Show && awaiting_)
            if (auto* menu = qobject_cast<QMenu*>(target)) {
                awaiting_ = false;
                startOnItem(menu);
            }
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool menuKey = key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier;
        const bool shiftF10 = key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier;
        if (!menuKey && !shiftF10) {
            if (type == QEvent::KeyPress) platformMade_ = false;
            // A button pressed by the keys that opens a menu (a sort, a
            // template, a list of screens): the menu stands on an item too.
            const bool press = (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
                                key->key() == Qt::Key_Enter) &&
                               modifiers == Qt::NoModifier && !key->isAutoRepeat();
            if (press && target == QApplication::focusWidget() && !qobject_cast<QMenu*>(target) &&
                !QApplication::activePopupWidget())
                awaitMenu();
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
    // A menu the keys open shows while the event that opens it is handled
    // (a menu's popup shows it at once, and exec runs its loop after that).
    void awaitMenu() {
        awaiting_ = true;
        QMetaObject::invokeMethod(
            this, [this] { awaiting_ = false; }, Qt::QueuedConnection);
    }
    // A menu opened by the keys stands on an item at once, as one opened
    // from a menu bar does: its current choice, else its first item. Until
    // then a screen reader hears nothing in it, and the first Down is spent
    // to reach the first item.
    static void startOnItem(QMenu* menu) {
        QMetaObject::invokeMethod(
            menu,
            [menu = QPointer<QMenu>(menu)] {
                if (!menu || !menu->isVisible() || menu->activeAction()) return;
                QAction* first = nullptr;
                QAction* current = nullptr;
                for (QAction* action : menu->actions()) {
                    if (action->isSeparator() || !action->isVisible() || !action->isEnabled()) continue;
                    if (!first) first = action;
                    if (!current && action->isCheckable() && action->isChecked()) current = action;
                }
                if (current || first) menu->setActiveAction(current ? current : first);
            },
            Qt::QueuedConnection);
    }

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
    bool awaiting_ = false;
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
