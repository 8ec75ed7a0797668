#pragma once
// One measured phrase in one storefront: where the app ranks for it, its demand
// and difficulty. Part of the audit record; the listing prompts read it.
#include <optional>
#include <string>

namespace stillbrook {

struct PhraseMeasure {
    std::string phrase;
    std::string storefront;
    std::optional<int> rank;
    std::optional<int> demand;
    std::string demandSource;  // where the demand figure comes from
    int difficulty = 0;
    std::string measured;  // day text

    bool operator==(const PhraseMeasure&) const = default;
};

}  // namespace stillbrook
