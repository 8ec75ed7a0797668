#pragma once
// The two sweeps over every control of a shown window, found in its widget
// tree and pressed where it sits, as a person presses it, so that a control
// added later is swept too. Shared by the test programs of the main window's
// places and of the Apple Ads sign-in window (which alone links the web
// engine).
// - pressEachUnderTheLock: each control pressed with another process of the
//   program holding the database's write lock; the checked build aborts on a
//   statement of the GUI thread, naming it, and the window must go on.
// - keysLostBy: each button pressed by Space with the keys on it; where its
//   work took it down, hid it or disabled it, the keys must be back on it
//   once it can act again, else on a named control of the nearest part of it
//   still shown.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WriteLockHolder.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Panels.h"

namespace controlsweep {

using Controls = std::function<std::vector<QPointer<QWidget>>()>;

// What a screen reader calls the control, else its class.
inline std::string spoken(QWidget* widget) {
    if (!widget) return "nothing";
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    const QString name = face ? face->text(QAccessible::Name).trimmed() : QString();
    return std::string(widget->metaObject()->className()) + " \"" + name.toStdString() + "\"";
}

inline bool isControl(QWidget* widget) {
    return qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
           qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<quillmere::Segments*>(widget);
}

// The controls of the part now, shown and enabled, each once; `alsoA` names
// a further kind of control a window holds (the sign-in window's web view).
inline std::vector<QPointer<QWidget>> controlsOf(QWidget* part,
                                                 const std::function<bool(QWidget*)>& alsoA = {}) {
    std::vector<QPointer<QWidget>> out;
    for (QWidget* control : part->findChildren<QWidget*>())
        if ((isControl(control) || (alsoA && alsoA(control))) && control->isVisible() &&
            control->isEnabled() && !control->testAttribute(Qt::WA_TransparentForMouseEvents))
            out.emplace_back(control);
    return out;
}

// Scrolls the control into view in `window`; false when it cannot be pressed there.
inline bool inView(QWidget* window, const QPointer<QWidget>& control) {
    // The page may still be laying out or scrolling: asked until it has.
    const bool hit = QTest::qWaitFor(
        [&] {
            // Rebuilt meanwhile by what an earlier press started: looked at as its new self.
            if (!control || !control->isVisible()) return true;
            for (QWidget* up = control->parentWidget(); up; up = up->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(up);
                    area && area->widget() && area->widget()->isAncestorOf(control))
                    area->ensureWidgetVisible(control, 8, 8);
            QApplication::processEvents();
            if (!control) return true;
            const QPoint at = control->mapTo(window, control->rect().center());
            QWidget* under = window->childAt(at);
            return under == control || (under && control->isAncestorOf(under));
        },
        2000);
    return hit && control && control->isVisible();
}

// A press with the mouse where the control sits: a click, a segment other
// than the chosen one, or a letter typed into a field.
inline void click(QWidget* window, const QPointer<QWidget>& control) {
    QPoint at = control->rect().center();
    if (auto* segments = qobject_cast<quillmere::Segments*>(control);
        segments && segments->items().size() > 1) {
        const int chosen = segments->indexOf(segments->selection());
        at = segments->itemRect(chosen == 0 ? 1 : 0).center().toPoint();
    }
    const bool field = qobject_cast<QLineEdit*>(control) || qobject_cast<QPlainTextEdit*>(control);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, control->mapTo(window, at));
    if (field && control) QTest::keyClick(window->windowHandle(), Qt::Key_Z);
    QApplication::processEvents();
}

// Each control of `controls` pressed in `window` while the built program's
// MCP server holds the write lock of `database`; then the server is ended,
// and `after` waits for the work the press queued and shows the place again.
// The controls are found anew before each press, since a press may rebuild
// them, and taken in their order. The number pressed.
inline int pressEachUnderTheLock(QWidget* window, const std::filesystem::path& database,
                                 const Controls& controls, const std::function<void()>& after,
                                 qint64& longestMs) {
    int pressed = 0;
    // The server of the next press starts while the work of this one ends.
    auto other = std::make_unique<testsupport::WriteLockHolder>(database);
    for (std::size_t next = 0; next < 200; ++next) {
        const auto now = controls();
        if (next >= now.size()) break;
        const QPointer<QWidget>& control = now[next];
        if (!control || !control->isVisible() || !control->isEnabled() || !inView(window, control)) continue;
        const std::string name = spoken(control);
        EXPECT_TRUE(other->start()) << name;
        QElapsedTimer clock;
        clock.start();
        click(window, control);
        longestMs = std::max(longestMs, clock.elapsed());
        ++pressed;
        EXPECT_TRUE(other->release()) << name << ": " << other->fault();
        other = std::make_unique<testsupport::WriteLockHolder>(database);
        after();
    }
    return pressed;
}

// Where the keys sweep presses: the window, the part presses go to now (a
// sheet, else the screen), what stands over the place (a press that changes
// it, opening a sheet or a dialog, is not judged), the wait for the work a
// press started, and what closes what it opened (given what stood over the
// place before it) and shows the place again.
struct KeysPlace {
    QWidget* window = nullptr;
    std::function<QWidget*()> scope;
    std::function<std::vector<const void*>()> over = [] { return std::vector<const void*>{}; };
    std::function<void()> ready;
    std::function<void(const std::vector<const void*>& overBefore)> again;
};

// Each button of `controls` pressed by Space with the keys on it. Empty when
// the keys stayed with each; else a line for each that lost them.
inline std::vector<std::string> keysLostBy(const KeysPlace& at, const std::string& place,
                                           const Controls& controls) {
    std::vector<std::string> faults;
    for (std::size_t next = 0; next < 200; ++next) {
        const auto now = controls();
        if (next >= now.size()) break;
        QPointer<QWidget> control = now[next];
        if (!control || !qobject_cast<QAbstractButton*>(control) || !quillmere::isTabStop(control) ||
            !inView(at.window, control))
            continue;
        const std::string name = spoken(control);
        std::vector<QPointer<QWidget>> ancestors;
        for (QWidget* up = control->parentWidget(); up && up != at.window; up = up->parentWidget())
            ancestors.emplace_back(up);
        QPointer<QWidget> part = at.scope();
        const auto overBefore = at.over();
        control->setFocus(Qt::TabFocusReason);
        if (QApplication::focusWidget() != control) continue;
        QTest::keyClick(at.window->windowHandle(), Qt::Key_Space);
        at.ready();
        // The keeper puts the keys back once what replaced the part is laid out.
        (void)QTest::qWaitFor(
            [&] {
                QWidget* keys = QApplication::focusWidget();
                return keys && quillmere::isTabStop(keys) &&
                       (!control || keys == control || !control->isEnabled());
            },
            1000);
        // A dialog the press opened takes the keys to its own window: where
        // they come back is the window system's.
        const bool same = at.over() == overBefore && part && part == at.scope();
        const bool takenDown = !control || !control->isVisible() || !control->isEnabled();
        if (same && takenDown) {
            QWidget* keys = QApplication::focusWidget();
            QWidget* nearest = nullptr;
            for (const auto& up : ancestors)
                if (up && up->isVisible()) {
                    nearest = up;
                    break;
                }
            const std::string where = place + ": after " + name + " ";
            if (!keys || keys == at.window || !quillmere::isTabStop(keys)) {
                faults.push_back(where + "the keys are on " + spoken(keys) + ", no control");
            } else if (control && control->isVisible() && control->isEnabled() && keys != control) {
                faults.push_back(where + "the keys stayed on " + spoken(keys));
            } else if (spoken(keys) != name && (!nearest || !nearest->isAncestorOf(keys))) {
                faults.push_back(where + "the keys went to " + spoken(keys) + ", outside its part");
            } else if (spoken(keys).find("\"\"") != std::string::npos) {
                faults.push_back(where + "the keys are on a control without a name, " + spoken(keys));
            }
        }
        at.again(overBefore);
    }
    return faults;
}

}  // namespace controlsweep
