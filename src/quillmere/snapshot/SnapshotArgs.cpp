/*
 * Holds one process-wide list of arguments, stored by set() and searched by value() and flag().
 * integer() and number() accept a text only when the whole of it parses.
 */
#include "quillmere/snapshot/SnapshotArgs.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quillmere::SnapshotArgs {

namespace {

// Created on first use, so a look-up before set() finds an empty list.
std::vector<std::string>& arguments() {
    static std::vector<std::string> list;
    return list;
}

}  // namespace

void set(std::vector<std::string> list) {
    arguments() = std::move(list);
}

const std::vector<std::string>& all() {
    return arguments();
}

// The first occurrence counts; a name at the very end has no value.
std::optional<std::string> value(std::string_view name) {
    const auto& list = arguments();
    auto it = std::find(list.begin(), list.end(), name);
    if (it == list.end() || std::next(it) == list.end()) return std::nullopt;
    return *std::next(it);
}

bool flag(std::string_view name) {
    const auto& list = arguments();
    return std::find(list.begin(), list.end(), name) != list.end();
}

std::optional<std::int64_t> integer(const std::string& text) {
    std::string_view digits = text;
    // from_chars does not accept a leading plus, so one is removed: "+7" gives 7, while "++7" and
    // "7x" give none.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '+') return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::optional<double> number(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    std::string_view digits = *text;
    if (digits.front() == '+') digits.remove_prefix(1);
    double result = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
    // from_chars also reads "inf" and "nan"; isfinite() turns those away.
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(result))
        return std::nullopt;
    return result;
}

}  // namespace quillmere::SnapshotArgs
