#pragma once
// What a user sees and where a user clicks, for widget tests on the
// off-screen platform: the pixels the window last put on its screen (its
// backing store, not a fresh rendering of the widget), and a click sent to
// the window at a control's middle, so that it reaches whatever lies there.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QRegularExpression>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <string>
#include <vector>

#include "quillmere/theme/Panels.h"
#include "quillmere/theme/ThemedLabel.h"

namespace onscreen {

// The font families a sweep of fitting text runs under: the one the
// application starts with, then DejaVu Sans and Noto Sans CJK JP, the
// desktop's default face on many systems, each once, all from the packages
// scripts/setup installs (fonts-dejavu-core, fonts-noto-core,
// fonts-noto-cjk). They differ in width and in height (the CJK face's lines
// are taller): a page that measures its text once, or from one font, is
// caught by one of them. A family that is missing fails the sweep plainly
// instead of leaving it to test one face twice.
inline std::vector<QString> fitFamilies() {
    const QString first = QFontInfo(QApplication::font()).family();
    std::vector<QString> families{first};
    const QString sample = QStringLiteral("Every language your markets search");
    for (const QString& other : {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK JP")}) {
        if (other == first) continue;
        if (!QFontDatabase::families().contains(other)) {
            ADD_FAILURE() << "the font family \"" << other.toStdString()
                          << "\" is not installed: scripts/setup installs it for the text-fit sweeps";
            continue;
        }
        QFont font = QApplication::font();
        font.setFamilies({other});
        if (QFontMetrics(QApplication::font()).horizontalAdvance(sample) ==
            QFontMetrics(font).horizontalAdvance(sample))
            ADD_FAILURE() << first.toStdString() << " and " << other.toStdString() << " measure alike";
        families.push_back(other);
    }
    return families;
}

// Runs `body` under each family of fitFamilies(), set as the application's
// font before it and the application's own font restored after it; the run
// stops at the first fatal failure.
inline void underEachFamily(const std::function<void(const QString& family)>& body) {
    const QFont keep = QApplication::font();
    for (const QString& family : fitFamilies()) {
        SCOPED_TRACE("font family " + family.toStdString());
        QFont font = keep;
        font.setFamilies({family});
        QApplication::setFont(font);
        body(family);
        QApplication::setFont(keep);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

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

// The widgets under `root` of a class without a meta-object of its own
// (findChildren cannot tell those from their base).
template <typename T>
std::vector<T*> childrenOf(QWidget& root, Qt::FindChildOptions options = Qt::FindChildrenRecursively) {
    std::vector<T*> found;
    for (auto* child : root.findChildren<QWidget*>(QString(), options))
        if (auto* kind = dynamic_cast<T*>(child)) found.push_back(kind);
    return found;
}

namespace detail {

// Whether every ancestor up to `root` shows the whole of `widget`.
inline bool insideAncestors(QWidget& widget, QWidget& root) {
    QWidget* inner = &widget;
    for (QWidget* up = widget.parentWidget(); up; up = up->parentWidget()) {
        const QRect box(inner->mapTo(up, QPoint(0, 0)), inner->size());
        // What a scroll area holds may lie below or above its view, where a
        // scroll brings it; it may not run past its sides. Past the view,
        // what holds it judges the view.
        auto* area = qobject_cast<QAbstractScrollArea*>(up->parentWidget());
        if (area && area->viewport() == up) {
            if (box.left() < -1 || box.right() > up->width() + 1) return false;
            if (up == &root) break;
            inner = up;
            continue;
        }
        if (!up->rect().adjusted(-1, -1, 1, 1).contains(box)) return false;
        if (up == &root) break;
    }
    return true;
}

}  // namespace detail

// The texts under `root` that a user sees cut: a wrapped text lower than
// its lines, a one-line text narrower than its words (texts that cut with
// "…" on purpose only count by height), a one-line text holding several
// lines, a section title smaller than its
// text, a button narrower than its title, or any of them reaching past
// the edge of a box that holds it. Empty when every text is whole.
inline QStringList cutTexts(QWidget& root, bool withinBoxes = true) {
    QStringList cut;
    auto note = [&](QWidget& widget, const QString& text, const char* why) {
        cut << text + QStringLiteral(" (") + QString::fromUtf8(why) + QStringLiteral(")");
        (void)widget;
    };
    for (auto* label : childrenOf<quillmere::ThemedLabel>(root)) {
        if (!label->isVisibleTo(&root) || label->text().isEmpty()) continue;
        const QFontMetrics metrics(label->font());
        const QMargins margins = label->contentsMargins();
        if (label->wordWrap()) {
            if (label->height() < label->heightForWidth(label->width()))
                note(*label, label->text(), "lines cut");
        } else {
            if (label->height() < metrics.height() + margins.top() + margins.bottom() - 1)
                note(*label, label->text(), "too low");
            const bool elides =
                !label->shownLines().isEmpty() && label->shownLines().front() != label->text();
            if (!elides && label->width() + 1 <
                               metrics.horizontalAdvance(label->text()) + margins.left() + margins.right())
                note(*label, label->text(), "too narrow");
        }
        if (label->text().contains(QLatin1Char('\n')) && !label->wordWrap())
            note(*label, label->text(), "lines in one");
        if (withinBoxes && !detail::insideAncestors(*label, root))
            note(*label, label->text(), "past its box");
    }
    for (auto* title : childrenOf<quillmere::SectionLabel>(root)) {
        if (!title->isVisibleTo(&root)) continue;
        if (title->width() < title->sizeHint().width() || title->height() < title->sizeHint().height())
            note(*title, title->shownText(), "squeezed");
        if (withinBoxes && !detail::insideAncestors(*title, root))
            note(*title, title->shownText(), "past its box");
    }
    for (auto* button : root.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&root) || button->text().isEmpty()) continue;
        if (button->width() + 1 < QFontMetrics(button->font()).horizontalAdvance(button->text()))
            note(*button, button->text(), "too narrow");
        if (withinBoxes && !detail::insideAncestors(*button, root))
            note(*button, button->text(), "past its box");
    }
    return cut;
}

// The texts shown shorter than they are: a label cut with "…" on its one
// line or on its last one. Sentences that must be read whole show here.
inline QStringList shortenedTexts(QWidget& root) {
    QStringList cut;
    auto letters = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); };
    for (auto* label : childrenOf<quillmere::ThemedLabel>(root)) {
        if (!label->isVisibleTo(&root) || label->text().isEmpty()) continue;
        if (letters(label->shownLines().join(QString())) != letters(label->text())) cut << label->text();
    }
    return cut;
}

}  // namespace onscreen
