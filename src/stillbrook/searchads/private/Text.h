#pragma once
// Small text helpers of the Search Ads area.
#include <string>
#include <string_view>

#include "stillbrook/model/UTF8.h"

namespace stillbrook::adstext {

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
