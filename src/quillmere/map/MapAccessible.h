#pragma once
// The opportunity map for assistive technologies: one container named
// "Opportunity map" with a hint on how to travel it, whose children are the
// keyword nodes, each a button labelled with its phrase, valued with its
// spoken summary, whose press opens the keyword's details.
#include <QAccessibleWidget>
#include <QPointer>
#include <cstdint>
#include <map>

#include "quillmere/parts/LeafAccessible.h"

namespace quillmere {

class MapPlotArea;

// Installs the factory that gives every MapPlotArea its interface; once.
void installMapAccessibility();

class MapPlotAccessible : public QAccessibleWidget {
public:
    explicit MapPlotAccessible(MapPlotArea* plot);
    ~MapPlotAccessible() override;
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    // The node the arrows stand on while the map has the keys.
    QAccessibleInterface* focusChild() const override;
    MapPlotArea* plot() const;

private:
    QAccessibleInterface* nodeInterface(std::int64_t id) const;
    mutable std::map<std::int64_t, QAccessible::Id> nodes_;
};

class MapNodeAccessible : public LeafAccessible, public QAccessibleActionInterface {
public:
    MapNodeAccessible(MapPlotArea* plot, std::int64_t id);
    bool isValid() const override;
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;
    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    std::int64_t id() const { return id_; }

private:
    QPointer<MapPlotArea> plot_;
    std::int64_t id_;
};

}  // namespace quillmere
