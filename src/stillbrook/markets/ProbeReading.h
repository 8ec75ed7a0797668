#pragma once
// The stored result of one indexing probe: a word placed only in one locale's
// listing, then searched for in one storefront.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct ProbeReading {
    std::string storefront;   // storefront code searched
    std::string locale;       // listing locale that carried the probe word
    std::string probe;        // the probe word
    std::optional<int> rank;  // rank the app was found at; absent when not found
    bool reads = false;       // whether the storefront found the app by the word
    std::string measured;     // day of the reading, yyyy-MM-dd

    bool operator==(const ProbeReading&) const = default;

    // Keys as the field names; "rank" only when present.
    nlohmann::json toJson() const;
    // Strict: every key but "rank" is required and must have its type.
    static std::optional<ProbeReading> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::ProbeReading> {
    std::size_t operator()(const stillbrook::ProbeReading& p) const noexcept;
};
