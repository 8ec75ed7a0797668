/*
 * Parses CSS colour text into channels held as doubles, nominally 0 to 1, and computes hex text,
 * blends and WCAG contrast from them. css() sends text starting with # to the hex reader and the
 * rest to the function reader. Channels are not clamped on the way in, so rgb(300,0,0) keeps a red
 * above 1 until hex() makes a byte of it. Contrast rests on luminance(), which ignores alpha;
 * over() can flatten a translucent colour onto its background first.
 */
#include "stillbrook/composerbase/RGB.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook {

const RGB RGB::white{1, 1, 1, 1};
const RGB RGB::black{0, 0, 0, 1};

namespace {

std::optional<RGB> fromHex(std::string digits) {
    // Doubles each digit: f80 becomes ff8800. Four digits are refused by the next check.
    if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
    // Like the standard unsigned reading: an optional leading "+", then hex digits only.
    std::string_view body = digits;
    if (!body.empty() && body.front() == '+') body.remove_prefix(1);
    if (body.empty()) return std::nullopt;
    unsigned long long v = 0;
    for (char c : body) {
        const int d = TextTools::hexDigit(c);
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<unsigned>(d);
    }
    auto ch = [&](int shift) { return static_cast<double>((v >> shift) & 255) / 255.0; };
    if (digits.size() == 6) return RGB(ch(16), ch(8), ch(0), 1);
    return RGB(ch(24), ch(16), ch(8), static_cast<double>(v & 255) / 255.0);
}

std::optional<double> number(std::string_view token) {
    std::string t(token);
    const char* begin = t.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    // The whole token must be consumed, so 50% is no number. 1e999 passes as infinity, which
    // byte() copes with.
    if (end == begin || *end != '\0') return std::nullopt;
    // strtod also reads "inf", "nan" and hex floats, which are no decimal numbers.
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    return v;
}

// The name before the bracket is not looked at, and tokens that are not numbers are skipped:
// rgb(255 0 0 / 50%) gives three numbers and alpha 1.
std::optional<RGB> fromFunction(std::string_view text) {
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    std::string_view inner = text.substr(open + 1, close - open - 1);
    std::vector<double> numbers;
    std::size_t i = 0;
    while (i <= inner.size()) {
        std::size_t j = inner.find_first_of(", /", i);
        if (j == std::string_view::npos) j = inner.size();
        // A comma followed by a space leaves an empty token between them, passed over here.
        if (j > i) {
            if (auto v = number(inner.substr(i, j - i))) numbers.push_back(*v);
        }
        i = j + 1;
    }
    if (numbers.size() < 3) return std::nullopt;
    return RGB(numbers[0] / 255.0, numbers[1] / 255.0, numbers[2] / 255.0,
               numbers.size() > 3 ? numbers[3] : 1.0);
}

double linear(double c) {
    // The sRGB decoding curve: 0.5 becomes about 0.214. Negative channels take the straight branch
    // and never reach pow().
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int byte(double channel) {
    double v = channel * 255.0;
    // NaN would pass through clamp and make the cast to int undefined; it fails v > 0 and becomes
    // 0.
    if (!std::isfinite(v)) v = v > 0 ? 255 : 0;
    v = std::round(v);
    return static_cast<int>(std::clamp(v, 0.0, 255.0));
}

}  // namespace

std::optional<RGB> RGB::css(std::string_view raw) {
    const std::string text = TextTools::asciiLower(TextTools::trimSpaces(raw));
    if (!text.empty() && text.front() == '#') return fromHex(text.substr(1));
    return fromFunction(text);
}

std::string RGB::hex() const {
    return fmt::format("#{:02X}{:02X}{:02X}", byte(r), byte(g), byte(b));
}

double RGB::luminance() const {
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

RGB RGB::over(const RGB& bg) const {
    // The background's own alpha is ignored and the result is opaque: white at alpha 0.5 over
    // black gives 0.5 in each channel.
    return RGB(r * a + bg.r * (1 - a), g * a + bg.g * (1 - a), b * a + bg.b * (1 - a), 1);
}

RGB RGB::mixed(const RGB& o, double t) const {
    // t = 0 gives this colour, t = 1 the other's channels; t is not clamped, and alpha stays this
    // colour's.
    return RGB(r + t * (o.r - r), g + t * (o.g - g), b + t * (o.b - b), a);
}

double RGB::contrast(const RGB& x, const RGB& y) {
    const double lx = x.luminance();
    const double ly = y.luminance();
    const double hi = std::max(lx, ly);
    const double lo = std::min(lx, ly);
    // Ordering the two makes the arguments interchangeable. White on black gives 1.05 / 0.05 = 21,
    // equal colours give 1.
    return (hi + 0.05) / (lo + 0.05);
}

nlohmann::json RGB::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "r", r);
    JSON::put(j, "g", g);
    JSON::put(j, "b", b);
    JSON::put(j, "a", a);
    return j;
}

std::optional<RGB> RGB::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader rd(json);
    RGB c(rd.required<double>("r"), rd.required<double>("g"), rd.required<double>("b"),
          rd.required<double>("a"));
    if (!rd.ok()) return std::nullopt;
    return c;
}

}  // namespace stillbrook
