#pragma once
// The board screen's own values: the add and search texts, the scope of a new
// keyword, the sort key, the keyboard cursor, the selected listing cell and
// the sideways offset. They live as long as the screen and are never stored.
// Each setter announces only a real change.
#include <QObject>
#include <optional>
#include <string>

#include "quillmere/boardrules/BoardLogic.h"

namespace quillmere {

// How far the grid is scrolled sideways; only the pinned column follows it.
class HScroll : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    double x() const { return x_; }
    // Negative or not-a-number offsets count as 0; an equal value is not written.
    void setX(double x);

Q_SIGNALS:
    void changed();

private:
    double x_ = 0;
};

class BoardState : public QObject {
    Q_OBJECT
public:
    explicit BoardState(QObject* parent = nullptr);

    std::string newKeyword;
    const std::string& scope() const { return scope_; }
    const std::string& sort() const { return sort_; }
    const std::string& search() const { return search_; }
    const std::optional<CellRef>& cursor() const { return cursor_; }
    const std::optional<ListingRef>& listingSel() const { return listingSel_; }
    bool gridFocused() const { return gridFocused_; }
    HScroll& hs() { return hs_; }

    void setScope(const std::string& scope);
    void setSort(const std::string& sort);
    void setSearch(const std::string& search);
    void setCursor(const std::optional<CellRef>& cursor);
    void setListingSel(const std::optional<ListingRef>& ref);
    void setGridFocused(bool focused);

Q_SIGNALS:
    void scopeChanged();
    void sortChanged();
    void searchChanged();
    void cursorChanged();
    void listingSelChanged();
    void gridFocusChanged();

private:
    std::string scope_ = "all";
    std::string sort_ = "verdict";
    std::string search_;
    std::optional<CellRef> cursor_;
    std::optional<ListingRef> listingSel_;
    bool gridFocused_ = false;
    HScroll hs_;
};

}  // namespace quillmere
