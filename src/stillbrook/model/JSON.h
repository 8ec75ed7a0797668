#pragma once
// The system's one set of JSON coding settings, and strict typed reading.
//
// Written JSON: object keys in ascending byte order, "/" written as itself, no
// added white space, integral floating-point values without a fraction ("3",
// not "3.0"), dates as seconds since 2001-01-01T00:00:00Z. Nothing here throws
// to its caller: a value that cannot be written gives the text "null", and a
// value that cannot be read gives an absent result.
//
// Reading is strict, the way stored records need it: a missing required key, a
// value of the wrong JSON kind, or an enumeration text that is none of its raw
// values makes the whole value absent. nlohmann::json itself converts silently
// (a string read as a number, a float cut to an int), so records read their
// fields through JSON::ObjectReader below, never through get<T>().
//
// Types the generic coders know (recursively): nlohmann::json, std::string,
// bool, integers (range-checked on reading), float/double, Moment, raw-value
// enumerations (RawEnum.h), records with `nlohmann::json toJson() const` and
// `static std::optional<T> fromJson(const nlohmann::json&)`, std::optional<T>
// (JSON null when absent), std::vector<T>, std::set<T> (as arrays), and
// std::map<std::string, T> (as objects).
//
// A record's codec, for example:
//
//   nlohmann::json StoreApp::toJson() const {
//       nlohmann::json j = nlohmann::json::object();
//       JSON::put(j, "id", id);
//       JSON::put(j, "subtitle", subtitle);   // left out when absent
//       return j;
//   }
//   std::optional<StoreApp> StoreApp::fromJson(const nlohmann::json& json) {
//       JSON::ObjectReader r(json);           // not an object: fails
//       StoreApp a;
//       a.id = r.required<std::string>("id");
//       a.subtitle = r.optional<std::string>("subtitle");  // missing or null: absent
//       a.ratingCount = r.required<int>("ratingCount");
//       if (!r.ok()) return std::nullopt;
//       return a;
//   }
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "stillbrook/model/Clock.h"
#include "stillbrook/model/RawEnum.h"

namespace stillbrook::JSON {

// ---------------------------------------------------------------------------
// Untyped trees and text

// Compact JSON text of a tree with the system's settings; "null" when the tree
// holds a non-finite number or binary data, or nests deeper than the readers
// take. Text that is not valid UTF-8 is written with U+FFFD in place of each
// bad sequence, so outside text never turns a whole record into "null".
std::string write(const nlohmann::json& tree);

// Append the text that write gives for a single string or number, for
// writers that build a record's text without a tree. Text that is not UTF-8
// is written with replacement characters, as write does; false, with
// nothing appended, when the number is not finite.
bool appendString(std::string& out, std::string_view text);
bool appendNumber(std::string& out, double value);
// Whether appendString writes the text unchanged between two quotes (nothing
// to escape or mend), so a writer may copy it whole.
bool standsAsIs(std::string_view text);

// Parses text into a tree (a bare value at the top level allowed); absent when
// the text is not JSON or not UTF-8. For the system's own stored text.
std::optional<nlohmann::json> object(std::string_view text);
// The deepest arrays and objects nest in text any reader here takes, and in
// trees the writer writes.
inline constexpr int readersMaxDepth = 512;
// Whether the text's arrays and objects nest deeper than readersMaxDepth
// (brackets inside strings not counted), so that a reader can tell such text
// from text that is no JSON.
bool deeperThanReaders(std::string_view text);

// Every JSON document from outside (store pages and answers, AI answers, the
// policy document, files a user or another program wrote) is read here and
// nowhere else: text longer than `maxBytes`, or whose arrays and objects nest
// deeper than `maxDepth`, is refused before a tree is built, so no reader of
// the tree (copy, compare, write) can exhaust the stack. A bare value at the
// top level is allowed; absent when the text is not JSON. The ordered form
// keeps objects' keys in document order.
inline constexpr int outsideMaxDepth = 128;
inline constexpr std::size_t outsideMaxBytes = 32u << 20;
std::optional<nlohmann::json> parseOutside(std::string_view text, int maxDepth = outsideMaxDepth,
                                           std::size_t maxBytes = outsideMaxBytes);
std::optional<nlohmann::ordered_json> parseOutsideOrdered(std::string_view text,
                                                          int maxDepth = outsideMaxDepth,
                                                          std::size_t maxBytes = outsideMaxBytes);

// Writes a tree as text, indented ("  " per level, "key" : value) when pretty;
// "null" when it cannot be written.
std::string string(const nlohmann::json& value, bool pretty = false);

// Dates travel as seconds since 2001-01-01T00:00:00Z, as a JSON number.
double referenceSeconds(Moment moment);
Moment fromReferenceSeconds(double seconds);

// ---------------------------------------------------------------------------
// Generic value <-> tree

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <typename T>
struct IsSet : std::false_type {};
template <typename T, typename C, typename A>
struct IsSet<std::set<T, C, A>> : std::true_type {};
template <typename T>
struct IsStringMap : std::false_type {};
template <typename T, typename C, typename A>
struct IsStringMap<std::map<std::string, T, C, A>> : std::true_type {};

template <typename T>
concept HasToJson = requires(const T& value) {
    { value.toJson() } -> std::convertible_to<nlohmann::json>;
};
template <typename T>
concept HasFromJson = requires(const nlohmann::json& tree) {
    { T::fromJson(tree) } -> std::same_as<std::optional<T>>;
};
template <typename T>
concept Integer = std::integral<T> && !std::same_as<T, bool>;

// The value as a tree. Throws std::domain_error for a non-finite number (the
// encoders turn that into "null").
template <typename T>
nlohmann::json toTree(const T& value);

// The tree read strictly as a T; absent when any part does not fit.
template <typename T>
std::optional<T> fromTree(const nlohmann::json& tree);

// JSON text of any value the generic coders know; "null" when it cannot be
// written. Never throws.
template <typename T>
std::string encode(const T& value) noexcept;

// The value read from optional text; absent when the text is absent, is not
// JSON, or does not decode strictly into T. Never throws.
template <typename T>
std::optional<T> decode(std::optional<std::string_view> text) noexcept;

// ---------------------------------------------------------------------------
// Field helpers for records' codecs

// Sets obj[key] to the value's tree. An absent optional leaves the key out (no
// JSON null is written); use put(obj, key, nlohmann::json()) to write a null.
template <typename T>
void put(nlohmann::json& obj, std::string_view key, const T& value);

// Reads the fields of one JSON object strictly. Any failure marks the reader
// failed (ok() false) and the field reads as its type's empty value; the
// record's fromJson then returns nullopt. Keys not asked for are ignored.
class ObjectReader {
public:
    // A tree that is not a JSON object fails the reader at once.
    explicit ObjectReader(const nlohmann::json& tree) : tree_(tree), ok_(tree.is_object()) {}
    // The reader keeps a reference: it must not outlive the tree it reads.
    explicit ObjectReader(nlohmann::json&&) = delete;

    bool ok() const { return ok_; }
    void fail() { ok_ = false; }
    // The member, or nullptr when the key is missing (or the tree is no object).
    const nlohmann::json* find(std::string_view key) const;
    bool has(std::string_view key) const { return find(key) != nullptr; }

    // Missing, null or mistyped: fails.
    template <typename T>
    T required(std::string_view key) {
        return required<T>(key, [](const nlohmann::json& v) { return fromTree<T>(v); });
    }
    // Missing or null: absent. Mistyped: fails.
    template <typename T>
    std::optional<T> optional(std::string_view key) {
        return optional<T>(key, [](const nlohmann::json& v) { return fromTree<T>(v); });
    }
    // Missing or null: the fallback. Mistyped: fails.
    template <typename T>
    T value(std::string_view key, T fallback) {
        auto v = optional<T>(key);
        return v ? std::move(*v) : std::move(fallback);
    }

    // The same three with a reader of one member (const nlohmann::json& ->
    // std::optional<T>) for forms the generic coders do not know.
    template <typename T, typename Read>
    T required(std::string_view key, Read&& read) {
        const nlohmann::json* member = find(key);
        if (!member || member->is_null()) {
            ok_ = false;
            return T{};
        }
        std::optional<T> v = read(*member);
        if (!v) {
            ok_ = false;
            return T{};
        }
        return std::move(*v);
    }
    template <typename T, typename Read>
    std::optional<T> optional(std::string_view key, Read&& read) {
        const nlohmann::json* member = find(key);
        if (!member || member->is_null()) return std::nullopt;
        std::optional<T> v = read(*member);
        if (!v) ok_ = false;
        return v;
    }

private:
    const nlohmann::json& tree_;
    bool ok_;
};

// ===========================================================================
// Implementation of the templates

namespace detail {
[[noreturn]] void throwNonFinite();
std::optional<std::int64_t> integerOf(const nlohmann::json& tree);
std::optional<std::uint64_t> unsignedOf(const nlohmann::json& tree);
}  // namespace detail

template <typename T>
nlohmann::json toTree(const T& value) {
    if constexpr (std::same_as<T, nlohmann::json>) {
        return value;
    } else if constexpr (IsOptional<T>::value) {
        if (!value) return nullptr;
        return toTree(*value);
    } else if constexpr (std::same_as<T, bool>) {
        return value;
    } else if constexpr (std::same_as<T, Moment>) {
        return referenceSeconds(value);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (Integer<T>) {
        if constexpr (std::is_signed_v<T>)
            return static_cast<std::int64_t>(value);
        else
            return static_cast<std::uint64_t>(value);
    } else if constexpr (std::floating_point<T>) {
        if (!std::isfinite(value)) detail::throwNonFinite();
        return static_cast<double>(value);
    } else if constexpr (RawEnum<T>) {
        return std::string(toRaw(value));
    } else if constexpr (HasToJson<T>) {
        return nlohmann::json(value.toJson());
    } else if constexpr (IsVector<T>::value || IsSet<T>::value) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& item : value) out.push_back(toTree(item));
        return out;
    } else if constexpr (IsStringMap<T>::value) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [k, v] : value) out[k] = toTree(v);
        return out;
    } else {
        static_assert(sizeof(T) == 0, "JSON::toTree: type has no JSON form");
    }
}

template <typename T>
std::optional<T> fromTree(const nlohmann::json& tree) {
    if constexpr (std::same_as<T, nlohmann::json>) {
        return tree;
    } else if constexpr (IsOptional<T>::value) {
        using U = typename T::value_type;
        if (tree.is_null()) return T{};
        auto v = fromTree<U>(tree);
        if (!v) return std::nullopt;
        return T{std::move(*v)};
    } else if constexpr (std::same_as<T, bool>) {
        if (!tree.is_boolean()) return std::nullopt;
        return tree.get<bool>();
    } else if constexpr (std::same_as<T, std::string>) {
        if (!tree.is_string()) return std::nullopt;
        return tree.get_ref<const std::string&>();
    } else if constexpr (std::same_as<T, Moment>) {
        if (!tree.is_number()) return std::nullopt;
        return fromReferenceSeconds(tree.get<double>());
    } else if constexpr (Integer<T>) {
        if constexpr (std::is_signed_v<T>) {
            auto v = detail::integerOf(tree);
            if (!v || *v < std::numeric_limits<T>::min() || *v > std::numeric_limits<T>::max())
                return std::nullopt;
            return static_cast<T>(*v);
        } else {
            auto v = detail::unsignedOf(tree);
            if (!v || *v > std::numeric_limits<T>::max()) return std::nullopt;
            return static_cast<T>(*v);
        }
    } else if constexpr (std::floating_point<T>) {
        if (!tree.is_number()) return std::nullopt;
        return static_cast<T>(tree.get<double>());
    } else if constexpr (RawEnum<T>) {
        if (!tree.is_string()) return std::nullopt;
        return fromRaw<T>(tree.get_ref<const std::string&>());
    } else if constexpr (HasFromJson<T>) {
        return T::fromJson(tree);
    } else if constexpr (IsVector<T>::value || IsSet<T>::value) {
        using U = typename T::value_type;
        if (!tree.is_array()) return std::nullopt;
        T out;
        if constexpr (IsVector<T>::value) out.reserve(tree.size());
        for (const auto& item : tree) {
            auto v = fromTree<U>(item);
            if (!v) return std::nullopt;
            if constexpr (IsVector<T>::value)
                out.push_back(std::move(*v));
            else
                out.insert(std::move(*v));
        }
        return out;
    } else if constexpr (IsStringMap<T>::value) {
        using U = typename T::mapped_type;
        if (!tree.is_object()) return std::nullopt;
        T out;
        for (const auto& [k, item] : tree.items()) {
            auto v = fromTree<U>(item);
            if (!v) return std::nullopt;
            out.emplace(k, std::move(*v));
        }
        return out;
    } else {
        static_assert(sizeof(T) == 0, "JSON::fromTree: type has no JSON form");
    }
}

template <typename T>
std::string encode(const T& value) noexcept {
    try {
        return write(toTree(value));
    } catch (...) {
        // encode never throws: a value that cannot be written is JSON null.
        return "null";
    }
}

template <typename T>
std::optional<T> decode(std::optional<std::string_view> text) noexcept {
    if (!text) return std::nullopt;
    try {
        auto tree = object(*text);
        if (!tree) return std::nullopt;
        return fromTree<T>(*tree);
    } catch (...) {
        // decode never throws: text that does not hold a T is none.
        return std::nullopt;
    }
}

template <typename T>
void put(nlohmann::json& obj, std::string_view key, const T& value) {
    if constexpr (IsOptional<T>::value) {
        if (!value) return;
    }
    obj[std::string(key)] = toTree(value);
}

}  // namespace stillbrook::JSON
