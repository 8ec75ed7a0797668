#pragma once
// Codes the program works under (App Store Connect locales, storefronts) are
// ones it knows, and a Google Play package name has a package name's form:
// the facade's work refuses any other before anything is written or started,
// naming the code, so the window, the MCP server and every mode meet the same
// rule. A code stored under a name nobody can read or the stores do not know
// would file entries that no screen shows and no check can reach.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Error.h"

namespace stillbrook::KnownCodes {

// The longest code named in a refusal, in characters; the rest is cut.
inline constexpr std::size_t namedCharacters = 24;
// The longest package name Google Play takes, in bytes.
inline constexpr std::size_t packageMaxBytes = 255;

// The code as a refusal names it: printable ASCII as it stands, every other
// character (a space, a blank or invisible one, any letter beyond ASCII) as
// U+XXXX, so that a code one cannot see is still named.
inline std::string named(std::string_view code) {
    std::string out;
    std::size_t shown = 0;
    std::size_t i = 0;
    while (i < code.size() && shown < namedCharacters) {
        const auto byte = static_cast<unsigned char>(code[i]);
        if (byte > 0x20 && byte < 0x7f) {
            out += static_cast<char>(byte);
            ++i;
            ++shown;
            continue;
        }
        std::size_t length = byte < 0x80 ? 1 : byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
        if (i + length > code.size()) length = 1;
        char32_t point = length == 1 ? byte : byte & (0x7f >> length);
        for (std::size_t k = 1; k < length; ++k)
            point = (point << 6) | (static_cast<unsigned char>(code[i + k]) & 0x3f);
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(point));
        if (!out.empty() && out.back() != ' ') out += ' ';
        out += buffer;
        out += ' ';
        i += length;
        ++shown;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (i < code.size()) out += "\u2026";
    return "\"" + out + "\"";
}

// An App Store Connect locale code ("en-US", "ja"), or the Google Play form
// of one ("ja-JP"), as written: case and spacing are part of the code.
inline bool isLocale(std::string_view code) {
    return Locales::isKnown(code);
}

inline std::string localeRefusal(const std::string& what, std::string_view code) {
    return what + " " + named(code) +
           " is not a locale Tessarine knows; use an App Store Connect locale code such as en-US or ja. "
           "Nothing was changed.";
}

inline void requireLocale(std::string_view code, const std::string& what = "The locale") {
    if (!isLocale(code)) throw RefusalError(localeRefusal(what, code));
}

inline void requireLocales(const std::vector<std::string>& codes, const std::string& what = "The locale") {
    for (const auto& code : codes) requireLocale(code, what);
}

// A storefront of the table, in any case and with "uk" for "gb"
// (Markets::normalize).
inline void requireStorefront(std::string_view code, const std::string& what = "The storefront") {
    if (!Markets::find(code))
        throw RefusalError(what + " " + named(code) +
                           " is not a storefront Tessarine knows; use a two-letter code such as us or de "
                           "(see the market list). Nothing was changed.");
}

inline void requireStorefronts(const std::vector<std::string>& codes,
                               const std::string& what = "The storefront") {
    for (const auto& code : codes) requireStorefront(code, what);
}

// A Google Play package name: two or more parts joined by dots, each an ASCII
// letter followed by letters, digits or underscores ("com.example.app").
inline bool isPackageName(std::string_view name) {
    if (name.empty() || name.size() > packageMaxBytes) return false;
    std::size_t parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = name.find('.', start);
        const std::string_view part =
            name.substr(start, dot == std::string_view::npos ? name.npos : dot - start);
        const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
        if (part.empty() || !letter(part.front())) return false;
        if (!std::all_of(part.begin(), part.end(),
                         [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '_'; }))
            return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts >= 2;
}

inline void requirePackageName(std::string_view name) {
    if (!isPackageName(name))
        throw RefusalError(
            "The Google Play package " + named(name) +
            " is not a package name; it is written like com.example.app. Nothing was changed.");
}

}  // namespace stillbrook::KnownCodes
