#pragma once
// Small text helpers the readers share.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook::ImportText {

// The number of characters (code points) of UTF-8 text.
std::size_t characters(std::string_view text);
// The first `count` characters of UTF-8 text (all of it when shorter).
std::string prefix(std::string_view text, std::size_t count);
// The text without its NUL characters: a file's text may hold them (as bytes
// or as JSON escapes), and stored text must not, since readers of the
// database stop at the first.
std::string withoutNUL(std::string text);
// A storefront code as the lines of the earlier tool write it: lower-cased,
// spaces and tabs trimmed, "uk" read as "gb".
std::string storefrontCode(std::string_view code);
// The member as a string (without NUL characters), when it is one.
std::optional<std::string> stringMember(const nlohmann::json& object, const char* key);
// The scale of the popularity and difficulty scores the outside tools give:
// a number off it is no reading, and the row holding it is left out.
inline constexpr int scaleLowest = 0;
inline constexpr int scaleHighest = 100;
// Apple's weekly chart starts at 1: it never gives 0.
inline constexpr int chartLowest = 1;
// The member as an integer, when it is a JSON number without a fraction.
std::optional<long long> integerMember(const nlohmann::json& object, const char* key);
// A member that may be left out: none inside when it is absent or null, the
// value inside when it is of its type, and no answer at all when it holds
// anything else (a row holding such a value is left out): a whole number
// from `lowest` up to the largest int, or a string.
std::optional<std::optional<int>> wholeOrNone(const nlohmann::json& object, const char* key, int lowest);
std::optional<std::optional<std::string>> stringOrNone(const nlohmann::json& object, const char* key);

}  // namespace stillbrook::ImportText
