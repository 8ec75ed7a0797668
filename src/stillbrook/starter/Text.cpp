/*
 * Normalizes, measures and cuts UTF-8 text by user-perceived characters, and tests words for being
 * all digits. Pure ASCII takes a bytewise shortcut in nfc() and prefixChars(); other text goes
 * through ICU as UTF-16 and back. When ICU reports a failure, both return the text as it came
 * instead of an error.
 */
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "stillbrook/model/TextTools.h"
#include "stillbrook/starter/private/Text.h"

namespace stillbrook::Starter::detail {

namespace {

// Bytes from 0x80 up occur only in multi-byte UTF-8 sequences. The loop variable is unsigned
// because plain char may be signed and would then never reach 0x80.
bool ascii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

std::string nfc(std::string_view text) {
    // ASCII text is already in NFC.
    if (ascii(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance; it must not be deleted.
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    icu::UnicodeString out = normalizer->normalize(source, status);
    if (U_FAILURE(status)) return std::string(text);
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

std::int64_t chars(std::string_view text) {
    return TextTools::graphemeCount(text);
}

std::string prefixChars(std::string_view text, std::int64_t count) {
    if (count <= 0) return {};
    if (ascii(text)) {
        // CR LF is one character: walk so a kept CR takes its LF along.
        std::size_t i = 0;
        std::int64_t seen = 0;
        while (i < text.size() && seen < count) {
            // With "a\r\nb" and a count of 2, i goes 0, 1, 3 and the result is "a\r\n".
            i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            ++seen;
        }
        return std::string(text.substr(0, i));
    }
    UErrorCode status = U_ZERO_ERROR;
    // The root locale keeps the boundaries the same whatever the user's language.
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    it->setText(u);
    std::int32_t end = it->first();
    for (std::int64_t n = 0; n < count; ++n) {
        std::int32_t next = it->next();
        // Fewer characters than asked for: the whole text is the answer.
        if (next == icu::BreakIterator::DONE) return std::string(text);
        end = next;
    }
    std::string out;
    // The boundary counts UTF-16 units, so it cuts the converted string, never the UTF-8 bytes.
    u.tempSubString(0, end).toUTF8String(out);
    return out;
}

bool numericOnly(std::string_view word) {
    // Without this an empty word would pass, as the loop would find nothing to reject.
    if (word.empty()) return false;
    std::int32_t i = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(word.data());
    auto length = std::int32_t(word.size());
    while (i < length) {
        UChar32 c;
        // Steps i past one code point; ill-formed bytes give a negative c.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
        auto type = u_charType(c);
        // "12", "½" and "Ⅳ" pass; "3.5" fails at the full stop.
        if (type != U_DECIMAL_DIGIT_NUMBER && type != U_LETTER_NUMBER && type != U_OTHER_NUMBER) return false;
    }
    return true;
}

std::string join(const std::vector<std::string>& words, std::string_view glue) {
    return TextTools::joined(words, glue);
}

}  // namespace stillbrook::Starter::detail
