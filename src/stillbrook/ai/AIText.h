#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stillbrook::AIText {

// Text helpers of the AI area. Lengths count user-perceived characters
// (extended grapheme clusters), as the user reads them.

// The first `count` characters of the text (all of it when shorter).
std::string prefixCharacters(std::string_view text, std::size_t count);
// Number of characters.
std::size_t characterCount(std::string_view text);

// Splits at every line break (LF, VT, FF, CR, CRLF as one, U+0085, U+2028,
// U+2029); empty lines are dropped.
std::vector<std::string> splitLines(std::string_view text);

// The whole content of a file; absent when it cannot be read.
std::optional<std::string> readFile(const std::string& path);
// Standard base64 with padding.
std::string base64(const std::string& bytes);

// A new random UUID in upper-case text form (8-4-4-4-12).
std::string newUUID();

}  // namespace stillbrook::AIText
