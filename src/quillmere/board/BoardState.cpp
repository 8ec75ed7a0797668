/*
 * Holds the board screen's values and signals their changes, which is how the toolbar learns of
 * them. The constructor sets the search text without a signal, so a widget built later reads its
 * first text from search().
 */
#include "quillmere/board/BoardState.h"
#include "quillmere/model/Assign.h"

#include <cmath>

namespace quillmere {

void HScroll::setX(double x) {
    // NaN needs its own test: NaN < 0 is false and NaN equals nothing, so it would be stored and
    // signalled on each call.
    if (std::isnan(x) || x < 0) x = 0;
    if (x == x_) return;
    x_ = x;
    Q_EMIT changed();
}

BoardState::BoardState(QObject* parent) : QObject(parent) {
    // The search hook is read once, as the field's first text.
    if (BoardHooks::search) search_ = *BoardHooks::search;
}

void BoardState::setScope(const std::string& scope) {
    if (assign(scope_, scope)) Q_EMIT scopeChanged();
}
void BoardState::setSort(const std::string& sort) {
    if (assign(sort_, sort)) Q_EMIT sortChanged();
}
void BoardState::setSearch(const std::string& search) {
    if (assign(search_, search)) Q_EMIT searchChanged();
}
void BoardState::setCursor(const std::optional<CellRef>& cursor) {
    if (assign(cursor_, cursor)) Q_EMIT cursorChanged();
}
void BoardState::setListingSel(const std::optional<ListingRef>& ref) {
    if (assign(listingSel_, ref)) Q_EMIT listingSelChanged();
}
void BoardState::setGridFocused(bool focused) {
    if (assign(gridFocused_, focused)) Q_EMIT gridFocusChanged();
}

}  // namespace quillmere
