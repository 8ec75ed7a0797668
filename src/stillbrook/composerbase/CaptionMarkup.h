#pragma once
// Caption accents kept inline between pairs of "**". Positions count
// user-perceived characters of the plain text; ranges are half-open.
#include <cstddef>
#include <cstdint>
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

// The user-perceived characters of a UTF-8 text, in order: the text once and
// where each character ends, so a long text costs a few bytes a character
// (a list of strings would cost some forty).
class Characters {
public:
    Characters() = default;
    Characters(std::string text, std::vector<std::uint32_t> ends)
        : text_(std::move(text)), ends_(std::move(ends)) {}

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::string_view operator[](std::size_t i) const {
        const std::size_t from = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(from, ends_[i] - from);
    }
    // The characters [from, to) as one text.
    std::string_view between(std::size_t from, std::size_t to) const {
        if (to <= from) return {};
        const std::size_t start = from == 0 ? 0 : ends_[from - 1];
        return std::string_view(text_).substr(start, ends_[to - 1] - start);
    }

    class const_iterator {
    public:
        const_iterator(const Characters* of, std::size_t at) : of_(of), at_(at) {}
        std::string_view operator*() const { return (*of_)[at_]; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        const Characters* of_;
        std::size_t at_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    std::string text_;
    std::vector<std::uint32_t> ends_;  // byte offset after each character
};

// Bad UTF-8 is read with U+FFFD in place of each ill-formed part.
Characters characters(std::string_view text);

// The language of a locale code: the first non-empty piece before a "-",
// lower-cased ("zh-Hans" -> "zh"); "_" is no separator.
std::string language(std::string_view locale);

}  // namespace CaptionMarkup

}  // namespace stillbrook
