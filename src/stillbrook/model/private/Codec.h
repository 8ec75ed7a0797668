#pragma once
// Shared helpers of the records' codecs, row readers and hashing. Private to
// the model: only the records' own sources include it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "stillbrook/model/Hashing.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/values/Row.h"

namespace stillbrook::codec {

using JSON::put;
using nlohmann::json;

// Reads a record's fields into place: `required` fails the record on a
// missing, null or mistyped value; `optional` leaves a missing or null value
// absent and fails the record on a mistyped one.
class FieldReader {
public:
    explicit FieldReader(const json& tree) : reader_(tree) {}
    bool ok() const { return reader_.ok(); }

    template <typename T>
    void required(std::string_view key, T& field) {
        field = reader_.required<T>(key);
    }
    template <typename T>
    void optional(std::string_view key, std::optional<T>& field) {
        field = reader_.optional<T>(key);
    }

private:
    JSON::ObjectReader reader_;
};

// A JSON column read as JSON.decode reads it: null, text that is not JSON or
// JSON that does not decode strictly all give nothing.
template <typename T>
std::optional<T> decodeColumn(const Row& row, std::string_view column) {
    const SQLValue& value = row[column];
    // Stored JSON is read in place: these columns can be the largest of a row.
    if (const std::string* stored = value.textPayload()) return JSON::decode<T>(std::string_view(*stored));
    auto text = value.string();
    if (!text) return std::nullopt;
    return JSON::decode<T>(std::string_view(*text));
}

// An integer column through Row::int_, kept only when it fits T.
template <typename T>
std::optional<T> intColumn(const Row& row, std::string_view name) {
    auto value = row.int_(name);
    if (!value || *value < std::numeric_limits<T>::min() || *value > std::numeric_limits<T>::max())
        return std::nullopt;
    return static_cast<T>(*value);
}

// ---- hashing ----------------------------------------------------------------

using Hashing::hashFields;
using Hashing::hashOf;

}  // namespace stillbrook::codec
