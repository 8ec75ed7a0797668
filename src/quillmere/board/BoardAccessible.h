#pragma once
// The board grid for assistive technologies: one container named "Keyword
// board, n keywords by m markets" whose children are the market heads (each
// a button that sorts by rank there), then the cells in view, each one
// button element with the cell's spoken description, then each market's
// row of searched-listing chips in view, one text element each, then the
// remove button of each suggested row in view.
#include <QAccessibleWidget>
#include <QPointer>
#include <map>
#include <string>

#include "quillmere/model/Navigation.h"
#include "quillmere/parts/LeafAccessible.h"

namespace quillmere {

class BoardGrid;

// Installs the factory that gives every BoardGrid its interface; once.
void installBoardAccessibility();

class BoardGridAccessible : public QAccessibleWidget {
public:
    explicit BoardGridAccessible(BoardGrid* grid);
    ~BoardGridAccessible() override;
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    // The head the keys are on, else the cursor's cell while it shows.
    QAccessibleInterface* focusChild() const override;
    BoardGrid* grid() const;

private:
    QAccessibleInterface* cellInterface(const CellRef& cell) const;
    QAccessibleInterface* headInterface(const std::string& market) const;
    QAccessibleInterface* claimsInterface(const std::string& market) const;
    QAccessibleInterface* removeInterface(std::int64_t keywordId) const;
    mutable std::map<std::int64_t, QAccessible::Id> removes_;
    mutable std::map<CellRef, QAccessible::Id> cells_;
    mutable std::map<std::string, QAccessible::Id> heads_;
    mutable std::map<std::string, QAccessible::Id> claims_;
};

// A market head: named "<market>, size x.x[, own phrase list]. Sort by
// rank", described by its help text; its press action is the head's click.
class BoardHeadAccessible : public LeafAccessible, public QAccessibleActionInterface {
public:
    BoardHeadAccessible(BoardGrid* grid, std::string market);
    bool isValid() const override;
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    const std::string& market() const { return market_; }

private:
    QPointer<BoardGrid> grid_;
    std::string market_;
};

// A market's row of searched-listing chips: one text element (the chips
// are not exposed one by one) named "Searched listings: " and all its chips.
class BoardClaimsAccessible : public LeafAccessible {
public:
    BoardClaimsAccessible(BoardGrid* grid, std::string market);
    bool isValid() const override;
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::State state() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    const std::string& market() const { return market_; }

private:
    QPointer<BoardGrid> grid_;
    std::string market_;
};

// A suggested row's remove button: named "Remove " and the keyword's label,
// described by its help text; its press action removes the suggestion.
class BoardRemoveAccessible : public LeafAccessible, public QAccessibleActionInterface {
public:
    BoardRemoveAccessible(BoardGrid* grid, std::int64_t keywordId);
    bool isValid() const override;
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::State state() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::Button; }
    void* interface_cast(QAccessible::InterfaceType type) override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    std::int64_t keywordId() const { return keywordId_; }

private:
    QPointer<BoardGrid> grid_;
    std::int64_t keywordId_;
};

class BoardCellAccessible : public LeafAccessible {
public:
    BoardCellAccessible(BoardGrid* grid, CellRef cell);
    bool isValid() const override;
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::State state() const override;
    // A cell of the table, heard with its keyword (row) and market (column).
    QAccessible::Role role() const override { return QAccessible::Cell; }
    const CellRef& cell() const { return cell_; }

private:
    QPointer<BoardGrid> grid_;
    CellRef cell_;
};

}  // namespace quillmere
