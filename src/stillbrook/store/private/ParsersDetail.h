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

namespace stillbrook::Parsers::detail {

inline const nlohmann::json* member(const nlohmann::json& parent, const char* key) {
    if (!parent.is_object()) return nullptr;
    auto it = parent.find(key);
    return it == parent.end() ? nullptr : &*it;
}

inline const nlohmann::json* object(const nlohmann::json& parent, const char* key) {
    const nlohmann::json* value = member(parent, key);
    return value && value->is_object() ? value : nullptr;
}

inline std::optional<std::string> text(const nlohmann::json& parent, const char* key) {
    const nlohmann::json* value = member(parent, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

inline std::optional<double> number(const nlohmann::json& parent, const char* key) {
    const nlohmann::json* value = member(parent, key);
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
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

inline bool isSpaceOrNewline(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

inline std::string_view trimWhitespace(std::string_view text) {
    while (!text.empty() && isSpaceOrNewline(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpaceOrNewline(text.back())) text.remove_suffix(1);
    return text;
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
