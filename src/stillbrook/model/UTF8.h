#pragma once
// Checking and mending UTF-8 from outside: store pages, answers, files and
// user text arrive as bytes that may not be UTF-8 at all.
#include <cstddef>
#include <string>
#include <string_view>

namespace stillbrook::UTF8 {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing past U+10FFFF).
bool valid(std::string_view bytes);

// The length of the well-formed sequence that starts at bytes[i] (1 for an
// ASCII byte); 0 when none starts there.
std::size_t sequenceLength(std::string_view bytes, std::size_t i);

// The bytes as UTF-8 text, every ill-formed part replaced by U+FFFD (one per
// maximal ill-formed prefix, as the Unicode standard recommends).
std::string lossy(std::string_view bytes);

}  // namespace stillbrook::UTF8
