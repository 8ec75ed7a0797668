#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stillbrook/values/SQLValue.h"

namespace stillbrook {

// One result row: column name to value. Lookups of a column the row does not
// have give null (and so none from every accessor).
//
// A query can return hundreds of thousands of rows, so the column names are
// held once per result and shared by all its rows; a row holds only its values,
// in column order. Rows are read by a handful of named columns each, and a
// short scan of a few dozen names costs less than hashing every name.
struct Row {
    using Names = std::vector<std::string>;

    Row() = default;
    // Names must be distinct and as many as the values.
    Row(std::shared_ptr<const Names> names, std::vector<SQLValue> values)
        : names_(std::move(names)), values_(std::move(values)) {}
    // A column named twice keeps its first value.
    Row(std::initializer_list<std::pair<const std::string, SQLValue>> columns);

    // The column's value; null when the row has no such column.
    const SQLValue& operator[](std::string_view name) const;
    bool has(std::string_view name) const { return indexOf(name) != npos; }

    std::optional<std::string> str(std::string_view name) const { return (*this)[name].string(); }
    std::optional<std::int64_t> int_(std::string_view name) const { return (*this)[name].int_(); }
    std::optional<double> dbl(std::string_view name) const { return (*this)[name].double_(); }
    // True exactly when int_(name) has a value other than 0: the text "1" is
    // true; "yes", a real 0.5 and a missing column are false.
    bool bool_(std::string_view name) const {
        auto v = int_(name);
        return v && *v != 0;
    }

    // The columns in result order: how many, and each one's name and value.
    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }
    const std::string& name(std::size_t index) const { return (*names_)[index]; }
    const SQLValue& value(std::size_t index) const { return values_[index]; }

    // Equal when both hold the same columns with equal values, in any order.
    bool operator==(const Row& other) const;

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t indexOf(std::string_view name) const;

    std::shared_ptr<const Names> names_;
    std::vector<SQLValue> values_;
};

}  // namespace stillbrook
