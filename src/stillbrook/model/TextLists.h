#pragma once
// Lists of texts kept in order: whether one holds a text, and adding a text
// only once.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace stillbrook::TextTools {

// Whether the list holds the text, byte for byte.
inline bool listed(const std::vector<std::string>& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Appends the text unless the list holds it already.
inline void addOnce(std::vector<std::string>& list, const std::string& text) {
    if (!listed(list, text)) list.push_back(text);
}

}  // namespace stillbrook::TextTools
