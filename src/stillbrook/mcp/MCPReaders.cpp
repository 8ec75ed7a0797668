// Lenient readers of checked arguments, shared by the handlers.
#include <algorithm>
#include <cmath>
#include <limits>

#include "stillbrook/facade/KnownCodes.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/mcp/MCPHandlers.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/JSONMembers.h"
#include "stillbrook/store/SearchTerm.h"

namespace stillbrook {

using nlohmann::json;

namespace {
// Null stands for no such member; each reader tests for it before asking the value's type.
const json* member(const MCPHandlers::Args& args, const std::string& key) {
    return JSON::member(args, key);
}
}  // namespace

// A value of another type reads as none, just like a missing one, while an empty text comes back
// as an empty string.
std::optional<std::string> MCPHandlers::text(const Args& args, const std::string& key) {
    const json* v = member(args, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<std::vector<std::string>> MCPHandlers::texts(const Args& args, const std::string& key) {
    const json* v = member(args, key);
    if (!v || !v->is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& item : *v) {
        // One item that is no text makes the whole list none, never a shorter list; an empty list
        // still gives an empty vector.
        if (!item.is_string()) return std::nullopt;
        out.push_back(item.get<std::string>());
    }
    return out;
}

// The refusal says nothing was changed, so call this before the first write.
void MCPHandlers::searchablePhrase(const std::string& phrase) {
    if (!SearchTerm::fits(phrase)) throw RefusalError(SearchTerm::tooLong(phrase) + " Nothing was changed.");
}

// Codes come back normalized, in the order given and with duplicates kept. The first unknown one
// refuses the whole list, named as the caller wrote it.
std::optional<std::vector<std::string>> MCPHandlers::marketCodes(const Args& args, const std::string& key) {
    auto given = texts(args, key);
    if (!given) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& code : *given) {
        std::string normal = Markets::normalize(code);
        if (!Markets::get(normal))
            throw RefusalError(key + ": " + KnownCodes::named(code) +
                               " is not a market code (see markets_list)");
        out.push_back(std::move(normal));
    }
    return out;
}

std::optional<bool> MCPHandlers::flag(const Args& args, const std::string& key) {
    const json* v = member(args, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::optional<std::int64_t> MCPHandlers::wholeNumber(const Args& args, const std::string& key) {
    const json* v = member(args, key);
    // appId also takes decimal text, so this test is what keeps "42" in quotes from being read as
    // 42.
    if (!v || !v->is_number()) return std::nullopt;
    try {
        return MCPServer::appId(args, key);
    } catch (const std::exception&) {
        // Not a whole number the server takes: none, as for a missing one.
        return std::nullopt;
    }
}

// Needs low <= high, as std::clamp does.
std::optional<std::int64_t> MCPHandlers::clampedNumber(const Args& args, const std::string& key,
                                                       std::int64_t low, std::int64_t high) {
    const json* v = member(args, key);
    if (!v) return std::nullopt;
    const auto within = [&](std::int64_t n) { return std::clamp(n, low, high); };
    // Tested before is_number_integer, which is true for unsigned values too: 9223372036854775808
    // read as signed would turn negative and land on low instead of high.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return high;
        return within(static_cast<std::int64_t>(u));
    }
    if (v->is_number_integer()) return within(v->get<std::int64_t>());
    if (v->is_number_float()) {
        const double d = v->get<double>();
        // A fraction such as 2.5 gives none, but an infinity passes on to the nearer end.
        if (std::isnan(d) || (std::isfinite(d) && d != std::trunc(d))) return std::nullopt;
        // Both ends are compared before the cast, because converting a double beyond 64 bits is
        // undefined; 1e30 with a high of 60 returns 60.
        if (d <= static_cast<double>(low)) return low;
        if (d >= static_cast<double>(high)) return high;
        return within(static_cast<std::int64_t>(d));
    }
    // Text, even of digits (which the checks let through), counts as none,
    // as every other integer argument reads it.
    return std::nullopt;
}

json MCPHandlers::ok() {
    // The inner pair starts with a string, so the braces build an object, not an array.
    return {{"ok", true}};
}

}  // namespace stillbrook
