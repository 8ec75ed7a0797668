#pragma once
// How a listing holds search phrases in a storefront, and where one locale's
// listing spends keyword-field characters for nothing.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct Listing;
struct ProbeReading;

namespace Coverage {

struct PhraseCoverage {
    std::string storefront;
    std::string phrase;
    // The read locale whose listing holds every counted word; absent when none.
    std::optional<std::string> wholeIn;
    // Counted word -> "name", "subtitle" or "keywords", in the chosen locale.
    std::map<std::string, std::string> fields;
    std::vector<std::string> missing;
    std::vector<std::string> readLocales;

    bool operator==(const PhraseCoverage&) const = default;
    nlohmann::json toJson() const;
    static std::optional<PhraseCoverage> fromJson(const nlohmann::json& json);
};

struct Waste {
    std::string locale;
    std::string kind;
    std::string detail;
    std::int64_t chars = 0;

    std::string id() const { return locale + kind + detail; }
    bool operator==(const Waste&) const = default;
    nlohmann::json toJson() const;
    static std::optional<Waste> fromJson(const nlohmann::json& json);
};

// A phrase counts as held only when every counted word stands in the name,
// subtitle or keyword field of one single locale the storefront reads.
PhraseCoverage phrase(std::string_view phrase, std::string_view storefront,
                      const std::map<std::string, Listing>& listings, std::string_view primaryLocale,
                      const std::vector<ProbeReading>& probes);

// The wasted-character findings of one locale's listing, in a fixed order.
std::vector<Waste> waste(std::string_view locale, const Listing& listing,
                         const std::optional<std::string>& category,
                         const std::vector<std::string>& brandWords);

}  // namespace Coverage
}  // namespace stillbrook

template <>
struct std::hash<stillbrook::Coverage::PhraseCoverage> {
    std::size_t operator()(const stillbrook::Coverage::PhraseCoverage& value) const noexcept;
};

template <>
struct std::hash<stillbrook::Coverage::Waste> {
    std::size_t operator()(const stillbrook::Coverage::Waste& value) const noexcept;
};
