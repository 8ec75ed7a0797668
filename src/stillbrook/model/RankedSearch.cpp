/*
 * Looks up an app's place by scanning the ranked list from the top.
 */
#include "stillbrook/model/RankedSearch.h"

namespace stillbrook {

std::optional<int> RankedSearch::rank(const std::optional<std::string>& id) const {
    if (!id) return std::nullopt;
    // A match at index 0 returns 1; a repeated id keeps its best place.
    for (size_t i = 0; i < apps.size(); ++i)
        if (apps[i].id == *id) return static_cast<int>(i) + 1;
    return std::nullopt;
}

}  // namespace stillbrook
