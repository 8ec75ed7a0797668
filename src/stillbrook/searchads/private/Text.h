#pragma once
// Small text helpers of the Search Ads area.
#include <string>
#include <string_view>

#include "stillbrook/model/UTF8.h"

namespace stillbrook::adstext {

// The text without the given characters at either end.
inline std::string trim(std::string_view text, std::string_view characters = " \t\r\n") {
    const auto first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) return "";
    const auto last = text.find_last_not_of(characters);
    return std::string(text.substr(first, last - first + 1));
}

// The first `count` characters (code points) of text that is valid UTF-8.
inline std::string prefix(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n) {
        const std::size_t length = UTF8::sequenceLength(text, at);
        at += length == 0 ? 1 : length;
    }
    return text.substr(0, at);
}

}  // namespace stillbrook::adstext
