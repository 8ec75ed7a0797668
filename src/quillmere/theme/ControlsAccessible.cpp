#include "quillmere/theme/ControlsAccessible.h"

#include "quillmere/theme/Fields.h"

namespace quillmere {

namespace {

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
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
