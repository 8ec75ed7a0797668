#pragma once
// Caption accents kept inline between pairs of "**". Positions count
// user-perceived characters of the plain text; ranges are half-open.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stillbrook {

struct CharRange {
    long lower = 0;
    long upper = 0;
    bool empty() const { return upper <= lower; }
    bool operator==(const CharRange&) const = default;
};

namespace CaptionMarkup {

struct Parsed {
    std::string plain;
    std::vector<CharRange> accents;
    bool operator==(const Parsed&) const = default;
};

// The pieces between markers, markers dropped; an unpaired last marker stays
// in the text (shared with the page builder, which draws the odd pieces as
// accents).
std::vector<std::string> pieces(std::string_view markup);

Parsed parse(std::string_view markup);
std::string build(std::string_view plain, const std::vector<CharRange>& accents);
std::vector<CharRange> merge(std::vector<CharRange> ranges);
CharRange snapToWords(std::string_view text, CharRange range, std::string_view locale);
bool isHighlighted(std::string_view markup, CharRange range);
std::string toggle(std::string_view markup, CharRange selection, std::string_view locale);

// The user-perceived characters of UTF-8 text, in order.
std::vector<std::string> characters(std::string_view text);

// The language of a locale code: the first non-empty piece before a "-",
// lower-cased ("zh-Hans" -> "zh"); "_" is no separator.
std::string language(std::string_view locale);

}  // namespace CaptionMarkup

}  // namespace stillbrook
