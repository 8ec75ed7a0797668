/*
 * Makes the short texts and the colour index of a result row from a rating count or an app name.
 * Each function depends on its arguments alone.
 */
#include "stillbrook/preview/PreviewText.h"

#include <cstdio>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace stillbrook::PreviewText {

namespace {

// "%.1f" of value followed by unit, with a ".0" before the unit dropped.
std::string oneDecimal(double value, char unit) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", value);
    std::string out(buf);
    if (out.ends_with(".0")) out.resize(out.size() - 2);
    return out + unit;
}

}  // namespace

std::string compactCount(std::int64_t count) {
    if (count >= 1'000'000) return oneDecimal(static_cast<double>(count) / 1'000'000.0, 'M');
    // Whole-number division drops the remainder, so 12,999 reads "12K" and 999,999 reads "999K".
    if (count >= 10'000) return std::to_string(count / 1'000) + "K";
    if (count >= 1'000) return oneDecimal(static_cast<double>(count) / 1'000.0, 'K');
    return std::to_string(count);
}

std::string firstGrapheme(std::string_view name) {
    if (name.empty()) return {};
    // The break iterator counts in UTF-16 units, so the name is converted first and the cut piece
    // is turned back into UTF-8.
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) return {};
    it->setText(text);
    it->first();
    // The first boundary after the start is the end of the first character, however many code
    // points it has.
    const int32_t end = it->next();
    if (end == icu::BreakIterator::DONE) return {};
    std::string out;
    text.tempSubString(0, end).toUTF8String(out);
    return out;
}

int paletteIndex(std::string_view name) {
    std::uint32_t acc = 0;
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(name.size());
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(name.data()), i, length, c);
        if (c < 0) c = 0xFFFD;  // a broken byte reads as the replacement character
        // The remainder keeps `acc` below 65536, so the next product fits 32 bits. "Ab" gives 65,
        // then 65 * 31 + 98 = 2113, and index 3.
        acc = (acc * 31 + static_cast<std::uint32_t>(c)) % 65536;
    }
    return static_cast<int>(acc % 5);
}

}  // namespace stillbrook::PreviewText
