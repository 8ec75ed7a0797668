#pragma once
// User-perceived characters (extended grapheme clusters) of UTF-8 text, with
// a fast path for plain ASCII, which is most of what the store shows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stillbrook::scoring_detail {

// Number of user-perceived characters.
std::size_t charCount(std::string_view text);

// Byte offsets of every character boundary, 0 and text.size() included.
std::vector<std::size_t> charBoundaries(std::string_view text);

// The user-perceived characters of the text, in order.
std::vector<std::string_view> characters(std::string_view text);

// The text in Unicode normalisation form C, so that canonically equivalent
// texts compare equal byte for byte.
std::string nfc(std::string_view text);

// Number of UTF-16 code units.
std::int64_t utf16Count(std::string_view text);

// Unicode scalars of UTF-8 text (an ill-formed sequence gives U+FFFD).
std::u32string scalars(std::string_view text);

// The text lower-cased by the default (root) mapping.
std::string lowerCased(std::string_view text);

}  // namespace stillbrook::scoring_detail
