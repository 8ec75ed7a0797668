#pragma once
// ICU regular expressions and user-perceived characters, shared by the page
// builder and the template rules. Template rules are matched with ICU's
// meaning of \s, \w and case-insensitive matching, never std::regex.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "stillbrook/model/UnicodeText.h"

namespace stillbrook::TextMatch {

// The text tools' conversions, by their short names here.
using TextTools::unicode;
using TextTools::utf8;

// A compiled constant expression, kept for the life of the process; a
// matcher is made per use from it. An expression that does not compile is
// a programming error and aborts.
const icu::RegexPattern& compile(const char* expression, uint32_t flags = 0);

// One match: the whole matched text and its groups (empty for a group that
// took no part).
struct Match {
    std::string text;
    std::vector<std::string> groups;  // groups[0] is group 1
    std::vector<bool> took;           // whether each group took part
};
// Every match, left to right.
std::vector<Match> findAll(const icu::RegexPattern& pattern, const icu::UnicodeString& text);
// Group 1 of every match.
std::vector<std::string> captures(const icu::RegexPattern& pattern, const icu::UnicodeString& text);
// Whether the expression matches anywhere.
bool found(const icu::RegexPattern& pattern, const icu::UnicodeString& text);
// Whether the expression matches the whole text.
bool whole(const icu::RegexPattern& pattern, std::string_view text);
// The number of matches.
std::size_t count(const icu::RegexPattern& pattern, const icu::UnicodeString& text);

// The user-perceived characters (grapheme clusters) of a text.
std::vector<std::string> graphemes(std::string_view text);
// The first n user-perceived characters; the whole text when shorter.
std::string prefix(std::string_view text, std::size_t n);

}  // namespace stillbrook::TextMatch
