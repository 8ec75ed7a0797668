#pragma once
// Property lists as the simulator tools print them: the old ASCII syntax read
// by our own reader (the library knows only XML and binary), XML and binary
// read by libplist. Every reader is bounded in size and nesting.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace stillbrook {

struct PlistValue {
    using Array = std::vector<PlistValue>;
    using Dict = std::map<std::string, PlistValue>;
    // Numbers, dates, data and Booleans are kept only as "something else":
    // no reader of ours needs their value.
    struct Other {
        bool operator==(const Other&) const = default;
    };
    std::variant<std::string, Array, Dict, Other> value;

    bool operator==(const PlistValue&) const = default;
    const std::string* string() const { return std::get_if<std::string>(&value); }
    const Array* array() const { return std::get_if<Array>(&value); }
    const Dict* dict() const { return std::get_if<Dict>(&value); }
    // The member of a dictionary, or null.
    const PlistValue* member(const std::string& key) const;
};

namespace PropertyList {

inline constexpr std::size_t maxBytes = 16 * 1024 * 1024;
inline constexpr int maxDepth = 64;
inline constexpr std::size_t maxNodes = 200000;

// Any syntax: binary ("bplist00"), XML, or the old ASCII syntax. None when the
// text is none of them, too large, too deep, or has trailing garbage.
std::optional<PlistValue> read(std::string_view bytes);
// The old ASCII syntax only: dictionaries { key = value; }, arrays ( a, b ),
// quoted and bare strings, <hex data>, and comments.
std::optional<PlistValue> readASCII(std::string_view text);

}  // namespace PropertyList

}  // namespace stillbrook
