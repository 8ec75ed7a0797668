#pragma once
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace stillbrook {

// One column value of a query result, or one value bound to a statement
// parameter. Compares and hashes by case and payload.
//
// Binding: anything SQLValue can be made from is bindable — integers (int),
// doubles (real), text (text), flags (int 1 / 0), optionals of those (null when
// empty) and SQLValue itself.
class SQLValue {
public:
    enum class Kind { null, int_, real, text };

    SQLValue() = default;  // null
    SQLValue(std::nullptr_t) {}
    SQLValue(std::nullopt_t) {}
    SQLValue(bool flag) : value_(std::int64_t(flag ? 1 : 0)) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) SQLValue(T number)
        : value_(static_cast<std::int64_t>(number)) {}
    template <std::floating_point T>
    SQLValue(T number) : value_(static_cast<double>(number)) {}
    SQLValue(std::string text) : value_(std::move(text)) {}
    SQLValue(std::string_view text) : value_(std::string(text)) {}
    SQLValue(const char* text) : value_(std::string(text)) {}
    template <typename T>
    requires std::constructible_from<SQLValue, const T&> SQLValue(const std::optional<T>& maybe) {
        if (maybe) *this = SQLValue(*maybe);
    }

    static SQLValue null() { return {}; }
    static SQLValue integer(std::int64_t v) { return SQLValue(v); }
    static SQLValue real(double v) { return SQLValue(v); }
    static SQLValue text(std::string v) { return SQLValue(std::move(v)); }

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isNull() const { return kind() == Kind::null; }

    // int: the value; a real truncated toward zero (none when not finite or
    // outside the 64-bit range); a text that is wholly a decimal integer
    // (optional sign, at least one digit, within range); none otherwise.
    std::optional<std::int64_t> int_() const;
    // double: an int converted, a real as is; text is not parsed; none for null.
    std::optional<double> double_() const;
    // string: an int's decimal digits, a real's shortest round-trip text
    // ("2.0", "0.5"), a text as is; none for null.
    std::optional<std::string> string() const;

    // Raw payloads (nullptr when the case differs).
    const std::int64_t* intPayload() const { return std::get_if<std::int64_t>(&value_); }
    const double* realPayload() const { return std::get_if<double>(&value_); }
    const std::string* textPayload() const { return std::get_if<std::string>(&value_); }

    std::size_t hash() const;

    bool operator==(const SQLValue&) const = default;

private:
    std::variant<std::monostate, std::int64_t, double, std::string> value_;
};

// What a type must be to bind as a statement parameter.
template <typename T>
concept SQLBindable = std::constructible_from<SQLValue, T>;

// An argument list: bound by position, first element to parameter 1.
using SQLArguments = std::vector<SQLValue>;

// The value to bind for a bindable value.
inline SQLValue sqlValue(SQLValue v) {
    return v;
}

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::SQLValue> {
    std::size_t operator()(const stillbrook::SQLValue& v) const noexcept { return v.hash(); }
};
