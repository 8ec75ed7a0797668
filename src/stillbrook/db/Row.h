#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "stillbrook/db/SQLValue.h"

namespace stillbrook {

// One result row: column name to value. Lookups of a column the row does not
// have give null (and so none from every accessor).
struct Row {
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    using Values = std::unordered_map<std::string, SQLValue, NameHash, std::equal_to<>>;

    Values values;

    Row() = default;
    explicit Row(Values v) : values(std::move(v)) {}
    Row(std::initializer_list<std::pair<const std::string, SQLValue>> columns) : values(columns) {}

    // The column's value; null when the row has no such column.
    const SQLValue& operator[](std::string_view name) const;
    bool has(std::string_view name) const { return values.find(name) != values.end(); }

    std::optional<std::string> str(std::string_view name) const { return (*this)[name].string(); }
    std::optional<std::int64_t> int_(std::string_view name) const { return (*this)[name].int_(); }
    std::optional<double> dbl(std::string_view name) const { return (*this)[name].double_(); }
    // True exactly when int_(name) has a value other than 0: the text "1" is
    // true; "yes", a real 0.5 and a missing column are false.
    bool bool_(std::string_view name) const {
        auto v = int_(name);
        return v && *v != 0;
    }

    bool operator==(const Row&) const = default;
};

}  // namespace stillbrook
