#pragma once
// Small text helpers of the App Store Connect area.
#include <algorithm>
#include <string>

namespace stillbrook::asctext {

// The first `count` code points of UTF-8 text (all of it when shorter).
inline std::string firstCharacters(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n) {
        auto c = static_cast<unsigned char>(text[at]);
        at += c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    }
    return text.substr(0, std::min(at, text.size()));
}

}  // namespace stillbrook::asctext
