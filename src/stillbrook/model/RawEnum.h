#pragma once
// Enumerations whose cases carry a text raw value: the raw value is what
// columns, settings and JSON documents store, so it is binding letter for
// letter. An enumeration joins by specialising RawCases with its cases in
// declaration order; it then has
//   toRaw(value)          -> std::string_view
//   fromRaw<E>(text)      -> std::optional<E>   (exact, case-sensitive, no trimming)
//   allCases<E>()         -> std::array<E, N>   (declaration order)
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace stillbrook {

template <typename E>
struct RawCases;  // static constexpr std::array<std::pair<E, std::string_view>, N> list;

template <typename E>
concept RawEnum = requires {
    RawCases<E>::list;
};

template <RawEnum E>
constexpr std::string_view toRaw(E value) {
    for (const auto& [item, raw] : RawCases<E>::list) {
        if (item == value) return raw;
    }
    return {};
}

template <RawEnum E>
constexpr std::optional<E> fromRaw(std::string_view text) {
    for (const auto& [item, raw] : RawCases<E>::list) {
        if (raw == text) return item;
    }
    return std::nullopt;
}

template <RawEnum E>
constexpr auto allCases() {
    constexpr auto& list = RawCases<E>::list;
    std::array<E, list.size()> cases{};
    for (std::size_t i = 0; i < list.size(); ++i) cases[i] = list[i].first;
    return cases;
}

}  // namespace stillbrook
