#pragma once
// Hashing of value records over every stored field, in order: optionals,
// lists, pairs and maps hash by their contents.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace stillbrook::Hashing {

template <typename T>
std::size_t hashOf(const T& value);

template <typename T>
std::size_t hashOf(const std::optional<T>& value) {
    return value ? hashOf(*value) * 31 + 1 : 0;
}

template <typename T>
std::size_t hashOf(const std::vector<T>& values) {
    std::size_t seed = values.size();
    for (const auto& v : values) seed = seed * 1099511628211ull ^ hashOf(v);
    return seed;
}

template <typename A, typename B>
std::size_t hashOf(const std::pair<A, B>& value) {
    return hashOf(value.first) * 1099511628211ull ^ hashOf(value.second);
}

template <typename K, typename V>
std::size_t hashOf(const std::map<K, V>& values) {
    std::size_t seed = values.size();
    for (const auto& [k, v] : values) seed = seed * 1099511628211ull ^ (hashOf(k) * 31 + hashOf(v));
    return seed;
}

template <typename T>
std::size_t hashOf(const T& value) {
    return std::hash<T>{}(value);
}

template <typename... T>
std::size_t hashFields(const T&... fields) {
    std::size_t seed = 0;
    ((seed ^= hashOf(fields) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2)), ...);
    return seed;
}

}  // namespace stillbrook::Hashing
