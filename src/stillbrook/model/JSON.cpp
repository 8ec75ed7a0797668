#include "stillbrook/model/JSON.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "stillbrook/model/UTF8.h"

namespace stillbrook::JSON {

namespace {

// Seconds from the Unix epoch to 2001-01-01T00:00:00Z.
constexpr double referenceEpoch = 978307200.0;

struct WriteFailure {};

// Containers nest at most this deep, in text read and in trees written: the
// typed readers and the writer recurse, and outside text (files, AI answers)
// must not be able to exhaust the stack.
constexpr int maxDepth = readersMaxDepth;

// Whether arrays and objects in the text nest deeper than `limit`: one pass,
// brackets inside strings not counted.
bool nestsTooDeep(std::string_view text, int limit = maxDepth) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Whether none of the 8 bytes needs a second look when written as a JSON
// string: all ASCII, none below 0x20, no '"' and no '\\'.
bool plainEight(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    auto hasZero = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    return ((v & highs) | ((v - ones * 0x20) & ~v & highs) | hasZero(v ^ (ones * '"')) |
            hasZero(v ^ (ones * '\\'))) == 0;
}

// Whether the whole text is written as it stands between quotes, as most
// texts are: nothing to escape and well-formed UTF-8.
bool plainText(std::string_view s) {
    const size_t n = s.size();
    size_t i = 0;
    if (n >= 8) {
        // Plain ASCII, the usual case, in steps of eight; the last step may
        // overlap bytes already seen.
        while (i + 8 <= n && plainEight(s.data() + i)) i += 8;
        if (i == n || (i + 8 > n && plainEight(s.data() + n - 8))) return true;
    }
    while (i < n) {
        if (i + 8 <= n && plainEight(s.data() + i)) {
            i += 8;
            continue;
        }
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            size_t len = UTF8::sequenceLength(s, i);
            if (len == 0) return false;
            i += len;
            continue;
        }
        if (c < 0x20 || c == '"' || c == '\\') return false;
        ++i;
    }
    return true;
}

// Validates and escapes in one pass; eight plain bytes at a time are
// skipped whole, and runs of characters that stand as they are ("/" and
// non-ASCII among them) are copied whole.
void writeString(std::string& out, std::string_view s) {
    const size_t before = out.size();
    out.push_back('"');
    size_t run = 0;
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        if (i + 8 <= n && plainEight(s.data() + i)) {
            i += 8;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            size_t len = UTF8::sequenceLength(s, i);
            if (len == 0) {
                // Outside text that is not UTF-8: written with U+FFFD in
                // place of each bad part, never refused (which once turned a
                // whole record into "null").
                out.resize(before);
                writeString(out, UTF8::lossy(s));
                return;
            }
            i += len;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        out.append(s.data() + run, i - run);
        run = ++i;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += fmt::format("\\u{:04x}", c);
        }
    }
    out.append(s.data() + run, n - run);
    out.push_back('"');
}

// The shortest text that reads back as the same double, without a fraction
// when the value is integral ("3", "0.1", "1e+20").
void writeDouble(std::string& out, double v) {
    if (!std::isfinite(v)) throw WriteFailure{};
    // "-0" reads back as the integer 0 and loses the sign; only the fraction
    // keeps negative zero a double.
    if (v == 0 && std::signbit(v)) {
        out.append("-0.0");
        return;
    }
    // Written through a local buffer: a check's top apps carry one rating
    // each, and a temporary string per number was most of their cost. The
    // shortest text of a double has at most 24 characters.
    char text[32];
    char* end = fmt::format_to(text, FMT_COMPILE("{}"), v);
    out.append(text, static_cast<size_t>(end - text));
}

void indent(std::string& out, int level) {
    out.append(static_cast<size_t>(level) * 2, ' ');
}

void writeTree(std::string& out, const nlohmann::json& tree, bool pretty, int level) {
    using T = nlohmann::json::value_t;
    if (level >= maxDepth) throw WriteFailure{};
    switch (tree.type()) {
        case T::null:
            out += "null";
            return;
        case T::boolean:
            out += tree.get<bool>() ? "true" : "false";
            return;
        case T::number_integer:
            out += fmt::format("{}", tree.get<std::int64_t>());
            return;
        case T::number_unsigned:
            out += fmt::format("{}", tree.get<std::uint64_t>());
            return;
        case T::number_float:
            writeDouble(out, tree.get<double>());
            return;
        case T::string:
            writeString(out, tree.get_ref<const std::string&>());
            return;
        case T::array: {
            if (tree.empty()) {
                out += "[]";
                return;
            }
            out.push_back('[');
            bool first = true;
            for (const auto& item : tree) {
                if (!first) out.push_back(',');
                first = false;
                if (pretty) {
                    out.push_back('\n');
                    indent(out, level + 1);
                }
                writeTree(out, item, pretty, level + 1);
            }
            if (pretty) {
                out.push_back('\n');
                indent(out, level);
            }
            out.push_back(']');
            return;
        }
        case T::object: {
            if (tree.empty()) {
                out += "{}";
                return;
            }
            out.push_back('{');
            bool first = true;
            // nlohmann's object is a std::map: keys come in ascending byte order.
            for (const auto& [key, item] : tree.items()) {
                if (!first) out.push_back(',');
                first = false;
                if (pretty) {
                    out.push_back('\n');
                    indent(out, level + 1);
                }
                writeString(out, key);
                out += pretty ? " : " : ":";
                writeTree(out, item, pretty, level + 1);
            }
            if (pretty) {
                out.push_back('\n');
                indent(out, level);
            }
            out.push_back('}');
            return;
        }
        case T::binary:
        case T::discarded:
            throw WriteFailure{};
    }
    throw WriteFailure{};
}

std::string writeOrNull(const nlohmann::json& tree, bool pretty) {
    try {
        std::string out;
        writeTree(out, tree, pretty, 0);
        return out;
    } catch (...) {
        // A tree that cannot be written (a number that is not finite) is JSON null, as the name says.
        return "null";
    }
}

}  // namespace

namespace detail {

void throwNonFinite() {
    throw std::domain_error("a number that is not finite has no JSON form");
}

std::optional<std::int64_t> integerOf(const nlohmann::json& tree) {
    switch (tree.type()) {
        case nlohmann::json::value_t::number_integer:
            return tree.get<std::int64_t>();
        case nlohmann::json::value_t::number_unsigned: {
            auto v = tree.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
            return static_cast<std::int64_t>(v);
        }
        case nlohmann::json::value_t::number_float: {
            // An integral number written with a fraction or exponent ("3.0",
            // "1e2") reads as that integer; anything else does not fit.
            double d = tree.get<double>();
            if (!std::isfinite(d) || d != std::trunc(d)) return std::nullopt;
            if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
            return static_cast<std::int64_t>(d);
        }
        default:
            return std::nullopt;
    }
}

std::optional<std::uint64_t> unsignedOf(const nlohmann::json& tree) {
    switch (tree.type()) {
        case nlohmann::json::value_t::number_unsigned:
            return tree.get<std::uint64_t>();
        case nlohmann::json::value_t::number_integer: {
            auto v = tree.get<std::int64_t>();
            if (v < 0) return std::nullopt;
            return static_cast<std::uint64_t>(v);
        }
        case nlohmann::json::value_t::number_float: {
            double d = tree.get<double>();
            if (!std::isfinite(d) || d != std::trunc(d) || d < 0 || d >= 18446744073709551616.0)
                return std::nullopt;
            return static_cast<std::uint64_t>(d);
        }
        default:
            return std::nullopt;
    }
}

}  // namespace detail

bool standsAsIs(std::string_view text) {
    return plainText(text);
}

bool appendString(std::string& out, std::string_view text) {
    std::size_t size = out.size();
    try {
        writeString(out, text);
        return true;
    } catch (const WriteFailure&) {
        // The caller learns it from false; the output is as it was before.
        out.resize(size);
        return false;
    }
}

bool appendNumber(std::string& out, double value) {
    try {
        writeDouble(out, value);
        return true;
    } catch (const WriteFailure&) {
        // A number that is not finite has no JSON form: the caller learns it from false.
        return false;
    }
}

std::string write(const nlohmann::json& tree) {
    return writeOrNull(tree, false);
}

std::string string(const nlohmann::json& value, bool pretty) {
    return writeOrNull(value, pretty);
}

namespace {

template <typename J>
std::optional<J> parseBounded(std::string_view text, int depthLimit, std::size_t maxBytes) {
    if (text.size() > maxBytes || nestsTooDeep(text, depthLimit)) return std::nullopt;
    // The parser takes a NUL byte for the end of its input and would read a
    // prefix as the whole text; JSON has no raw NUL, so such text is no JSON.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    try {
        J tree = J::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
        if (tree.is_discarded()) return std::nullopt;
        return tree;
    } catch (...) {
        return std::nullopt;  // allocation failure
    }
}

}  // namespace

std::optional<nlohmann::json> object(std::string_view text) {
    if (!UTF8::valid(text)) return std::nullopt;
    return parseBounded<nlohmann::json>(text, maxDepth, std::numeric_limits<std::size_t>::max());
}

bool deeperThanReaders(std::string_view text) {
    return nestsTooDeep(text);
}

std::optional<nlohmann::json> parseOutside(std::string_view text, int depthLimit, std::size_t maxBytes) {
    return parseBounded<nlohmann::json>(text, std::min(depthLimit, maxDepth), maxBytes);
}

std::optional<nlohmann::ordered_json> parseOutsideOrdered(std::string_view text, int depthLimit,
                                                          std::size_t maxBytes) {
    return parseBounded<nlohmann::ordered_json>(text, std::min(depthLimit, maxDepth), maxBytes);
}

double referenceSeconds(Moment moment) {
    using namespace std::chrono;
    return duration<double>(moment.time_since_epoch()).count() - referenceEpoch;
}

Moment fromReferenceSeconds(double seconds) {
    using namespace std::chrono;
    double unix = seconds + referenceEpoch;
    // Beyond about 290,000 years either way the value is clamped to the
    // furthest moment that can be held.
    constexpr double limit = 9.0e12;
    if (!(unix > -limit)) unix = -limit;
    if (unix > limit) unix = limit;
    return Moment(duration_cast<microseconds>(duration<double>(unix)));
}

const nlohmann::json* ObjectReader::find(std::string_view key) const {
    if (!tree_.is_object()) return nullptr;
    auto it = tree_.find(key);
    if (it == tree_.end()) return nullptr;
    return &*it;
}

}  // namespace stillbrook::JSON
