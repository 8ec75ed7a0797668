#include "quillmere/theme/ControlsAccessible.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/KeyFocus.h"

namespace quillmere {

namespace {

const char* const kindProperty = "quillmere.accessibleKind";
const char* const currentProperty = "quillmere.listCurrent";
const char* const ownNameProperty = "quillmere.ownName";
const char* const choiceContextProperty = "quillmere.choiceContext";
const char* const selectedProperty = "quillmere.selected";

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    if (const QVariant kind = object->property(kindProperty); kind.isValid())
        return new KindAccessible(static_cast<QWidget*>(object), AccessibleKind(kind.toInt()));
    if (className == QLatin1String("quillmere::VedorSwitch"))
        return new SwitchAccessible(static_cast<VedorSwitch*>(object));
    if (className == QLatin1String("quillmere::Segments"))
        return new SegmentsAccessible(static_cast<Segments*>(object));
    return nullptr;
}

// When the last menu closes, Qt gives the keys back to the control that had
// them before with a focus event alone, which assistive technology never
// hears: a screen reader stays on the menu item that went and falls back to
// the window's nameless parts. The control is told to it as focused again.
// Where the keys go to another control instead, Qt tells of that move
// itself (the focus change that follows the event), and nothing more is said.
class FocusBackFromMenus : public QObject {
public:
    explicit FocusBackFromMenus(QObject* parent) : QObject(parent) {
        connect(qApp, &QApplication::focusChanged, this, [this] { pending_ = nullptr; });
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType() &&
            static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason && QAccessible::isActive() &&
            !QApplication::activePopupWidget()) {
            pending_ = static_cast<QWidget*>(watched);
            QMetaObject::invokeMethod(
                this, [this] { tell(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void tell() {
        QWidget* control = pending_;
        pending_ = nullptr;
        if (!control || control != QApplication::focusWidget() || !QAccessible::isActive()) return;
        // A control whose keys stand on a part of it (the board's cursor
        // cell, a map node, a chip) is heard on that part, as it was before
        // the menu opened.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        QAccessibleInterface* part = face ? face->focusChild() : nullptr;
        QAccessibleEvent focused(control, QAccessible::Focus);
        if (part && part != face && face->indexOfChild(part) >= 0) focused.setChild(face->indexOfChild(part));
        QAccessible::updateAccessibility(&focused);
    }
    QPointer<QWidget> pending_;
};

// A tooltip written as markup (so that a name of outside text inside it
// shows literally) is what assistive technology reads as the control's
// description: it would read the tags. The description is the plain text
// the tooltip shows, unless the control's owner wrote one of its own.
class PlainDescriptions : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTipChange || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        const QString tip = widget->toolTip();
        const QString own = widget->accessibleDescription();
        const bool ours = own.isEmpty() || own == widget->property(plainTipProperty).toString();
        if (!ours) return false;
        const QString plain =
            Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : QString();
        widget->setAccessibleDescription(plain);
        widget->setProperty(plainTipProperty, plain);
        return false;
    }
    static constexpr const char* plainTipProperty = "quillmere.plainTip";
};

}  // namespace

void installControlsAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        if (qApp) qApp->installEventFilter(new FocusBackFromMenus(qApp));
        if (qApp) qApp->installEventFilter(new PlainDescriptions(qApp));
        return true;
    }();
    (void)installed;
}

namespace {

QAccessible::Role roleOf(AccessibleKind kind) {
    switch (kind) {
        case AccessibleKind::pageTab:
            return QAccessible::PageTab;
        case AccessibleKind::list:
            return QAccessible::List;
        case AccessibleKind::listItem:
            return QAccessible::ListItem;
        case AccessibleKind::panel:
            return QAccessible::Pane;
        case AccessibleKind::button:
            return QAccessible::Button;
        case AccessibleKind::alert:
            return QAccessible::AlertMessage;
        case AccessibleKind::choice:
            return QAccessible::RadioButton;
        case AccessibleKind::toggle:
            return QAccessible::CheckBox;
    }
    return QAccessible::Client;
}

}  // namespace

bool ownerChecks(const QWidget* control) {
    const QVariant kind = control->property(kindProperty);
    return kind.isValid() && (AccessibleKind(kind.toInt()) == AccessibleKind::pageTab ||
                              AccessibleKind(kind.toInt()) == AccessibleKind::choice ||
                              AccessibleKind(kind.toInt()) == AccessibleKind::toggle);
}

void setAccessibleKind(QWidget* control, AccessibleKind kind) {
    installControlsAccessibility();
    // Once per control: a second interface for it would only stand unused.
    if (control->property(kindProperty).isValid()) return;
    control->setProperty(kindProperty, int(kind));
    // Qt's own interface for a button class would be found before a
    // factory's: this one stands in the cache from the start, in its place.
    QAccessible::registerAccessibleInterface(new KindAccessible(control, kind));
    // A button tells only that it was checked; a screen reader keeps what it
    // heard of a tab's selection until it is told otherwise, so the tab left
    // and the tab shown both say that their selection changed.
    if (auto* button = qobject_cast<QAbstractButton*>(control);
        button && (kind == AccessibleKind::pageTab || kind == AccessibleKind::choice))
        QObject::connect(button, &QAbstractButton::toggled, button, [button] {
            if (!QAccessible::isActive()) return;
            QAccessibleEvent event(button, QAccessible::Selection);
            QAccessible::updateAccessibility(&event);
        });
}

void setAccessibleSelected(QWidget* control, bool selected) {
    const QVariant before = control->property(selectedProperty);
    control->setProperty(selectedProperty, selected);
    if (before.isValid() && before.toBool() == selected) return;
    if (!QAccessible::isActive() || !before.isValid()) return;
    QAccessibleEvent event(control, QAccessible::Selection);
    QAccessible::updateAccessibility(&event);
}

namespace {

QString placeholderOf(const QWidget* widget) {
    if (auto* line = qobject_cast<const QLineEdit*>(widget)) return line->placeholderText();
    if (auto* lines = qobject_cast<const QPlainTextEdit*>(widget)) return lines->placeholderText();
    return {};
}

}  // namespace

void nameByLabel(QWidget* control, const QString& label) {
    QWidget* taker = control->focusProxy() ? control->focusProxy() : control;
    // A box around one editor: the editor is what the keys reach.
    if (!(taker->focusPolicy() & Qt::TabFocus)) {
        QWidget* only = nullptr;
        int takers = 0;
        for (QWidget* inner : taker->findChildren<QWidget*>())
            if ((inner->focusPolicy() & Qt::TabFocus) && !inner->focusProxy() && ++takers == 1) only = inner;
        if (takers == 1) taker = only;
    }
    // A field's sample text ("https://", "default") is no name: the label
    // takes its place, as it takes an empty one.
    if (taker->accessibleName().isEmpty() || taker->accessibleName() == placeholderOf(taker))
        taker->setAccessibleName(label);
    if (taker != control && control->accessibleName().isEmpty()) control->setAccessibleName(label);
}

void nameWithin(QWidget* group, const QString& groupName) {
    for (QWidget* w : group->findChildren<QWidget*>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy()) continue;
        QVariant own = w->property(ownNameProperty);
        if (!own.isValid()) {
            QString name = w->accessibleName();
            if (name.isEmpty())
                if (auto* button = qobject_cast<QAbstractButton*>(w)) name = button->text();
            if (name.isEmpty()) continue;
            own = name;
            w->setProperty(ownNameProperty, own);
        }
        w->setAccessibleName(groupName.isEmpty() ? own.toString()
                                                 : own.toString() + QStringLiteral(", ") + groupName);
    }
}

namespace {

bool hasKind(const QWidget* w, AccessibleKind kind) {
    const QVariant declared = w->property(kindProperty);
    return declared.isValid() && declared.toInt() == int(kind);
}

// The list a row belongs to: its nearest list above it.
QWidget* listOf(const QWidget* row) {
    for (QWidget* up = row->parentWidget(); up; up = up->parentWidget())
        if (hasKind(up, AccessibleKind::list)) return up;
    return nullptr;
}

// The rows of a list that show, in order.
std::vector<QWidget*> rowsOf(const QWidget* list) {
    std::vector<QWidget*> rows;
    for (QWidget* w : list->findChildren<QWidget*>())
        if (hasKind(w, AccessibleKind::listItem) && !w->isHidden() && listOf(w) == list) rows.push_back(w);
    return rows;
}

QWidget* rowNamed(const QWidget* list, const QString& name) {
    if (name.isEmpty()) return nullptr;
    for (QWidget* row : rowsOf(list))
        if (row->accessibleName() == name) return row;
    return nullptr;
}

}  // namespace

void nameChoicesWithin(Segments* row, const QString& context) {
    row->setProperty(choiceContextProperty, context);
    if (!QAccessible::isActive()) return;
    // What a screen reader read of the choices before is read anew.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(row);
    for (int i = 0; face && i < face->childCount(); ++i)
        if (QAccessibleInterface* choice = face->child(i)) {
            QAccessibleEvent renamed(choice, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&renamed);
        }
}

QString choiceName(const Segments* row, int index) {
    if (index < 0 || index >= int(row->items().size())) return {};
    const QString title = row->items()[std::size_t(index)].second;
    const QString context = row->property(choiceContextProperty).toString();
    return context.isEmpty() ? title : title + QStringLiteral(", ") + context;
}

namespace {

// A menu of choices makes the choice before it goes: Qt hides a menu, and
// gives the keys back to the button that opened it, before it triggers the
// item, so a screen reader heard the button by the choice it left ("Sort by
// Verdict") and then renamed. Chosen first, the button is heard once, by the
// choice made.
class ChooseBeforeClosing : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu) return false;
        QAction* chosen = nullptr;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) chosen = menu->activeAction();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) chosen = menu->actionAt(mouse->position().toPoint());
        }
        if (!chosen || !chosen->isEnabled() || !chosen->isCheckable() || chosen->isSeparator() ||
            chosen->menu())
            return false;
        QPointer<QMenu> alive(menu);
        chosen->trigger();
        if (alive) alive->hide();
        return true;
    }
};

}  // namespace

QAction* addChoice(QMenu* menu, const QString& title, bool current) {
    // The style draws no check box of its own in such a menu (AppStyle).
    if (!menu->property("quillmere.choiceMenu").toBool())
        menu->installEventFilter(new ChooseBeforeClosing(menu));
    menu->setProperty("quillmere.choiceMenu", true);
    QAction* action = menu->addAction(Icons::menuMark(current), title);
    action->setCheckable(true);
    action->setChecked(current);
    return action;
}

void setListCurrent(QWidget* list, const QString& row) {
    const QString before = list->property(currentProperty).toString();
    if (before == row) return;
    list->setProperty(currentProperty, row);
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent event(list, row);
    QAccessible::updateAccessibility(&event);
    // The bridge carries no value of a list: what it carries is each row's
    // selected state and the keys' place on the selected row.
    for (QWidget* changed : {rowNamed(list, before), rowNamed(list, row)}) {
        if (!changed) continue;
        QAccessibleEvent selection(changed, QAccessible::Selection);
        QAccessible::updateAccessibility(&selection);
    }
    if (QWidget* now = rowNamed(list, row); now && list->hasFocus()) {
        QAccessibleEvent moved(now, QAccessible::Focus);
        QAccessible::updateAccessibility(&moved);
    }
}

void announceChecked(QWidget* control) {
    if (!QAccessible::isActive()) return;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(control, changed);
    QAccessible::updateAccessibility(&event);
}

void announceValue(QWidget* control) {
    if (!QAccessible::isActive()) return;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    if (!face) return;
    // Every choice says its state again: the one left and the one picked
    // change, and a screen reader knows of neither change unless told.
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface* choice = face->child(i);
        if (!choice) continue;
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent checked(choice, changed);
        QAccessible::updateAccessibility(&checked);
        QAccessibleEvent selected(choice, QAccessible::Selection);
        QAccessible::updateAccessibility(&selected);
    }
    if (control->hasFocus()) announceFocusedChoice(control);
}

void announceFocusedChoice(QWidget* control) {
    announceFocusedPart(control);
}

void announceFocusedPart(QWidget* control) {
    if (!QAccessible::isActive()) return;
    // After the control's own focus news, which names only the control: Qt
    // tells of a focus change once the control's focusInEvent is over, and
    // what is told last is what a screen reader reads.
    QMetaObject::invokeMethod(
        control,
        [control = QPointer<QWidget>(control)] {
            if (!control || !control->hasFocus() || !QAccessible::isActive()) return;
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
            QAccessibleInterface* part = face ? face->focusChild() : nullptr;
            if (!part || part == face) return;
            const int index = face->indexOfChild(part);
            if (index < 0) return;
            QAccessibleEvent moved(control, QAccessible::Focus);
            moved.setChild(index);
            QAccessible::updateAccessibility(&moved);
        },
        Qt::QueuedConnection);
}

bool arrowToChoice(QAbstractButton* from, int key) {
    const bool back = key == Qt::Key_Left || key == Qt::Key_Up;
    if (!back && key != Qt::Key_Right && key != Qt::Key_Down) return false;
    if (!hasKind(from, AccessibleKind::choice) || !from->parentWidget()) return false;
    std::vector<QAbstractButton*> row;
    for (QObject* sibling : from->parentWidget()->children())
        if (auto* button = qobject_cast<QAbstractButton*>(sibling);
            button && hasKind(button, AccessibleKind::choice) && !button->isHidden() && button->isEnabled() &&
            (button->focusPolicy() & Qt::TabFocus))
            row.push_back(button);
    // In the order they show: a row across, a column down.
    std::stable_sort(row.begin(), row.end(), [](const QAbstractButton* a, const QAbstractButton* b) {
        const QPoint p = a->geometry().center(), q = b->geometry().center();
        const bool sameLine = std::abs(p.y() - q.y()) < std::max(a->height(), b->height()) / 2;
        return sameLine ? p.x() < q.x() : p.y() < q.y();
    });
    const auto at = std::find(row.begin(), row.end(), from);
    if (at == row.end()) return false;
    if (back ? at == row.begin() : at + 1 == row.end()) return true;
    QPointer<QAbstractButton> self(from);
    QPointer<QAbstractButton> to = back ? *(at - 1) : *(at + 1);
    // Chosen first and then given the keys, so that what a screen reader
    // hears last is the choice the keys are on, already checked.
    // A row drawn anew by the choice (its part built again for it) hands the
    // keys over by role: for that moment the keys stand for the choice made,
    // so that they go straight to its like in the new row.
    const QString ownRole = focusRole(from);
    if (const QString role = focusRole(to); !role.isEmpty()) setFocusRole(from, role);
    to->click();
    if (self) setFocusRole(self, ownRole);
    if (to && self && to->isVisible() && QApplication::focusWidget() == self.data())
        to->setFocus(Qt::TabFocusReason);
    return true;
}

void announceAlert(QWidget* control) {
    if (!QAccessible::isActive() || !control->isVisible()) return;
    // A screen reader reads an alert as it shows: a new sentence in the
    // alert already shown is shown anew.
    QAccessibleEvent shown(control, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

namespace {

// The window's voice for results that show as a change in place (a count
// written, a line filled in): an alert no one sees, named by its sentence,
// shown anew for each sentence so that a screen reader reads it.
class Spoken : public QWidget {
public:
    explicit Spoken(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("quillmere.spoken"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(1, 1);
        setAccessibleKind(this, AccessibleKind::alert);
        hide();
        // Gone once read, as a toast goes.
        done_.setSingleShot(true);
        done_.setInterval(8000);
        connect(&done_, &QTimer::timeout, this, &QWidget::hide);
    }
    void say(const QString& sentence) {
        hide();
        setAccessibleName(sentence);
        move(0, 0);
        raise();
        show();
        done_.start();
    }

private:
    QTimer done_;
};

}  // namespace

void sayAloud(QWidget* near, const QString& sentence) {
    if (!near || sentence.isEmpty() || !QAccessible::isActive()) return;
    QWidget* window = near->window();
    auto* voice = window->findChild<Spoken*>(QStringLiteral("quillmere.spoken"), Qt::FindDirectChildrenOnly);
    if (!voice) voice = new Spoken(window);
    voice->say(sentence);
}

SwitchAccessible::SwitchAccessible(VedorSwitch* control)
    : QAccessibleWidget(control, QAccessible::CheckBox) {}

QAccessible::State SwitchAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = static_cast<VedorSwitch*>(widget())->isOn();
    return s;
}

QStringList SwitchAccessible::actionNames() const {
    return QStringList{toggleAction()} + QAccessibleWidget::actionNames();
}

void SwitchAccessible::doAction(const QString& action) {
    if (action == toggleAction() || action == pressAction()) {
        auto* control = static_cast<VedorSwitch*>(widget());
        if (control->isEnabled()) control->click();
        return;
    }
    QAccessibleWidget::doAction(action);
}

KindAccessible::KindAccessible(QWidget* control, AccessibleKind kind)
    : QAccessibleWidget(control, roleOf(kind)), kind_(kind) {}

QString KindAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value && kind_ == AccessibleKind::list)
        return widget()->property(currentProperty).toString();
    QString said = QAccessibleWidget::text(t);
    // A tab is named by its title, as a button is.
    if (t == QAccessible::Name && said.isEmpty())
        if (auto* button = qobject_cast<QAbstractButton*>(widget()))
            said = QString(button->text()).remove(QLatin1Char('&'));
    return said;
}

QAccessibleInterface* KindAccessible::parent() const {
    if (kind_ == AccessibleKind::listItem)
        if (QWidget* list = listOf(widget())) return QAccessible::queryAccessibleInterface(list);
    return QAccessibleWidget::parent();
}

int KindAccessible::childCount() const {
    if (kind_ == AccessibleKind::list) return int(rowsOf(widget()).size());
    return QAccessibleWidget::childCount();
}

QAccessibleInterface* KindAccessible::child(int index) const {
    if (kind_ == AccessibleKind::list) {
        const auto rows = rowsOf(widget());
        if (index < 0 || index >= int(rows.size())) return nullptr;
        return QAccessible::queryAccessibleInterface(rows[std::size_t(index)]);
    }
    return QAccessibleWidget::child(index);
}

int KindAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (kind_ == AccessibleKind::list) {
        const auto rows = rowsOf(widget());
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (child && child->object() == rows[i]) return int(i);
        return -1;
    }
    return QAccessibleWidget::indexOfChild(child);
}

QAccessibleInterface* KindAccessible::focusChild() const {
    if (kind_ == AccessibleKind::list && widget()->hasFocus())
        if (QWidget* row = rowNamed(widget(), widget()->property(currentProperty).toString()))
            return QAccessible::queryAccessibleInterface(row);
    return QAccessibleWidget::focusChild();
}

QAccessible::State KindAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    if (kind_ == AccessibleKind::listItem) {
        const QWidget* list = listOf(widget());
        s.selectable = true;
        s.selected = list && !widget()->accessibleName().isEmpty() &&
                     list->property(currentProperty).toString() == widget()->accessibleName();
    }
    if (kind_ == AccessibleKind::pageTab) {
        auto* button = qobject_cast<QAbstractButton*>(widget());
        s.selectable = true;
        s.selected = button && button->isChecked();
        s.checkable = false;
        s.checked = false;
    }
    if (kind_ == AccessibleKind::choice) {
        auto* button = qobject_cast<QAbstractButton*>(widget());
        s.selectable = true;
        s.checkable = true;
        s.selected = s.checked = button && button->isChecked();
    }
    if (kind_ == AccessibleKind::button) {
        if (const QVariant selected = widget()->property(selectedProperty); selected.isValid()) {
            s.selectable = true;
            s.selected = selected.toBool();
        }
    }
    if (kind_ == AccessibleKind::toggle) {
        auto* button = qobject_cast<QAbstractButton*>(widget());
        s.checkable = true;
        s.checked = button && button->isChecked();
    }
    return s;
}

QStringList KindAccessible::actionNames() const {
    if (kind_ == AccessibleKind::toggle)
        return QStringList{toggleAction()} + QAccessibleWidget::actionNames();
    if (kind_ == AccessibleKind::pageTab || kind_ == AccessibleKind::choice)
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    return QAccessibleWidget::actionNames();
}

void KindAccessible::doAction(const QString& action) {
    auto* button = qobject_cast<QAbstractButton*>(widget());
    const bool presses =
        action == pressAction() || (kind_ == AccessibleKind::toggle && action == toggleAction());
    if ((kind_ == AccessibleKind::pageTab || kind_ == AccessibleKind::choice ||
         kind_ == AccessibleKind::toggle) &&
        presses && button) {
        if (button->isEnabled()) button->click();
        return;
    }
    QAccessibleWidget::doAction(action);
}

namespace {

// One choice of a row of segments, drawn by the row: a radio button, checked
// and selected when it is the picked one; pressing it picks it.
class ChoiceAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ChoiceAccessible(Segments* row, int index) : row_(row), index_(index) {}
    bool isValid() const override { return row_ && index_ < int(row_->items().size()); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return row_ ? row_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return row_ ? QAccessible::queryAccessibleInterface(row_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid()) return {};
        return choiceName(row_, index_);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect box = row_->itemRect(index_).toAlignedRect();
        return {row_->mapToGlobal(box.topLeft()), box.size()};
    }
    QAccessible::Role role() const override { return QAccessible::RadioButton; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const bool picked = row_->indexOf(row_->selection()) == index_;
        s.invisible = !row_->isVisible();
        s.disabled = !row_->isEnabled();
        s.focusable = true;
        s.focused = picked && row_->hasFocus();
        s.checkable = true;
        s.checked = picked;
        s.selectable = true;
        s.selected = picked;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action != pressAction() || !isValid() || !row_->isEnabled()) return;
        const QString value = row_->items()[std::size_t(index_)].first;
        row_->setSelection(value, true);
        Q_EMIT row_->picked(value);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<Segments> row_;
    int index_;
};

}  // namespace

// A row of choices is a group of radio buttons: a page tab list would be
// read as one that holds tabs, and this one holds choices.
SegmentsAccessible::SegmentsAccessible(Segments* control)
    : QAccessibleWidget(control, QAccessible::Grouping) {}

SegmentsAccessible::~SegmentsAccessible() {
    for (QAccessible::Id id : choices_) QAccessible::deleteAccessibleInterface(id);
}

int SegmentsAccessible::childCount() const {
    return int(static_cast<Segments*>(widget())->items().size());
}

QAccessibleInterface* SegmentsAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    if (choices_.size() < std::size_t(childCount())) choices_.resize(std::size_t(childCount()), 0);
    QAccessible::Id& id = choices_[std::size_t(index)];
    if (id)
        if (QAccessibleInterface* made = QAccessible::accessibleInterface(id)) return made;
    auto* made = new ChoiceAccessible(static_cast<Segments*>(widget()), index);
    id = QAccessible::registerAccessibleInterface(made);
    return made;
}

int SegmentsAccessible::indexOfChild(const QAccessibleInterface* child) const {
    for (int i = 0; i < childCount(); ++i)
        if (this->child(i) == child) return i;
    return -1;
}

QAccessibleInterface* SegmentsAccessible::childAt(int x, int y) const {
    for (int i = 0; i < childCount(); ++i)
        if (QAccessibleInterface* each = child(i); each->rect().contains(x, y)) return each;
    return nullptr;
}

QAccessibleInterface* SegmentsAccessible::focusChild() const {
    const auto* control = static_cast<Segments*>(widget());
    if (!control->hasFocus()) return nullptr;
    return child(control->indexOf(control->selection()));
}

QString SegmentsAccessible::text(QAccessible::Text t) const {
    const auto* control = static_cast<Segments*>(widget());
    const auto& items = control->items();
    if (t == QAccessible::Name) {
        if (!control->accessibleName().isEmpty()) return control->accessibleName();
        // A row laid out with its label ("Device" over its choices) is named
        // by it: the one label beside the row, the row the one control there.
        if (const QWidget* up = control->parentWidget()) {
            const QLabel* label = nullptr;
            int labels = 0, controls = 0;
            for (const QObject* each : up->children()) {
                if (auto* text = qobject_cast<const QLabel*>(each)) {
                    if (!text->isHidden() && !text->text().trimmed().isEmpty() && ++labels == 1) label = text;
                } else if (auto* other = qobject_cast<const QWidget*>(each);
                           other && !other->isHidden() && (other->focusPolicy() & Qt::TabFocus)) {
                    ++controls;
                }
            }
            if (labels == 1 && controls == 1) {
                const QString said = Qt::mightBeRichText(label->text())
                                         ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                         : label->text();
                return said.trimmed();
            }
        }
        QStringList titles;
        for (const auto& [value, title] : items) titles << title;
        return titles.join(QStringLiteral(", "));
    }
    if (t == QAccessible::Value) {
        for (const auto& [value, title] : items)
            if (value == control->selection()) return title;
        return {};
    }
    return QAccessibleWidget::text(t);
}

}  // namespace quillmere
