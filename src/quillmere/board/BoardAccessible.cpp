/*
 * Presents the painted board to assistive technology as a table whose heads, cells, claims and
 * remove buttons are not widgets of their own. The grid's interface makes a child interface on
 * first request, registers it with Qt and keeps its id, so the same item answers with the same
 * object later. Children store only a key, such as a market or a keyword id, and ask the grid for
 * text, place and state at each call. Their numbering follows one fixed order that childCount(),
 * child() and indexOfChild() must share.
 */
#include "quillmere/board/BoardAccessible.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "quillmere/board/BoardGrid.h"
#include "quillmere/board/BoardGridKeys.h"
#include "quillmere/board/BoardGridPainter.h"
#include "quillmere/board/BoardGridPointer.h"
#include "quillmere/theme/Text.h"

namespace quillmere {

namespace {

// Qt asks with the class name from the meta-object, so the text must match the namespace and class
// exactly. The match is also what makes the cast to BoardGrid valid. A null answer leaves the
// object to other factories.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String("quillmere::BoardGrid") && object && object->isWidgetType())
        return new BoardGridAccessible(static_cast<BoardGrid*>(object));
    return nullptr;
}

}  // namespace

// Calls after the first return at once, so the factory is installed once.
void installBoardAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(factory);
}

BoardGridAccessible::BoardGridAccessible(BoardGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}

// The ids in the four maps were registered by this object, so it removes them with itself;
// otherwise the interfaces would stay in Qt's registry after their table has gone.
BoardGridAccessible::~BoardGridAccessible() {
    for (const auto& [cell, id] : cells_) QAccessible::deleteAccessibleInterface(id);
    for (const auto& [market, id] : heads_) QAccessible::deleteAccessibleInterface(id);
    for (const auto& [market, id] : claims_) QAccessible::deleteAccessibleInterface(id);
    for (const auto& [keyword, id] : removes_) QAccessible::deleteAccessibleInterface(id);
}

BoardGrid* BoardGridAccessible::grid() const {
    return static_cast<BoardGrid*>(widget());
}

QString BoardGridAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name) return grid()->keys().accessibleName();
    // The cell the arrows stand on, as the grid's selected one.
    if (t == QAccessible::Value) {
        const auto cursor = grid()->keys().cursorCell();
        // The cursor's cell is asked for its name even when it is scrolled out of view: the name
        // is found through the rows, not through the visible cells.
        return cursor ? cellInterface(*cursor)->text(QAccessible::Name) : QStringLiteral("No cell selected");
    }
    return QAccessibleWidget::text(t);
}

namespace {

// The no-rows line (its text and button) while it shows: the last child.
QWidget* shownNoRows(const BoardGrid* grid) {
    // isHidden() looks at the line's own state, so a line meant to show counts even while a parent
    // is not on the screen yet.
    QWidget* line = grid->noRowsWidget();
    return line && !line->isHidden() ? line : nullptr;
}

}  // namespace

// Counts the heads of all markets but only the visible cells, claims and remove buttons, so the
// number changes as the board scrolls. A new kind of child must be added here, in child() and in
// indexOfChild() at the same position.
int BoardGridAccessible::childCount() const {
    return int(grid()->placement().markets().size() + grid()->placement().visibleCells().size() +
               grid()->placement().visibleClaims().size() + grid()->placement().visibleRemoves().size()) +
           (shownNoRows(grid()) ? 1 : 0);
}

QAccessibleInterface* BoardGridAccessible::removeInterface(std::int64_t keywordId) const {
    auto found = removes_.find(keywordId);
    if (found != removes_.end()) {
        // The id may outlive its interface. Qt then answers null, and a new interface is made
        // below and its id replaces the old one in the map. The other three lookups work the same
        // way.
        if (auto* existing = QAccessible::accessibleInterface(found->second)) return existing;
    }
    auto* made = new BoardRemoveAccessible(grid(), keywordId);
    // Registering hands the new interface to Qt's keeping; the map holds only the id, never a
    // pointer that could dangle.
    removes_[keywordId] = QAccessible::registerAccessibleInterface(made);
    return made;
}

QAccessibleInterface* BoardGridAccessible::claimsInterface(const std::string& market) const {
    auto found = claims_.find(market);
    if (found != claims_.end()) {
        if (auto* existing = QAccessible::accessibleInterface(found->second)) return existing;
    }
    auto* made = new BoardClaimsAccessible(grid(), market);
    claims_[market] = QAccessible::registerAccessibleInterface(made);
    return made;
}

QAccessibleInterface* BoardGridAccessible::headInterface(const std::string& market) const {
    auto found = heads_.find(market);
    if (found != heads_.end()) {
        if (auto* existing = QAccessible::accessibleInterface(found->second)) return existing;
    }
    auto* made = new BoardHeadAccessible(grid(), market);
    heads_[market] = QAccessible::registerAccessibleInterface(made);
    return made;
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

// Walks the groups in order, taking each group's size off the index. With 3 markets, 10 cells and
// 3 claims, index 14 becomes 11 after the heads and 1 after the cells, which is the second claim.
QAccessibleInterface* BoardGridAccessible::child(int index) const {
    const auto markets = grid()->placement().markets();
    if (index >= 0 && index < int(markets.size())) return headInterface(markets[std::size_t(index)]);
    index -= int(markets.size());
    auto cells = grid()->placement().visibleCells();
    // A negative index fails the head test and is still negative here. Past this point each
    // subtraction follows a test that the index is at least the group's size, so it cannot turn
    // negative again.
    if (index < 0) return nullptr;
    if (index < int(cells.size())) return cellInterface(cells[std::size_t(index)]);
    index -= int(cells.size());
    const auto claims = grid()->placement().visibleClaims();
    if (index < int(claims.size())) return claimsInterface(claims[std::size_t(index)].first);
    index -= int(claims.size());
    const auto removes = grid()->placement().visibleRemoves();
    if (index < int(removes.size())) return removeInterface(removes[std::size_t(index)].first->keyword.id);
    if (index == int(removes.size()))
        if (QWidget* line = shownNoRows(grid())) return QAccessible::queryAccessibleInterface(line);
    return nullptr;
}

// The reverse of child(): the place within the group plus the sizes of the groups before it. With
// 3 markets and 10 cells the second claim is 3 + 10 + 1 = 14. An item that is no longer shown
// gives -1, though its interface may still exist.
int BoardGridAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto markets = grid()->placement().markets();
    if (auto* head = dynamic_cast<const BoardHeadAccessible*>(child)) {
        auto it = std::find(markets.begin(), markets.end(), head->market());
        return it == markets.end() ? -1 : int(it - markets.begin());
    }
    if (auto* row = dynamic_cast<const BoardClaimsAccessible*>(child)) {
        const auto claims = grid()->placement().visibleClaims();
        auto it = std::find_if(claims.begin(), claims.end(),
                               [&](const auto& shown) { return shown.first == row->market(); });
        if (it == claims.end()) return -1;
        return int(markets.size() + grid()->placement().visibleCells().size()) + int(it - claims.begin());
    }
    if (auto* remove = dynamic_cast<const BoardRemoveAccessible*>(child)) {
        const auto removes = grid()->placement().visibleRemoves();
        auto it = std::find_if(removes.begin(), removes.end(), [&](const auto& shown) {
            return shown.first->keyword.id == remove->keywordId();
        });
        if (it == removes.end()) return -1;
        return int(markets.size() + grid()->placement().visibleCells().size() +
                   grid()->placement().visibleClaims().size()) +
               int(it - removes.begin());
    }
    auto* cell = dynamic_cast<const BoardCellAccessible*>(child);
    if (!cell) {
        // The no-rows line is a real widget with an interface of its own kind, so it is recognised
        // by its object and not by a cast. Its index is the sum of all the groups before it.
        QWidget* line = shownNoRows(grid());
        if (line && child && child->object() == line)
            return int(markets.size() + grid()->placement().visibleCells().size() +
                       grid()->placement().visibleClaims().size() +
                       grid()->placement().visibleRemoves().size());
        return -1;
    }
    auto cells = grid()->placement().visibleCells();
    auto it = std::find(cells.begin(), cells.end(), cell->cell());
    return it == cells.end() ? -1 : int(markets.size()) + int(it - cells.begin());
}

QAccessibleInterface* BoardGridAccessible::focusChild() const {
    // Keys go to a head or to the cursor's cell only while the grid itself has the focus. A
    // focused head comes first, since the cursor can keep its cell meanwhile.
    if (!grid()->hasFocus()) return nullptr;
    if (const auto& head = grid()->keys().focusedHead()) return headInterface(*head);
    const auto cursor = grid()->keys().cursorCell();
    if (!cursor) return nullptr;
    const auto cells = grid()->placement().visibleCells();
    // A cursor scrolled out of view gives no focus child, as its cell is not among the children
    // and indexOfChild() would answer -1 for it.
    if (std::find(cells.begin(), cells.end(), *cursor) == cells.end()) return nullptr;
    return cellInterface(*cursor);
}

QAccessibleInterface* BoardGridAccessible::childAt(int x, int y) const {
    // Qt passes screen coordinates, while the placement works in those of the viewport; rect() of
    // each child makes the opposite conversion.
    const QPoint local = grid()->viewport()->mapFromGlobal(QPoint(x, y));
    // The no-rows line is tested before the painted parts because hitAt() is asked only about
    // those.
    if (QWidget* line = shownNoRows(grid()); line && line->geometry().contains(local))
        return QAccessible::queryAccessibleInterface(line);
    auto hit = grid()->placement().hitAt(local);
    if (hit.kind == BoardGrid::Hit::Kind::head) return headInterface(hit.market);
    if (hit.kind == BoardGrid::Hit::Kind::claims) return claimsInterface(hit.market);
    if (hit.kind == BoardGrid::Hit::Kind::removeSuggestion) return removeInterface(hit.row->keyword.id);
    if (hit.kind != BoardGrid::Hit::Kind::cell) return nullptr;
    return cellInterface({hit.row->keyword.id, hit.market});
}

BoardHeadAccessible::BoardHeadAccessible(BoardGrid* grid, std::string market)
    : LeafAccessible(grid), grid_(grid), market_(std::move(market)) {}

// A market taken off the board makes its head invalid, while one merely scrolled away stays valid
// and is marked invisible by state().
bool BoardHeadAccessible::isValid() const {
    if (!grid_) return false;
    const auto markets = grid_->placement().markets();
    return std::find(markets.begin(), markets.end(), market_) != markets.end();
}

QString BoardHeadAccessible::text(QAccessible::Text t) const {
    if (!grid_) return {};
    if (t == QAccessible::Name) return grid_->keys().headAccessible(market_);
    if (t == QAccessible::Description || t == QAccessible::Help) return grid_->keys().headHelp(market_);
    return {};
}

QRect BoardHeadAccessible::rect() const {
    if (!grid_) return {};
    const QRectF local = grid_->placement().headRect(market_);
    // Corner and size are rounded to whole pixels separately: a head at 10.4 that is 19.6 wide
    // starts at 10 and is 20 wide.
    return QRect(grid_->viewport()->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
}

QAccessible::State BoardHeadAccessible::state() const {
    QAccessible::State s;
    s.focusable = true;
    if (grid_ && grid_->hasFocus() && grid_->keys().focusedHead() == market_) s.focused = true;
    // Heads outside the viewport are still children, so they must say that they cannot be seen.
    if (grid_ && !grid_->placement().headRect(market_).intersects(QRectF(grid_->viewport()->rect())))
        s.invisible = true;
    return s;
}

void* BoardHeadAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast comes before the change to void*, which forgets the type: the caller turns the
    // pointer straight back into an action interface, so it must point at that base.
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
}

QStringList BoardHeadAccessible::actionNames() const {
    return {QAccessibleActionInterface::pressAction()};
}

void BoardHeadAccessible::doAction(const QString& actionName) {
    if (grid_ && actionName == QAccessibleActionInterface::pressAction()) grid_->keys().pressHead(market_);
}

BoardClaimsAccessible::BoardClaimsAccessible(BoardGrid* grid, std::string market)
    : LeafAccessible(grid), grid_(grid), market_(std::move(market)) {}

// Valid only while the market's claims are visible, the same list that child() numbers; rect() is
// empty in the same case.
bool BoardClaimsAccessible::isValid() const {
    if (!grid_) return false;
    const auto claims = grid_->placement().visibleClaims();
    return std::any_of(claims.begin(), claims.end(),
                       [&](const auto& shown) { return shown.first == market_; });
}

QString BoardClaimsAccessible::text(QAccessible::Text t) const {
    if (t != QAccessible::Name || !grid_) return {};
    return grid_->keys().claimsAccessible(market_);
}

QRect BoardClaimsAccessible::rect() const {
    if (!grid_) return {};
    for (const auto& [market, box] : grid_->placement().visibleClaims())
        if (market == market_)
            return QRect(grid_->viewport()->mapToGlobal(box.topLeft().toPoint()), box.size().toSize());
    return {};
}

BoardRemoveAccessible::BoardRemoveAccessible(BoardGrid* grid, std::int64_t keywordId)
    : LeafAccessible(grid), grid_(grid), keywordId_(keywordId) {}

bool BoardRemoveAccessible::isValid() const {
    if (!grid_) return false;
    const auto removes = grid_->placement().visibleRemoves();
    return std::any_of(removes.begin(), removes.end(),
                       [&](const auto& shown) { return shown.first->keyword.id == keywordId_; });
}

QString BoardRemoveAccessible::text(QAccessible::Text t) const {
    if (!grid_) return {};
    // The description is the same for every suggestion and needs no row; the name below needs the
    // row's label, so it is empty once the button is out of view.
    if (t == QAccessible::Description || t == QAccessible::Help)
        return QStringLiteral("Remove this suggestion");
    if (t != QAccessible::Name) return {};
    for (const auto& [row, box] : grid_->placement().visibleRemoves())
        if (row->keyword.id == keywordId_) return QStringLiteral("Remove ") + qs(row->keyword.label);
    return {};
}

QRect BoardRemoveAccessible::rect() const {
    if (!grid_) return {};
    for (const auto& [row, box] : grid_->placement().visibleRemoves())
        if (row->keyword.id == keywordId_)
            return QRect(grid_->viewport()->mapToGlobal(box.topLeft().toPoint()), box.size().toSize());
    return {};
}

void* BoardRemoveAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
}

QStringList BoardRemoveAccessible::actionNames() const {
    return {QAccessibleActionInterface::pressAction()};
}

void BoardRemoveAccessible::doAction(const QString& actionName) {
    // An action from assistive technology does not come through the mouse and key events that Qt
    // withholds from a disabled widget, so the enabled state is tested here. isValid() is asked
    // again because the suggestion may have gone since the caller got this interface.
    if (grid_ && grid_->isEnabled() && actionName == QAccessibleActionInterface::pressAction() && isValid())
        grid_->pointer().removeSuggestion(keywordId_);
}

BoardCellAccessible::BoardCellAccessible(BoardGrid* grid, CellRef cell)
    : LeafAccessible(grid), grid_(grid), cell_(std::move(cell)) {}

bool BoardCellAccessible::isValid() const {
    // An empty rectangle is the placement's sign that it has no such cell.
    return grid_ && !grid_->placement().cellRect(cell_.keywordId, cell_.storefront).isEmpty();
}

QString BoardCellAccessible::text(QAccessible::Text t) const {
    if (t != QAccessible::Name || !grid_) return {};
    // The text comes from the same cell view the painter provides, so what is read out follows
    // what the board shows. A keyword without a row gives an empty text.
    for (const auto* row : grid_->placement().rows().ordered)
        if (row->keyword.id == cell_.keywordId)
            return grid_->painter().cellView(*row, cell_.storefront).accessibilityText();
    return {};
}

QRect BoardCellAccessible::rect() const {
    if (!grid_) return {};
    QRectF local = grid_->placement().cellRect(cell_.keywordId, cell_.storefront);
    return QRect(grid_->viewport()->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
}

QAccessible::State BoardCellAccessible::state() const {
    QAccessible::State s;
    s.selectable = true;
    s.focusable = true;
    if (!grid_) return s;
    for (const auto* row : grid_->placement().rows().ordered)
        if (row->keyword.id == cell_.keywordId)
            s.selected = grid_->painter().cellView(*row, cell_.storefront).selected;
    // The cell the arrows stand on holds the keys while the grid does and
    // no head has them.
    s.focused = grid_->hasFocus() && !grid_->keys().focusedHead() && grid_->keys().cursorCell() == cell_;
    return s;
}

}  // namespace quillmere
