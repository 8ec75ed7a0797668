#pragma once
// Hashing of value records over every stored field, in order: optionals,
// lists, pairs and maps hash by their contents, at any depth.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace stillbrook::Hashing {

// Mixes one more hash into a running seed (the golden-ratio step), so that
// the order of the values counts.
inline void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T>
struct Kind {
    static constexpr int value = 0;
};
template <typename T>
struct Kind<std::optional<T>> {
    static constexpr int value = 1;
};
template <typename T, typename A>
struct Kind<std::vector<T, A>> {
    static constexpr int value = 2;
};
template <typename A, typename B>
struct Kind<std::pair<A, B>> {
    static constexpr int value = 3;
};
template <typename K, typename V, typename C, typename A>
struct Kind<std::map<K, V, C, A>> {
    static constexpr int value = 4;
};

// One template with the cases inside, so that nested containers find the
// right case whatever order they are declared in.
template <typename T>
std::size_t hashOf(const T& value) {
    constexpr int kind = Kind<T>::value;
    if constexpr (kind == 1) {
        return value ? hashOf(*value) * 31 + 1 : 0;
    } else if constexpr (kind == 2) {
        std::size_t seed = value.size();
        for (const auto& v : value) seed = seed * 1099511628211ull ^ hashOf(v);
        return seed;
    } else if constexpr (kind == 3) {
        return hashOf(value.first) * 1099511628211ull ^ hashOf(value.second);
    } else if constexpr (kind == 4) {
        std::size_t seed = value.size();
        for (const auto& [k, v] : value) seed = seed * 1099511628211ull ^ (hashOf(k) * 31 + hashOf(v));
        return seed;
    } else {
        return std::hash<T>{}(value);
    }
}

template <typename... T>
std::size_t hashFields(const T&... fields) {
    std::size_t seed = 0;
    (combine(seed, hashOf(fields)), ...);
    return seed;
}

}  // namespace stillbrook::Hashing
