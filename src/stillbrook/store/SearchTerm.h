#pragma once
// The longest phrase a store search takes. Phrases come from outside (agent
// arguments, imported files); one far longer than any search box holds would
// only make a request the store or the network refuses with a sentence that
// blames the connection, so it is turned away before any request.
#include <cstddef>
#include <string>
#include <string_view>

namespace stillbrook::SearchTerm {

// In characters (code points), as the search boxes count them.
inline constexpr std::size_t maxCharacters = 100;

inline std::size_t characters(std::string_view phrase) {
    std::size_t count = 0;
    for (char c : phrase) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

inline bool fits(std::string_view phrase) {
    return characters(phrase) <= maxCharacters;
}

// The phrase's first characters, for a sentence that names it.
inline std::string shown(std::string_view phrase, std::size_t keep = 40) {
    std::size_t bytes = 0;
    for (std::size_t taken = 0; bytes < phrase.size() && taken < keep; ++taken) {
        ++bytes;
        while (bytes < phrase.size() && (static_cast<unsigned char>(phrase[bytes]) & 0xC0) == 0x80) ++bytes;
    }
    return std::string(phrase.substr(0, bytes)) + (bytes < phrase.size() ? "\u2026" : "");
}

// "The phrase “…” is 150000 characters long; a store search takes at most 100."
inline std::string tooLong(std::string_view phrase) {
    return "The phrase \u201C" + shown(phrase) + "\u201D is " + std::to_string(characters(phrase)) +
           " characters long; a store search takes at most " + std::to_string(maxCharacters) + ".";
}

}  // namespace stillbrook::SearchTerm
