#include "quillmere/board/BoardState.h"
#include "quillmere/model/Assign.h"

#include <cmath>

namespace quillmere {

void HScroll::setX(double x) {
    if (std::isnan(x) || x < 0) x = 0;
    if (x == x_) return;
    x_ = x;
    emit changed();
}

BoardState::BoardState(QObject* parent) : QObject(parent) {
    // The search hook is read once, as the field's first text.
    if (BoardHooks::search) search_ = *BoardHooks::search;
}

void BoardState::setScope(const std::string& scope) {
    if (assign(scope_, scope)) emit scopeChanged();
}
void BoardState::setSort(const std::string& sort) {
    if (assign(sort_, sort)) emit sortChanged();
}
void BoardState::setSearch(const std::string& search) {
    if (assign(search_, search)) emit searchChanged();
}
void BoardState::setCursor(const std::optional<CellRef>& cursor) {
    if (assign(cursor_, cursor)) emit cursorChanged();
}
void BoardState::setListingSel(const std::optional<ListingRef>& ref) {
    if (assign(listingSel_, ref)) emit listingSelChanged();
}
void BoardState::setGridFocused(bool focused) {
    if (assign(gridFocused_, focused)) emit gridFocusChanged();
}

}  // namespace quillmere
