/*
 * Cuts UTF-8 text into user-perceived characters and offers the related counts, normal form,
 * scalars and lower-casing, mostly through ICU. The grapheme functions and the normaliser first
 * test for ASCII without a carriage return, where bytes and characters coincide, and convert to
 * UTF-16 only when that test fails. ICU then reports boundaries as UTF-16 positions, which are
 * translated back to byte offsets so that slices stay views into the caller's own text. The one
 * lasting state is a break iterator per thread.
 */
#include "stillbrook/scoring/private/Chars.h"

#include "stillbrook/model/TextTools.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace stillbrook::scoring_detail {

namespace {

// CR LF is one character, so only ASCII without a carriage return is counted
// byte by byte.
bool plainAscii(std::string_view text) {
    // "a\r\nb" has four bytes but three characters, so it must fail here. Empty text passes and
    // takes the fast path.
    for (unsigned char c : text) {
        if (c >= 0x80 || c == '\r') return false;
    }
    return true;
}

// An iterator carries its text and position, so threads cannot share one. The thread keeps
// ownership. A failed creation is remembered as null, and that thread then stays on the code point
// fallback.
icu::BreakIterator* characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    return it.get();
}

// Byte offsets of the UTF-16 positions of `u`, mapped back onto `text`.
std::vector<std::size_t> icuBoundaries(std::string_view text) {
    std::vector<std::size_t> out;
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // UTF-16 index -> byte offset, built while walking the UTF-8 text.
    std::vector<std::size_t> byteAt(static_cast<std::size_t>(u.length()) + 1, text.size());
    {
        // For "é😀" (2 + 4 bytes, 3 UTF-16 units) the table becomes {0, 2, 2, 6}: both halves of
        // the surrogate pair point at the emoji's first byte, and the last entry keeps the
        // prefilled text size.
        int32_t i = 0;
        int32_t u16 = 0;
        const auto* s = reinterpret_cast<const uint8_t*>(text.data());
        const auto n = static_cast<int32_t>(text.size());
        while (i < n) {
            const int32_t start = i;
            UChar32 c;
            U8_NEXT(s, i, n, c);
            // The ICU conversion also puts U+FFFD for ill-formed bytes, so this keeps both walks
            // in step.
            if (c < 0) c = 0xFFFD;
            const int32_t units = U16_LENGTH(c);
            for (int32_t k = 0; k < units && u16 + k < u.length(); ++k) byteAt[u16 + k] = start;
            u16 += units;
        }
    }
    icu::BreakIterator* it = characterIterator();
    if (!it) {
        // No break data: fall back to code points.
        for (int32_t k = 0; k < u.length(); k = u.moveIndex32(k, 1)) out.push_back(byteAt[k]);
        out.push_back(text.size());
        return out;
    }
    // The iterator outlives `u` but refers to it, so the text must be set again before each walk.
    it->setText(u);
    for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next()) {
        out.push_back(p >= u.length() ? text.size() : byteAt[p]);
    }
    // Callers rely on the last boundary being the text's end.
    if (out.empty() || out.back() != text.size()) out.push_back(text.size());
    return out;
}

}  // namespace

std::size_t charCount(std::string_view text) {
    if (plainAscii(text)) return text.size();
    return static_cast<std::size_t>(TextTools::graphemeCount(text));
}

std::vector<std::size_t> charBoundaries(std::string_view text) {
    if (plainAscii(text)) {
        std::vector<std::size_t> out(text.size() + 1);
        for (std::size_t i = 0; i <= text.size(); ++i) out[i] = i;
        return out;
    }
    return icuBoundaries(text);
}

std::vector<std::string_view> characters(std::string_view text) {
    const std::vector<std::size_t> bounds = charBoundaries(text);
    std::vector<std::string_view> out;
    out.reserve(bounds.size());
    // Boundaries {0, 1, 3, 4} of "a\r\nb" give "a", "\r\n" and "b"; empty text has the single
    // boundary 0 and gives nothing. The views are valid only as long as the caller's text.
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        if (bounds[k + 1] > bounds[k]) out.push_back(text.substr(bounds[k], bounds[k + 1] - bounds[k]));
    }
    return out;
}

std::string nfc(std::string_view text) {
    if (plainAscii(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    // When ICU fails the text comes back unnormalised instead of raising an error.
    if (U_FAILURE(status) || !normalizer) return std::string(text);
    const auto u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    const icu::UnicodeString normalised = normalizer->normalize(u, status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    normalised.toUTF8String(out);
    return out;
}

std::int64_t utf16Count(std::string_view text) {
    std::int64_t n = 0;
    for (unsigned char c : text) {
        // Lead bytes only: one unit per scalar, two for a 4-byte sequence.
        if ((c & 0xC0) != 0x80) n += (c >= 0xF0) ? 2 : 1;
    }
    return n;
}

std::u32string scalars(std::string_view text) {
    std::u32string out;
    // A scalar takes at least one byte, so the byte count is enough room.
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < n) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

std::string lowerCased(std::string_view text) {
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result the same on every machine; Turkish rules would turn "I"
    // into a dotless i. The byte length can change ("İ" grows from 2 to 3), so offsets do not
    // carry over.
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace stillbrook::scoring_detail
