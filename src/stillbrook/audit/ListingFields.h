#pragma once
// The text fields of one listing as the audit, the publish plan and the
// listing analysis read them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct ListingFields {
    std::string name;
    std::string subtitle;
    std::string keywords;  // the comma-separated keyword field
    std::optional<std::string> promo{};
    std::optional<std::string> description{};

    bool operator==(const ListingFields&) const = default;

    // The words the store indexes: the words of the name, then of the
    // subtitle, then of each keyword-field term, repeats kept.
    std::vector<std::string> indexedWords() const;

    // The store's length of a text: the larger of its user-perceived
    // characters and its UTF-16 units. Every limit test uses it.
    static std::int64_t length(std::string_view text);
    // The lengths of name, subtitle and keyword field.
    std::array<std::int64_t, 3> counts() const;

    // The fields over Apple's limits, in this order: "name" (over 30),
    // "subtitle" (over 30), "keywords" (over 100), "promo" (present and over
    // 170); lengths as the store counts them. The description takes no part.
    std::vector<std::string> overLimit() const;

    nlohmann::json toJson() const;
    // Strict: name, subtitle and keywords are required strings; promo and
    // description may be missing or null.
    static std::optional<ListingFields> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook
