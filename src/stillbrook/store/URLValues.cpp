/*
 * Makes outside values fit for an address in two ways: country() refuses what is not a two-letter
 * code, while encode() takes any bytes and escapes them.
 */
#include "stillbrook/store/URLValues.h"

#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Error.h"

namespace stillbrook::URLValues {

std::string country(std::string_view code) {
    std::string c = Markets::normalize(code);
    bool ok = c.size() == 2;
    for (char ch : c) ok = ok && ch >= 'a' && ch <= 'z';
    if (!ok) throw Error("A storefront code must be two letters, such as us or gb. Nothing was fetched.");
    return c;
}

std::string encode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    // The bytes are read as unsigned, since a negative char would index outside kHex; the two
    // UTF-8 bytes C3 A9 become "%C3%A9".
    for (unsigned char b : value) {
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                                b == '-' || b == '.' || b == '_' || b == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(b));
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0xF]);
        }
    }
    return out;
}

}  // namespace stillbrook::URLValues
