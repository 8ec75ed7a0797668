#include "stillbrook/model/UTF8.h"

namespace stillbrook::UTF8 {

namespace {

// Length of the well-formed sequence that starts at bytes[i] (0 when none)
// and, through `prefix`, how many of its bytes are a well-formed start.
size_t sequenceAt(std::string_view bytes, size_t i, size_t& prefix) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    unsigned char c = p[i];
    prefix = 0;
    if (c < 0x80) return 1;
    // Length of the sequence and the allowed range of its second byte
    // (rejects overlong forms, surrogates and code points past U+10FFFF).
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        len = 2;
    else if (c == 0xE0)
        len = 3, lo = 0xA0;
    else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
        len = 3;
    else if (c == 0xED)
        len = 3, hi = 0x9F;
    else if (c == 0xF0)
        len = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3)
        len = 4;
    else if (c == 0xF4)
        len = 4, hi = 0x8F;
    if (!len) return 0;
    size_t valid = 1;
    while (valid < len && i + valid < n) {
        unsigned char b = p[i + valid];
        unsigned char low = valid == 1 ? lo : 0x80, high = valid == 1 ? hi : 0xBF;
        if (b < low || b > high) break;
        ++valid;
    }
    prefix = valid;
    return valid == len ? len : 0;
}

}  // namespace

std::size_t sequenceLength(std::string_view bytes, std::size_t i) {
    size_t prefix = 0;
    return sequenceAt(bytes, i, prefix);
}

bool valid(std::string_view bytes) {
    size_t prefix = 0;
    for (size_t i = 0; i < bytes.size();) {
        size_t len = sequenceAt(bytes, i, prefix);
        if (!len) return false;
        i += len;
    }
    return true;
}

std::string lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Well-formed runs are copied whole: store pages are mostly ASCII and
    // are mended before every parse.
    size_t run = 0;
    size_t prefix = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
        } else if (size_t len = sequenceAt(bytes, i, prefix)) {
            i += len;
        } else {
            out.append(bytes.substr(run, i - run));
            out.append("\xEF\xBF\xBD");
            i += prefix ? prefix : 1;
            run = i;
        }
    }
    out.append(bytes.substr(run));
    return out;
}

}  // namespace stillbrook::UTF8
