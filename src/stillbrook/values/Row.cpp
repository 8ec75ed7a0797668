#include "stillbrook/values/Row.h"

namespace stillbrook {

Row::Row(std::initializer_list<std::pair<const std::string, SQLValue>> columns) {
    auto names = std::make_shared<Names>();
    names->reserve(columns.size());
    values_.reserve(columns.size());
    for (const auto& [name, value] : columns) {
        bool seen = false;
        for (const auto& known : *names) seen = seen || known == name;
        if (seen) continue;
        names->push_back(name);
        values_.push_back(value);
    }
    names_ = std::move(names);
}

std::size_t Row::indexOf(std::string_view name) const {
    if (!names_) return npos;
    const Names& names = *names_;
    for (std::size_t i = 0, n = values_.size(); i < n; ++i) {
        if (names[i] == name) return i;
    }
    return npos;
}

const SQLValue& Row::operator[](std::string_view name) const {
    static const SQLValue missing;
    std::size_t index = indexOf(name);
    return index == npos ? missing : values_[index];
}

bool Row::operator==(const Row& other) const {
    if (values_.size() != other.values_.size()) return false;
    // Rows of one result share their names: compare the values in place.
    if (names_ == other.names_) return values_ == other.values_;
    // Names are distinct within a row, so matching each of ours in the other
    // row, with equal sizes, means both hold the same columns.
    for (std::size_t i = 0; i < values_.size(); ++i) {
        std::size_t there = other.indexOf((*names_)[i]);
        if (there == npos || !(other.values_[there] == values_[i])) return false;
    }
    return true;
}

}  // namespace stillbrook
