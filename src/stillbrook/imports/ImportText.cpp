/*
 * Measures and cleans imported text and reads single members out of JSON objects. Text taken from
 * JSON here loses its NUL characters. stringMember and integerMember give none both for an absent
 * member and for one of the wrong type, while wholeOrNone and stringOrNone keep these apart: an
 * inner none means absent or null, an outer none means an unusable value.
 */
#include "stillbrook/imports/private/ImportText.h"
#include "stillbrook/model/TextTools.h"

#include <climits>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <nlohmann/json.hpp>

namespace stillbrook::ImportText {

std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    // UTF-8 continuation bytes have the top bits 10 and are passed over, so "é", two bytes long,
    // counts once.
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

std::string prefix(std::string_view text, std::size_t count) {
    std::size_t bytes = 0;
    // Each round takes a lead byte and its continuation bytes, so the cut never splits a
    // character: two characters of "né!" are three bytes.
    for (std::size_t taken = 0; bytes < text.size() && taken < count; ++taken) {
        ++bytes;
        while (bytes < text.size() && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) ++bytes;
    }
    return std::string(text.substr(0, bytes));
}

std::string storefrontCode(std::string_view code) {
    // Lower-casing and trimming come before the comparison, so " UK " also becomes "gb".
    std::string out = TextTools::trimSpaces(TextTools::unicodeLower(code));
    return out == "uk" ? "gb" : out;
}

std::string withoutNUL(std::string text) {
    std::erase(text, '\0');
    return text;
}

std::optional<std::string> stringMember(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return withoutNUL(it->get<std::string>());
}

std::optional<long long> integerMember(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<long long>();
    return std::nullopt;
}

std::optional<std::optional<int>> wholeOrNone(const nlohmann::json& object, const char* key, int lowest) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::optional<int>();
    // A whole number written with a fraction or an exponent (3.0, 1e308) is
    // read as a double by the parser: no count the other tool writes.
    if (it->is_number_unsigned()) {
        // Read as unsigned so that a value too large for a signed 64-bit number stays large and
        // fails the upper bound, instead of turning negative.
        const auto value = it->get<unsigned long long>();
        if (lowest >= 0 && value >= unsigned(lowest) && value <= unsigned(INT_MAX))
            return std::optional<int>(int(value));
        return std::nullopt;
    }
    // Also true for unsigned numbers, but those have returned above, so only signed ones get here.
    if (it->is_number_integer()) {
        const auto value = it->get<long long>();
        if (value >= lowest && value <= INT_MAX) return std::optional<int>(int(value));
    }
    return std::nullopt;
}

std::optional<std::optional<std::string>> stringOrNone(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::optional<std::string>();
    if (!it->is_string()) return std::nullopt;
    return std::optional<std::string>(withoutNUL(it->get<std::string>()));
}

}  // namespace stillbrook::ImportText
