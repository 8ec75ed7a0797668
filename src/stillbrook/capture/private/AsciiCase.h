#pragma once
// Case changes of ASCII letters only: the simulator's names, locales and
// answers are compared by their ASCII letters; other characters stay.
#include <string>

namespace stillbrook::capture_detail {

inline std::string asciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

inline std::string asciiUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace stillbrook::capture_detail
