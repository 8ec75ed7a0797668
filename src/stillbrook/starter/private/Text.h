#pragma once
// Text helpers the engine's files share: NFC form, user-perceived characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stillbrook::Starter::detail {

// How much of a listing's description the engine reads.
constexpr std::size_t descriptionChars = 6000;
// The hint position of a phrase Apple never suggested: after every real one.
constexpr int noHint = 99;

std::string nfc(std::string_view text);
std::int64_t chars(std::string_view text);
// The first `count` user-perceived characters of the text.
std::string prefixChars(std::string_view text, std::int64_t count);
// Every character is a number (digits and other number characters).
bool numericOnly(std::string_view word);
std::string join(const std::vector<std::string>& words, std::string_view glue = " ");

}  // namespace stillbrook::Starter::detail
