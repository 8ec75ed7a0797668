#include "quillmere/board/BoardAccessible.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "quillmere/board/BoardGrid.h"
#include "quillmere/model/AppModel.h"

namespace quillmere {

namespace {

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String("quillmere::BoardGrid") && object && object->isWidgetType())
        return new BoardGridAccessible(static_cast<BoardGrid*>(object));
    return nullptr;
}

}  // namespace

void installBoardAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(factory);
}

BoardGridAccessible::BoardGridAccessible(BoardGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}

BoardGridAccessible::~BoardGridAccessible() {
    for (const auto& [cell, id] : cells_) QAccessible::deleteAccessibleInterface(id);
}

BoardGrid* BoardGridAccessible::grid() const {
    return static_cast<BoardGrid*>(widget());
}

QString BoardGridAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name) return grid()->accessibleName();
    return QAccessibleWidget::text(t);
}

int BoardGridAccessible::childCount() const {
    return int(grid()->visibleCells().size());
}

QAccessibleInterface* BoardGridAccessible::cellInterface(const CellRef& cell) const {
    auto found = cells_.find(cell);
    if (found != cells_.end()) {
        if (auto* existing = QAccessible::accessibleInterface(found->second)) return existing;
    }
    auto* made = new BoardCellAccessible(grid(), cell);
    cells_[cell] = QAccessible::registerAccessibleInterface(made);
    return made;
}

QAccessibleInterface* BoardGridAccessible::child(int index) const {
    auto cells = grid()->visibleCells();
    if (index < 0 || index >= int(cells.size())) return nullptr;
    return cellInterface(cells[std::size_t(index)]);
}

int BoardGridAccessible::indexOfChild(const QAccessibleInterface* child) const {
    auto* cell = dynamic_cast<const BoardCellAccessible*>(child);
    if (!cell) return -1;
    auto cells = grid()->visibleCells();
    auto it = std::find(cells.begin(), cells.end(), cell->cell());
    return it == cells.end() ? -1 : int(it - cells.begin());
}

QAccessibleInterface* BoardGridAccessible::childAt(int x, int y) const {
    const QPoint local = grid()->viewport()->mapFromGlobal(QPoint(x, y));
    auto hit = grid()->hitAt(local);
    if (hit.kind != BoardGrid::Hit::Kind::cell) return nullptr;
    return cellInterface({hit.row->keyword.id, hit.market});
}

QWindow* LeafAccessible::window() const {
    return host_ && host_->window() ? host_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* LeafAccessible::parent() const {
    return host_ ? QAccessible::queryAccessibleInterface(host_.data()) : nullptr;
}

BoardCellAccessible::BoardCellAccessible(BoardGrid* grid, CellRef cell)
    : LeafAccessible(grid), grid_(grid), cell_(std::move(cell)) {}

bool BoardCellAccessible::isValid() const {
    return grid_ && !grid_->cellRect(cell_.keywordId, cell_.storefront).isEmpty();
}

QString BoardCellAccessible::text(QAccessible::Text t) const {
    if (t != QAccessible::Name || !grid_) return {};
    for (const auto* row : grid_->rows().ordered)
        if (row->keyword.id == cell_.keywordId) return grid_->cellView(*row, cell_.storefront).accessibilityText();
    return {};
}

QRect BoardCellAccessible::rect() const {
    if (!grid_) return {};
    QRectF local = grid_->cellRect(cell_.keywordId, cell_.storefront);
    return QRect(grid_->viewport()->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
}

QAccessible::State BoardCellAccessible::state() const {
    QAccessible::State s;
    s.selectable = true;
    s.focusable = true;
    if (!grid_) return s;
    for (const auto* row : grid_->rows().ordered)
        if (row->keyword.id == cell_.keywordId) s.selected = grid_->cellView(*row, cell_.storefront).selected;
    return s;
}

}  // namespace quillmere
