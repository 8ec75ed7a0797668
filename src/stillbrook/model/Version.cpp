#include "stillbrook/model/Version.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <limits>

namespace stillbrook::AppVersion {

std::string display() {
    return std::string(short_) + " (" + std::to_string(build) + ")";
}

namespace {

bool isHorizontalSpace(UChar32 c) {
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

UChar32 decodeAt(std::string_view s, int32_t& i) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
    return c;
}

// The leading run of numeric characters of one piece, read as a decimal
// integer; anything not plain ASCII digits, or too large, reads as 0.
std::int64_t leadingNumber(std::string_view piece) {
    int32_t i = 0;
    std::string run;
    bool ascii = true;
    while (i < static_cast<int32_t>(piece.size())) {
        int32_t start = i;
        UChar32 c = decodeAt(piece, i);
        if (c < 0 || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) == U_NT_NONE) break;
        if (c < '0' || c > '9') ascii = false;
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
        if (!isHorizontalSpace(c)) break;
        begin = next;
    }
    while (end > begin) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), begin, prev, c);
        if (!isHorizontalSpace(c)) break;
        end = prev;
    }
    std::string_view s = text.substr(begin, end - begin);
    while (!s.empty() && (s.front() == 'v' || s.front() == 'V')) s.remove_prefix(1);

    std::vector<std::int64_t> out;
    size_t pos = 0;
    while (pos <= s.size()) {
        size_t dot = s.find('.', pos);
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
