#include "quillmere/theme/ControlsAccessible.h"

#include <QAbstractButton>

#include "quillmere/theme/Fields.h"

namespace quillmere {

namespace {

const char* const kindProperty = "quillmere.accessibleKind";
const char* const currentProperty = "quillmere.listCurrent";
const char* const ownNameProperty = "quillmere.ownName";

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

}  // namespace

void installControlsAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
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
        case AccessibleKind::panel:
            return QAccessible::Pane;
        case AccessibleKind::button:
            return QAccessible::Button;
    }
    return QAccessible::Client;
}

}  // namespace

void setAccessibleKind(QWidget* control, AccessibleKind kind) {
    installControlsAccessibility();
    // Once per control: a second interface for it would only stand unused.
    if (control->property(kindProperty).isValid()) return;
    control->setProperty(kindProperty, int(kind));
    // Qt's own interface for a button class would be found before a
    // factory's: this one stands in the cache from the start, in its place.
    QAccessible::registerAccessibleInterface(new KindAccessible(control, kind));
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

void setListCurrent(QWidget* list, const QString& row) {
    if (list->property(currentProperty).toString() == row) return;
    list->setProperty(currentProperty, row);
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent event(list, row);
    QAccessible::updateAccessibility(&event);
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
    QAccessibleEvent event(control, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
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

QAccessible::State KindAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    if (kind_ == AccessibleKind::pageTab) {
        auto* button = qobject_cast<QAbstractButton*>(widget());
        s.selectable = true;
        s.selected = button && button->isChecked();
        s.checkable = false;
        s.checked = false;
    }
    return s;
}

QStringList KindAccessible::actionNames() const {
    if (kind_ == AccessibleKind::pageTab)
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    return QAccessibleWidget::actionNames();
}

void KindAccessible::doAction(const QString& action) {
    auto* button = qobject_cast<QAbstractButton*>(widget());
    if (kind_ == AccessibleKind::pageTab && action == pressAction() && button) {
        if (button->isEnabled()) button->click();
        return;
    }
    QAccessibleWidget::doAction(action);
}

SegmentsAccessible::SegmentsAccessible(Segments* control)
    : QAccessibleWidget(control, QAccessible::PageTabList) {}

QString SegmentsAccessible::text(QAccessible::Text t) const {
    const auto* control = static_cast<Segments*>(widget());
    const auto& items = control->items();
    if (t == QAccessible::Name) {
        if (!control->accessibleName().isEmpty()) return control->accessibleName();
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
