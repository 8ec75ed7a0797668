/*
 * Turns caption markup with "**" pairs into plain text plus character ranges and back, and edits
 * the accents between the two forms. A toggle runs the whole path: parse the markup, widen the
 * selection to words, test whether it is accented already, then add or cut ranges and build fresh
 * markup. Ranges index the characters of the plain text, not its bytes and not the markup. Before
 * ranges are handed out or written as markers, merge leaves them sorted, apart and non-empty.
 */
#include "stillbrook/composerbase/CaptionMarkup.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/UTF8.h"

namespace stillbrook::CaptionMarkup {

namespace {

constexpr std::string_view marker = "**";

using Chars = Characters;

long count(const Chars& c) {
    return static_cast<long>(c.size());
}

// Judges by the first code point only, so a letter followed by combining marks still counts. An
// ill-formed sequence gives a negative value and is no word character.
bool isWordChar(std::string_view ch) {
    if (ch.empty()) return false;
    UChar32 cp = 0;
    int32_t i = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(ch.data()), i, static_cast<int32_t>(ch.size()), cp);
    if (cp < 0) return false;
    // Apostrophe, right single quote and hyphen belong to words, which keeps "don't" and
    // "well-known" whole when a selection is widened.
    if (cp == 0x27 || cp == 0x2019 || cp == 0x2D) return true;
    return u_isalpha(cp) || u_charType(cp) == U_DECIMAL_DIGIT_NUMBER || u_charType(cp) == U_LETTER_NUMBER ||
           u_charType(cp) == U_OTHER_NUMBER;
}

bool isSpaceAt(const Chars& c, long i) {
    return c[static_cast<std::size_t>(i)] == " ";
}

// Moves the ends past spaces; an all-space range becomes empty at its upper end.
CharRange withoutEndSpaces(const Chars& c, CharRange r) {
    long lo = r.lower, hi = r.upper;
    while (lo < hi && isSpaceAt(c, lo)) ++lo;
    if (lo == hi) return {hi, hi};
    while (hi > lo && isSpaceAt(c, hi - 1)) --hi;
    return {lo, hi};
}

std::string join(const Chars& c, long from, long to) {
    return std::string(c.between(static_cast<std::size_t>(from), static_cast<std::size_t>(to)));
}

}  // namespace

Chars characters(std::string_view given) {
    std::string text = UTF8::valid(given) ? std::string(given) : UTF8::lossy(given);
    if (text.empty()) return {};
    // Too long for 32-bit offsets: one piece, as when no break iterator exists.
    if (text.size() > UINT32_MAX) return Chars(std::move(text), {std::uint32_t(UINT32_MAX)});
    std::vector<std::uint32_t> ends;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // The iterator walks the UTF-8 bytes in place (no UTF-16 copy); its
    // positions are byte offsets.
    UText* walked = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_SUCCESS(status)) it->setText(walked, status);
    if (U_FAILURE(status)) {
        if (walked) utext_close(walked);
        // Without an iterator the text stays whole as one character. Its size is read before the
        // move takes the string away.
        const auto whole = static_cast<std::uint32_t>(text.size());
        return Chars(std::move(text), {whole});
    }
    // At most one character a byte: reserved once, the list never doubles.
    ends.reserve(text.size());
    it->first();
    // next() gives the byte offset after each character, so the start at 0 is not stored: "é!"
    // with a two-byte "é" gives the ends 2 and 3.
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next())
        ends.push_back(static_cast<std::uint32_t>(end));
    // The iterator reads the bytes of text in place, so it is dropped before text is moved into
    // the result.
    it.reset();
    utext_close(walked);
    return Chars(std::move(text), std::move(ends));
}

std::string language(std::string_view locale) {
    std::size_t i = 0;
    while (i < locale.size() && locale[i] == '-') ++i;
    std::string_view rest = locale.substr(i);
    return TextTools::asciiLower(rest.substr(0, rest.find('-')));
}

std::vector<std::string> pieces(std::string_view markup) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = markup.find(marker, start);
        if (at == std::string_view::npos) {
            out.emplace_back(markup.substr(start));
            break;
        }
        out.emplace_back(markup.substr(start, at - start));
        start = at + marker.size();
    }
    // n markers cut the text into n + 1 pieces, so an even count means the last marker has no
    // partner: "a**b" first gives "a" and "b", then the single piece "a**b".
    if (out.size() % 2 == 0) {
        std::string last = std::move(out.back());
        out.pop_back();
        out.back() += std::string(marker) + last;
    }
    return out;
}

Parsed parse(std::string_view markup) {
    Parsed result;
    std::vector<CharRange> accents;
    long position = 0;
    const auto parts = pieces(markup);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const long length = count(characters(parts[i]));
        result.plain += parts[i];
        // Odd pieces lie between two markers: "a**bc**d" gives the plain text "abcd" and the
        // accent [1, 3). An empty pair "****" adds no range.
        if (i % 2 == 1 && length >= 1) accents.push_back({position, position + length});
        position += length;
    }
    result.accents = merge(std::move(accents));
    return result;
}

std::vector<CharRange> merge(std::vector<CharRange> ranges) {
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const CharRange& a, const CharRange& b) { return a.lower < b.lower; });
    std::vector<CharRange> out;
    for (const auto& r : ranges) {
        if (r.empty()) continue;
        // With the ranges sorted by lower end, only the last one kept can meet the next. Touching
        // ranges join too: [0, 2) and [2, 4) become [0, 4).
        if (!out.empty() && r.lower <= out.back().upper)
            out.back().upper = std::max(out.back().upper, r.upper);
        else
            out.push_back(r);
    }
    return out;
}

std::string build(std::string_view plain, const std::vector<CharRange>& accents) {
    const Chars c = characters(plain);
    const long n = count(c);
    std::vector<CharRange> kept;
    for (CharRange r : accents) {
        r.lower = std::clamp(r.lower, 0L, n);
        r.upper = std::clamp(r.upper, 0L, n);
        if (r.empty()) continue;
        r = withoutEndSpaces(c, r);
        if (!r.empty()) kept.push_back(r);
    }
    kept = merge(std::move(kept));
    std::vector<CharRange> joined;
    for (const auto& r : kept) {
        if (!joined.empty()) {
            bool spacesOnly = true;
            // After merge at least one character lies between neighbours. If all of them are
            // spaces, one pair of markers spans both: "one two" with [0, 3) and [4, 7) becomes
            // "**one two**".
            for (long i = joined.back().upper; i < r.lower; ++i) spacesOnly = spacesOnly && isSpaceAt(c, i);
            if (spacesOnly) {
                joined.back().upper = r.upper;
                continue;
            }
        }
        joined.push_back(r);
    }
    std::string out;
    long at = 0;
    for (const auto& r : joined) {
        out += join(c, at, r.lower) + std::string(marker) + join(c, r.lower, r.upper) + std::string(marker);
        at = r.upper;
    }
    return out + join(c, at, n);
}

CharRange snapToWords(std::string_view text, CharRange range, std::string_view locale) {
    const std::string lang = language(locale);
    // For these languages, and for an empty text, the range goes back as given, not even clamped.
    if (lang == "ja" || lang == "zh" || lang == "ko" || text.empty()) return range;
    const Chars c = characters(text);
    const long n = count(c);
    long lo = std::clamp(range.lower, 0L, n);
    long hi = std::max(std::min(range.upper, n), lo);
    auto word = [&](long i) { return isWordChar(c[static_cast<std::size_t>(i)]); };
    // An end moves only when it splits a word: in "hello world", [2, 4) becomes [0, 5).
    if (lo >= 1 && lo < n && word(lo - 1) && word(lo))
        while (lo >= 1 && word(lo - 1) && word(lo)) --lo;
    if (hi >= 1 && hi < n && word(hi - 1) && word(hi))
        while (hi < n && word(hi - 1) && word(hi)) ++hi;
    // A caret just before a word splits nothing, so it takes the word that follows: [6, 6) in
    // "hello world" becomes [6, 11).
    if (hi == lo && lo < n && word(lo))
        while (hi < n && word(hi)) ++hi;
    return withoutEndSpaces(c, {lo, hi});
}

bool isHighlighted(std::string_view markup, CharRange range) {
    if (range.empty()) return false;
    const Parsed p = parse(markup);
    for (long i = range.lower; i < range.upper; ++i) {
        bool inside = false;
        for (const auto& a : p.accents) inside = inside || (i >= a.lower && i < a.upper);
        if (!inside) return false;
    }
    return true;
}

std::string toggle(std::string_view markup, CharRange selection, std::string_view locale) {
    Parsed p = parse(markup);
    const CharRange r = snapToWords(p.plain, selection, locale);
    if (r.empty()) return std::string(markup);
    // A selection accented only in part counts as not highlighted, so it is accented in full
    // rather than cleared.
    if (!isHighlighted(markup, r)) {
        p.accents.push_back(r);
        return build(p.plain, p.accents);
    }
    // Cuts the selection out of each accent it meets and keeps what sticks out on either side: [0,
    // 7) of "one two" less [4, 7) leaves [0, 4), which build trims and writes as "**one** two".
    std::vector<CharRange> left;
    for (const auto& a : p.accents) {
        if (a.upper <= r.lower || a.lower >= r.upper) {
            left.push_back(a);
            continue;
        }
        if (a.lower < r.lower) left.push_back({a.lower, r.lower});
        if (a.upper > r.upper) left.push_back({r.upper, a.upper});
    }
    return build(p.plain, left);
}

}  // namespace stillbrook::CaptionMarkup
