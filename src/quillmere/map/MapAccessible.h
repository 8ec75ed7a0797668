#pragma once
// The opportunity map for assistive technologies: one container named
// "Opportunity map" with a hint on how to travel it, whose children are the
// keyword nodes, each a button labelled with its phrase, valued with its
// spoken summary, whose press opens the keyword's details.
#include <QAccessibleWidget>
#include <QPointer>
#include <cstdint>
#include <map>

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
    MapPlotArea* plot() const;

private:
    QAccessibleInterface* nodeInterface(std::int64_t id) const;
    mutable std::map<std::int64_t, QAccessible::Id> nodes_;
};

class MapNodeAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MapNodeAccessible(MapPlotArea* plot, std::int64_t id);
    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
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
