/*
 * Gives assistive technologies a tree for the painted map, whose nodes are not widgets: one
 * interface for the plot and one for each node, made when first asked for. Qt reaches the plot's
 * interface through the installed factory, then asks for children by index, screen position or
 * focus, and these paths end in nodeInterface(). A node's interface holds the keyword id, not a
 * pointer to the node, so its answers come from the plot's present inputs.
 */
#include "quillmere/map/MapAccessible.h"

#include <QWindow>

#include "quillmere/map/MapPlotArea.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/map/MapTexts.h"

namespace quillmere {

namespace {

// Qt passes the class name to match, so the name and the widget check come before the static cast.
// Returning null leaves the object to other factories.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String("quillmere::MapPlotArea") && object && object->isWidgetType())
        return new MapPlotAccessible(static_cast<MapPlotArea*>(object));
    return nullptr;
}

}  // namespace

void installMapAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(factory);
}

MapPlotAccessible::MapPlotAccessible(MapPlotArea* plot) : QAccessibleWidget(plot, QAccessible::Graphic) {}

// Registered interfaces belong to Qt's cache, not to this object, so they are released here
// through their ids.
MapPlotAccessible::~MapPlotAccessible() {
    for (const auto& [id, handle] : nodes_) QAccessible::deleteAccessibleInterface(handle);
}

MapPlotArea* MapPlotAccessible::plot() const {
    return static_cast<MapPlotArea*>(widget());
}

QString MapPlotAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name) return QStringLiteral("Opportunity map");
    if (t == QAccessible::Help || t == QAccessible::Description) return plot()->accessibleDescription();
    return QAccessibleWidget::text(t);
}

int MapPlotAccessible::childCount() const {
    return int(plot()->inputs().nodes.size());
}

// Reuses the registered interface, so a client sees the same object for a node each time. If Qt no
// longer knows the stored id, a new interface is made and its id replaces the old one. Entries
// stay when a node leaves the map.
QAccessibleInterface* MapPlotAccessible::nodeInterface(std::int64_t id) const {
    auto found = nodes_.find(id);
    if (found != nodes_.end())
        if (auto* existing = QAccessible::accessibleInterface(found->second)) return existing;
    auto* made = new MapNodeAccessible(plot(), id);
    nodes_[id] = QAccessible::registerAccessibleInterface(made);
    return made;
}

QAccessibleInterface* MapPlotAccessible::child(int index) const {
    const auto& nodes = plot()->inputs().nodes;
    if (index < 0 || index >= int(nodes.size())) return nullptr;
    return nodeInterface(nodes[std::size_t(index)].id);
}

int MapPlotAccessible::indexOfChild(const QAccessibleInterface* child) const {
    auto* node = dynamic_cast<const MapNodeAccessible*>(child);
    if (!node) return -1;
    const auto& nodes = plot()->inputs().nodes;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].id == node->id()) return int(i);
    return -1;
}

// Qt gives screen coordinates, which are mapped to the plot first. A point out of reach of the
// nodes yields null.
QAccessibleInterface* MapPlotAccessible::childAt(int x, int y) const {
    auto id = plot()->nodeAt(plot()->mapFromGlobal(QPoint(x, y)));
    return id ? nodeInterface(*id) : nullptr;
}

QAccessibleInterface* MapPlotAccessible::focusChild() const {
    const auto hover = plot()->keyboardNode();
    return hover ? nodeInterface(*hover) : nullptr;
}

MapNodeAccessible::MapNodeAccessible(MapPlotArea* plot, std::int64_t id)
    : LeafAccessible(plot), plot_(plot), id_(id) {}

// Becomes false when the plot is destroyed, which empties the QPointer, or when new inputs lack
// this id.
bool MapNodeAccessible::isValid() const {
    return plot_ && plot_->node(id_);
}

QString MapNodeAccessible::text(QAccessible::Text t) const {
    const auto* node = plot_ ? plot_->node(id_) : nullptr;
    if (!node) return {};
    if (t == QAccessible::Name) return qs(node->phrase);
    if (t == QAccessible::Value || t == QAccessible::Description)
        return qs(stillbrook::MapTexts::spoken(*node));
    return {};
}

// A fixed 30 by 30 square around the shown point, whatever the node's radius: a point at (100, 80)
// gives a top left of (85, 65) before mapping to the screen.
QRect MapNodeAccessible::rect() const {
    if (!plot_ || !plot_->node(id_)) return {};
    QPointF at = plot_->shownPoint(id_);
    int r = 15;
    return QRect(plot_->mapToGlobal(QPoint(int(at.x()) - r, int(at.y()) - r)), QSize(2 * r, 2 * r));
}

QAccessible::State MapNodeAccessible::state() const {
    QAccessible::State s;
    s.focusable = true;
    s.focused = plot_ && plot_->keyboardNode() == id_;
    return s;
}

// Qt finds the press action only through this cast; without it the node would offer no actions.
void* MapNodeAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
}

QStringList MapNodeAccessible::actionNames() const {
    return {pressAction()};
}

void MapNodeAccessible::doAction(const QString& name) {
    if (name != pressAction() || !plot_) return;
    if (const auto* node = plot_->node(id_)) plot_->open(*node);
}

}  // namespace quillmere
