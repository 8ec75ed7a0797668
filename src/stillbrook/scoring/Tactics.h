#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace stillbrook::Tactics {

// The eight tactic words, in the order the "what worked" records come in.
inline constexpr std::array<std::string_view, 8> all{"keywords",    "subtitle", "title",         "new locale",
                                                     "description", "promo",    "release notes", "other"};

// The kind of listing change a change-log row records, from the changed
// field's name and its old text. A name, title, keywords or subtitle change
// without an old text is a locale that was added. Never fails.
std::string of(std::string_view field, std::optional<std::string_view> old);

}  // namespace stillbrook::Tactics
