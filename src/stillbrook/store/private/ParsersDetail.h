#pragma once
// Small typed readers over parsed JSON shared by the store parsers: a value is
// only taken when it has the expected type, anything else counts as absent.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "stillbrook/model/JSONMembers.h"

namespace stillbrook::Parsers::detail {

// The helpers take either JSON flavour: nlohmann::json (keys sorted) or
// nlohmann::ordered_json (keys in document order, where "first" matters).
template <class J>
const J* member(const J& parent, const char* key) {
    return JSON::member(parent, key);
}

template <class J>
const J* object(const J& parent, const char* key) {
    const J* value = member(parent, key);
    return value && value->is_object() ? value : nullptr;
}

template <class J>
std::optional<std::string> text(const J& parent, const char* key) {
    const J* value = member(parent, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->template get<std::string>();
}

template <class J>
std::optional<double> number(const J& parent, const char* key) {
    const J* value = member(parent, key);
    if (!value || !value->is_number()) return std::nullopt;
    return value->template get<double>();
}

// A JSON number read as an integer the way the platform's reader hands it
// out: a whole number (also one written with a fraction of zero, such as
// 12.0) that fits in 64 bits; anything else is absent.
template <class J>
std::optional<int64_t> integer(const J* value) {
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) {
        auto u = value->template get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (value->is_number_integer()) return value->template get<int64_t>();
    if (value->is_number_float()) {
        double d = value->template get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e18) return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

// A count as the records hold it, clamped into their integer range.
inline int clampCount(int64_t count) {
    if (count > INT32_MAX) return INT32_MAX;
    if (count < INT32_MIN) return INT32_MIN;
    return static_cast<int>(count);
}

inline void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

// A base address without its scheme: "https://apps.apple.com" -> "apps.apple.com"
// (a port, as on a loopback test server, stays).
inline std::string authorityOf(std::string_view base) {
    size_t scheme = base.find("://");
    if (scheme != std::string_view::npos) base.remove_prefix(scheme + 3);
    size_t slash = base.find('/');
    return std::string(base.substr(0, slash));
}

}  // namespace stillbrook::Parsers::detail
