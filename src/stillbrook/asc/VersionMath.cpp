/*
 * Turns dotted version text into lists of numbers, then orders versions and raises them on those
 * lists. Comparing and raising both go through parts, which asks number about each piece, so the
 * rule for what counts as a number sits in one place.
 */
#include "stillbrook/asc/VersionMath.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

namespace stillbrook::VersionMath {

namespace {

std::optional<std::int64_t> number(std::string_view piece) {
    std::string_view digits = piece;
    if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // from_chars takes a leading minus but refuses a plus, so the plus has to go first. The digit
    // test above has already turned away a piece such as "+-5".
    if (piece.starts_with('+')) piece.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // A piece too large for 64 bits fails here and is dropped like a word.
    if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

}  // namespace

std::vector<std::int64_t> parts(std::string_view version) {
    std::vector<std::int64_t> out;
    std::size_t start = 0;
    // The <= lets empty text or a trailing dot give one last empty piece, which number refuses:
    // "1." reads as 1 alone.
    while (start <= version.size()) {
        auto dot = version.find('.', start);
        auto piece =
            version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (auto value = number(piece)) out.push_back(*value);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

bool compare(std::string_view a, std::string_view b) {
    const auto pa = parts(a), pb = parts(b);
    for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        // Numbers are compared, not text, so 1.9 is below 1.10, and 1.2 against 1.2.0 is neither
        // lower nor higher.
        const std::int64_t x = i < pa.size() ? pa[i] : 0;
        const std::int64_t y = i < pb.size() ? pb[i] : 0;
        if (x != y) return x < y;
    }
    return false;
}

std::string next(std::string_view version) {
    auto p = parts(version);
    if (p.empty()) return "1.0";
    while (p.size() < 3) p.push_back(0);
    // The largest value has nowhere to go: it stays, and the number repeats.
    if (p.back() < INT64_MAX) ++p.back();
    std::string out;
    for (std::size_t i = 0; i < p.size(); ++i) out += (i ? "." : "") + std::to_string(p[i]);
    return out;
}

}  // namespace stillbrook::VersionMath
