#pragma once
// A search phrase tracked for one app; one row of table `keywords`. Its
// per-market phrases live in table `terms`.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct Row;

struct Keyword {
    std::int64_t id = 0;
    std::int64_t appId = 0;
    std::string label;             // English phrase, stored normalised
    std::string scope = "all";     // "all", "english" or "local"
    std::string section = "idea";  // "listing" keywords show first
    bool hidden = false;
    std::optional<std::string> why;
    std::string created;  // moment text
    int sort = 0;

    bool operator==(const Keyword&) const = default;

    // Reads a row of `keywords`; never fails.
    static Keyword fromRow(const Row& row);

    nlohmann::json toJson() const;
    // Strict: every key but "why" is required.
    static std::optional<Keyword> fromJson(const nlohmann::json& json);

    // The refusal of a label with nothing one can see (TextTools::phrase).
    static constexpr const char* blankLabel =
        "A keyword needs a phrase with at least one letter, digit or sign; blank and invisible "
        "characters alone are not one. Nothing was changed.";
    // The one rule of a label, wherever a keyword is added or renamed: the
    // label in its stored form (TextTools::phrase); RefusalError(blankLabel)
    // when that holds nothing one can see.
    static std::string storedLabel(std::string_view label);
};

// The key of one cell, a keyword in a storefront, in a table kept in memory:
// "<keyword id>|<storefront>".
inline std::string cellKey(std::int64_t keywordId, const std::string& storefront) {
    return std::to_string(keywordId) + "|" + storefront;
}

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::Keyword> {
    std::size_t operator()(const stillbrook::Keyword& value) const noexcept;
};
