#pragma once
#include <span>
#include <string>
#include <string_view>

namespace stillbrook::platform {

// A word of the system's texts that names a macOS-only mechanism, and the word
// for what this platform really uses in its place ("Keychain" -> "keyring").
// The rest of a sentence stays as written.
struct PlatformWord {
    std::string_view mac;
    std::string_view here;
};

// The whole table. On macOS every entry maps a word to itself.
std::span<const PlatformWord> platformWords();

// The word for this platform: the table's replacement, or the word unchanged
// when the table does not name it.
std::string_view word(std::string_view macWord);

// The text with every macOS word of the table replaced by this platform's word
// (longer table entries first, so "System Settings" wins over a shorter one).
std::string localWords(std::string_view text);

}  // namespace stillbrook::platform
