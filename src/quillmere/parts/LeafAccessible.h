#pragma once
// The accessible element of a part a widget draws itself, shared by the
// board's cells and the map's nodes and chips.
#include <QAccessibleInterface>
#include <QPointer>
#include <QWidget>

namespace quillmere {

// A button element without children that its host widget draws (a board
// cell, a map node): its window and parent are the host's.
class LeafAccessible : public QAccessibleInterface {
public:
    explicit LeafAccessible(QWidget* host) : host_(host) {}
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::Button; }

private:
    QPointer<QWidget> host_;
};

}  // namespace quillmere
