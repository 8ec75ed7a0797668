#include "stillbrook/model/Version.h"
#include "stillbrook/model/TextTools.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <limits>

namespace stillbrook::AppVersion {

std::string display() {
    return std::string(short_) + " (" + std::to_string(build) + ")";
}

namespace {

UChar32 decodeAt(std::string_view s, int32_t& i) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
    return c;
}

// Whether the code point continues the character before it (a combining
// mark, a zero-width joiner, a spacing mark), so that the two are one
// user-perceived character.
bool extendsCharacter(UChar32 c) {
    if (c < 0x300) return false;
    int gcb = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
    return gcb == U_GCB_EXTEND || gcb == U_GCB_ZWJ || gcb == U_GCB_SPACING_MARK;
}

// The leading run of numeric characters of one piece, read as a decimal
// integer; anything not plain ASCII digits, or too large, reads as 0. A
// character counts as numeric by its first code point; a mark that joins a
// digit makes the run something other than plain digits.
std::int64_t leadingNumber(std::string_view piece) {
    int32_t i = 0;
    std::string run;
    bool ascii = true;
    while (i < static_cast<int32_t>(piece.size())) {
        int32_t start = i;
        UChar32 c = decodeAt(piece, i);
        if (c < 0 || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) == U_NT_NONE) break;
        if (c < '0' || c > '9') ascii = false;
        while (i < static_cast<int32_t>(piece.size())) {
            int32_t next = i;
            UChar32 m = decodeAt(piece, next);
            if (m < 0 || !extendsCharacter(m)) break;
            ascii = false;
            i = next;
        }
        run.append(piece.substr(start, i - start));
    }
    if (run.empty() || !ascii) return 0;
    std::int64_t value = 0;
    for (char ch : run) {
        int digit = ch - '0';
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

std::vector<std::int64_t> parts(std::string_view text) {
    // Trim horizontal white space from both ends (line ends stay).
    int32_t begin = 0, end = static_cast<int32_t>(text.size());
    while (begin < end) {
        int32_t next = begin;
        UChar32 c = decodeAt(text, next);
        if (!TextTools::isBlank(char32_t(c))) break;
        begin = next;
    }
    while (end > begin) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), begin, prev, c);
        if (!TextTools::isBlank(char32_t(c))) break;
        end = prev;
    }
    std::string_view s = text.substr(begin, end - begin);
    while (!s.empty() && (s.front() == 'v' || s.front() == 'V')) s.remove_prefix(1);

    // A full stop that a mark joins is another character, not a separator.
    auto separatorAfter = [&s](size_t from) {
        size_t dot = s.find('.', from);
        while (dot != std::string_view::npos) {
            int32_t next = static_cast<int32_t>(dot + 1);
            if (next >= static_cast<int32_t>(s.size()) || !extendsCharacter(decodeAt(s, next))) break;
            dot = s.find('.', dot + 1);
        }
        return dot;
    };
    std::vector<std::int64_t> out;
    size_t pos = 0;
    while (pos <= s.size()) {
        size_t dot = separatorAfter(pos);
        if (dot == std::string_view::npos) dot = s.size();
        std::string_view piece = s.substr(pos, dot - pos);
        if (!piece.empty()) out.push_back(leadingNumber(piece));
        pos = dot + 1;
    }
    return out;
}

int compare(std::string_view a, std::string_view b) {
    auto pa = parts(a), pb = parts(b);
    size_t n = std::max(pa.size(), pb.size());
    for (size_t i = 0; i < n; ++i) {
        std::int64_t x = i < pa.size() ? pa[i] : 0;
        std::int64_t y = i < pb.size() ? pb[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace stillbrook::AppVersion
