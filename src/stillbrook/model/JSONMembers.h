#pragma once
// Reading one member of a parsed JSON object, for the readers of outside
// answers: a value is taken only when it is there with the expected type.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace stillbrook::JSON {

// The member under the key, or null when the value is no object or has no
// such member. Takes either JSON flavour (nlohmann::json, ordered_json).
template <class J, class Key>
const J* member(const J& parent, const Key& key) {
    if (!parent.is_object()) return nullptr;
    auto it = parent.find(key);
    return it == parent.end() ? nullptr : &*it;
}

// The member's text when the object holds it as a string; absent otherwise
// (no such member, another type, or a value that is no object).
inline std::optional<std::string> stringMember(const nlohmann::json& object, const char* key) {
    const nlohmann::json* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

}  // namespace stillbrook::JSON
