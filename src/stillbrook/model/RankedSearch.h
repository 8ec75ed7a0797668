#pragma once
// The ranked App Store result list of one phrase in one storefront, with the
// notes of what went wrong on the way. Kept light on purpose: the model reads
// `truncatedMarker` from stored check notes without linking store access, so
// this header holds nothing but standard headers and the StoreApp record.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/model/StoreApp.h"

namespace stillbrook {

struct RankedSearch {
    // Part of the note written when the Search API fails and only the web
    // page's (shorter) list is known. Stored check notes are tested for it to
    // tell whether a reading's match count is complete, so the marker and the
    // note that carries it must never drift apart.
    static constexpr std::string_view truncatedMarker = "depth limited to";

    std::vector<StoreApp> apps;  // ranked results, position 1 first
    int webCount = 0;            // apps the web search page gave (0 when it failed)
    int apiCount = 0;            // apps the Search API gave (0 when it failed)
    std::vector<std::string> notes;
    // True when the Search API answered, so the list reaches as deep as the
    // store lets it; false when it ends where the web page ended.
    bool matchesComplete = true;

    // 1-based position of the first app with this id; absent for an absent id,
    // an empty list or an id not listed.
    std::optional<int> rank(const std::optional<std::string>& id) const;

    bool operator==(const RankedSearch&) const = default;
};

}  // namespace stillbrook
