/*
 * Converts a stored SQL value, which is null, an integer, a real or text, to the C++ type a caller
 * asks for, and hashes it. Each conversion switches on the kind held and gives none where it has
 * no sensible answer, so callers get an empty optional instead of an exception or a made-up zero.
 * The helpers set the strict rules for reading integers from text, cutting reals to integers and
 * writing reals as text.
 */
#include "stillbrook/values/SQLValue.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace stillbrook {

namespace {

// Accepts one optional sign and then ASCII digits only, so " 7", "7.0", "-" and an empty text give
// none. A number too large for 64 bits also gives none, through the error from from_chars.
std::optional<std::int64_t> parseDecimalInteger(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // Parse with the sign attached so that the most negative value fits: a
    // minus is the character just before the digits.
    const std::string_view signedDigits = negative ? text.substr(text.size() - digits.size() - 1) : digits;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    if (ec != std::errc() || end != signedDigits.data() + signedDigits.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> truncateReal(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    double whole = std::trunc(value);
    // [-2^63, 2^63) is exactly the range that converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    // The two tests differ because -2^63 is itself a valid result while 2^63 is one past the
    // largest. Casting a double outside the range is undefined behaviour, so the test must come
    // first.
    if (whole < -limit || whole >= limit) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

// The shortest digits that read back as the same double, written in plain
// decimal from 1e-4 up to 1e16 and always with a fraction there ("2.0",
// "0.5", "123456.0"), in exponent form outside ("1e-05", "1e+16").
std::string shortestRealText(double value) {
    // NaN and infinity have no exponent part, so they must leave before the search for 'e' below.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (ec != std::errc()) return {};
    std::string scientific(buffer, end);  // "-1.2345e+05"
    std::size_t e = scientific.find('e');
    int exponent = std::stoi(scientific.substr(e + 1));
    if (exponent < -4 || exponent >= 16) return scientific;

    // Taking the sign from the text and not from a comparison with 0 keeps negative zero, which
    // comes out as "-0.0".
    std::string sign = scientific[0] == '-' ? "-" : "";
    std::string digits;
    for (std::size_t i = sign.size(); i < e; ++i) {
        if (scientific[i] != '.') digits += scientific[i];
    }
    std::string text;
    if (exponent < 0) {
        // For 1.2e-04 the exponent gives three zeros after the point, then the digits "12":
        // "0.00012".
        text = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        // The number of digits before the point. "1.2345e+02" has three, giving "123.45";
        // "1.2e+03" has four but only two digits, so zeros fill it up to "1200.0".
        std::size_t whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            text = digits + std::string(whole - digits.size(), '0') + ".0";
        } else {
            text = digits.substr(0, whole) + "." + digits.substr(whole);
        }
    }
    return sign + text;
}

}  // namespace

// A real is cut toward zero, so 2.9 gives 2, but the text "2.9" gives none because text must be a
// whole number.
std::optional<std::int64_t> SQLValue::int_() const {
    switch (kind()) {
        case Kind::int_:
            return std::get<std::int64_t>(value_);
        case Kind::real:
            return truncateReal(std::get<double>(value_));
        case Kind::text:
            return parseDecimalInteger(std::get<std::string>(value_));
        case Kind::null:
            break;
    }
    return std::nullopt;
}

// Unlike int_(), this does not parse text, so even "1.5" gives none. Integers beyond 2^53 may be
// rounded.
std::optional<double> SQLValue::double_() const {
    switch (kind()) {
        case Kind::int_:
            return static_cast<double>(std::get<std::int64_t>(value_));
        case Kind::real:
            return std::get<double>(value_);
        case Kind::text:
        case Kind::null:
            break;
    }
    return std::nullopt;
}

std::optional<std::string> SQLValue::string() const {
    switch (kind()) {
        case Kind::int_:
            return std::to_string(std::get<std::int64_t>(value_));
        case Kind::real:
            return shortestRealText(std::get<double>(value_));
        case Kind::text:
            return std::get<std::string>(value_);
        case Kind::null:
            break;
    }
    return std::nullopt;
}

std::size_t SQLValue::hash() const {
    std::size_t payload = 0;
    switch (kind()) {
        case Kind::int_:
            payload = std::hash<std::int64_t>{}(std::get<std::int64_t>(value_));
            break;
        case Kind::real:
            payload = std::hash<double>{}(std::get<double>(value_));
            break;
        case Kind::text:
            payload = std::hash<std::string>{}(std::get<std::string>(value_));
            break;
        case Kind::null:
            break;
    }
    // Mixing in the kind keeps values of different kinds apart when their payload hashes agree,
    // such as a null and a payload that hashes to 0.
    return payload ^ (static_cast<std::size_t>(kind()) * 0x9e3779b97f4a7c15ull);
}

}  // namespace stillbrook
