/*
 * Cuts, counts and splits UTF-8 text, makes UUIDs, reads files and encodes base64, as free
 * functions that call on no state of one another. Lengths are in grapheme clusters: ASCII without
 * CR is counted by bytes, while other text goes through an ICU character iterator over a UText,
 * whose positions are byte offsets into the same buffer.
 */
#include "stillbrook/ai/AIText.h"
#include "stillbrook/model/TextTools.h"

#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace stillbrook::AIText {

namespace {

// Byte offset where the first `count` grapheme clusters end.
std::size_t prefixEnd(std::string_view text, std::size_t count) {
    if (count == 0) return 0;
    // ASCII without CR needs no break iterator: each byte is one character.
    bool simple = text.size() <= count;
    if (!simple) {
        bool ascii = true;
        // Looks one byte past the cut, because a non-ASCII byte there may start a mark that joins
        // the last character. With count 1 and an "e" followed by U+0301, byte 1 is 0xCC, so ICU
        // decides and the cut falls after both, at offset 3.
        for (std::size_t i = 0; i < count + 1 && i < text.size(); ++i) {
            auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x80 || c == '\r') {
                ascii = false;
                break;
            }
        }
        if (ascii) return count;
    } else {
        // A cluster takes at least one byte, so a text with no more bytes than `count` is kept
        // whole.
        return text.size();
    }
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) {
        utext_close(ut);
        return std::min(count, text.size());
    }
    it->setText(ut, status);
    int32_t pos = it->first();
    std::size_t seen = 0;
    std::size_t end = text.size();
    while (seen < count) {
        pos = it->next();
        if (pos == icu::BreakIterator::DONE) break;
        ++seen;
        end = static_cast<std::size_t>(pos);
    }
    if (seen < count) end = text.size();
    utext_close(ut);
    return end;
}

}  // namespace

std::string prefixCharacters(std::string_view text, std::size_t count) {
    return std::string(text.substr(0, prefixEnd(text, count)));
}

std::size_t characterCount(std::string_view text) {
    bool ascii = true;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // CR rules out the byte count because CR LF is a single cluster: "a", CR, LF, "b" is 4
        // bytes but 3 characters.
        if (c >= 0x80 || c == '\r') {
            ascii = false;
            break;
        }
    }
    if (ascii) return text.size();
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::size_t count = 0;
    if (U_SUCCESS(status) && it) {
        it->setText(ut, status);
        it->first();
        while (it->next() != icu::BreakIterator::DONE) ++count;
    }
    utext_close(ut);
    return count;
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    const char* s = text.data();
    int32_t n = static_cast<int32_t>(text.size());
    int32_t i = 0;
    auto flush = [&] {
        if (!current.empty()) lines.push_back(current);
        current.clear();
    };
    while (i < n) {
        // U8_NEXT moves i past the whole code point, so `at` keeps its start for the copy below.
        // Ill-formed bytes give a negative c, match no line break and are copied unchanged.
        int32_t at = i;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c == '\n' || c == 0x0B || c == 0x0C || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029) {
            flush();
            if (c == '\r' && i < n && s[i] == '\n') ++i;
            continue;
        }
        current.append(s + at, static_cast<std::size_t>(i - at));
    }
    // The last line may have no break after it, so it is still pending here.
    flush();
    return lines;
}

std::string newUUID() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uint64_t hi = engine(), lo = engine();
    // The low 16 bits of hi print as the third group, whose first digit becomes 4. The top two
    // bits of lo, set to 10, make the fourth group start with 8, 9, A or B.
    hi = (hi & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;  // version 4
    lo = (lo & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;  // variant 10
    char buf[37];
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(hi >> 32),
                  static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                  static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
    return buf;
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // An empty file gives an empty string, not an absent one: inserting no characters sets failbit
    // on `buffer`, while this tests the input stream.
    if (in.bad()) return std::nullopt;
    return buffer.str();
}

std::string base64(const std::string& bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (s[i] << 16) | (s[i + 1] << 8) | s[i + 2];
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    if (i + 1 == bytes.size()) {
        // One byte left fills two digits, the second padded with four zero bits: 0x4D gives
        // indexes 19 and 16, so "TQ==".
        unsigned v = s[i] << 16;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        unsigned v = (s[i] << 16) | (s[i + 1] << 8);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

}  // namespace stillbrook::AIText
