#pragma once
// The listing texts of one app in one locale as one source gave them; one row
// of table `listings`. An absent text means the source gave none, which is
// not the same as an empty text.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct Listing {
    std::string locale;  // such as "en-US"
    std::string source;  // "asc" or "store"
    std::optional<std::string> name;
    std::optional<std::string> subtitle;
    std::optional<std::string> keywords;  // comma-separated keyword field
    std::optional<std::string> description;
    std::optional<std::string> promo;
    std::string fetchedAt;  // moment text

    bool operator==(const Listing&) const = default;

    nlohmann::json toJson() const;
    // Strict: "locale", "source" and "fetchedAt" are required.
    static std::optional<Listing> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::Listing> {
    std::size_t operator()(const stillbrook::Listing& value) const noexcept;
};
