#pragma once
// A count or a rank written for a sentence or a table, with the caller's
// stand-in where there is none.
#include <optional>
#include <string>
#include <string_view>

namespace stillbrook::TextTools {

// The number in decimal, or `absent` when there is none.
inline std::string numberOr(const std::optional<int>& value, std::string_view absent) {
    return value ? std::to_string(*value) : std::string(absent);
}

}  // namespace stillbrook::TextTools
