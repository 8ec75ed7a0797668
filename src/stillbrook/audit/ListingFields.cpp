/*
 * Holds the word list, length checks and JSON form of a listing's text fields. Lengths all go
 * through one function, so the counts shown and the limit test cannot disagree.
 */
#include "stillbrook/audit/ListingFields.h"

#include <nlohmann/json.hpp>

#include "stillbrook/model/TextTools.h"

namespace stillbrook {

std::vector<std::string> ListingFields::indexedWords() const {
    std::vector<std::string> out = TextTools::words(name);
    auto append = [&out](std::vector<std::string> more) {
        // The vector is taken by value, so its strings can be moved out instead of copied.
        out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    };
    append(TextTools::words(subtitle));
    // Terms are split into words again, so the words of a multi-word term are indexed one by one.
    for (const std::string& term : TextTools::keywordField(keywords)) append(TextTools::words(term));
    return out;
}

std::int64_t ListingFields::length(std::string_view text) {
    return TextTools::limitCount(text);
}

// Callers read these by position, as the report does, so the order must stay name, subtitle,
// keywords.
std::array<std::int64_t, 3> ListingFields::counts() const {
    return {length(name), length(subtitle), length(keywords)};
}

std::vector<std::string> ListingFields::overLimit() const {
    std::vector<std::string> out;
    // A text exactly at its limit passes: 30 is fine, 31 is over.
    if (length(name) > 30) out.push_back("name");
    if (length(subtitle) > 30) out.push_back("subtitle");
    if (length(keywords) > 100) out.push_back("keywords");
    if (promo && length(*promo) > 170) out.push_back("promo");
    return out;
}

nlohmann::json ListingFields::toJson() const {
    nlohmann::json j{{"name", name}, {"subtitle", subtitle}, {"keywords", keywords}};
    // An absent field gets no key, while a present but empty one is written as "", so the two stay
    // distinct when read back.
    if (promo) j["promo"] = *promo;
    if (description) j["description"] = *description;
    return j;
}

std::optional<ListingFields> ListingFields::fromJson(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    ListingFields out;
    // Each key is paired with a pointer to its member, so one loop body applies the same test to
    // all three.
    for (auto [key, field] : {std::pair{"name", &out.name}, std::pair{"subtitle", &out.subtitle},
                              std::pair{"keywords", &out.keywords}}) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) return std::nullopt;
        *field = it->get<std::string>();
    }
    for (auto [key, field] : {std::pair{"promo", &out.promo}, std::pair{"description", &out.description}}) {
        auto it = j.find(key);
        // Null counts as missing here, but another wrong type still refuses the whole record.
        if (it == j.end() || it->is_null()) continue;
        if (!it->is_string()) return std::nullopt;
        *field = it->get<std::string>();
    }
    return out;
}

}  // namespace stillbrook
