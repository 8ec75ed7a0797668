#pragma once
// One App Store market (storefront) of the fixed 52-row table. The table
// itself and its lookups live in Markets.h.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct Storefront {
    std::string code;                  // lower-case two-letter code; the storefront's identity
    std::string name;                  // English display name
    int storefrontId = 0;              // Apple's numeric storefront id (143441 = US)
    std::vector<std::string> locales;  // listing locales, most important first
    double iphoneUsersM = 0;           // estimated iPhone users, millions
    double spend = 0;                  // spend per user relative to the US
    double access = 0;                 // reachable share, 0...1
    bool paymentsWork = true;
    std::optional<std::string> paymentsNote;  // why payments fail; absent when they work

    bool operator==(const Storefront&) const = default;

    const std::string& id() const { return code; }
    // First locale, or "en-US" when the row lists none.
    std::string primaryLocale() const;
    // The primary locale begins with "en".
    bool isEnglish() const;
    // Display name of the primary locale.
    std::string languageName() const;
    // Regional-indicator flag emoji of the code.
    std::string flag() const;
    // Market-size score on a 0-10 scale where the United States is exactly 10.
    double sizeScore() const;
    // Value of the store-front header of a search-hints request: id + "-1,29".
    std::string frontHeader() const;

    nlohmann::json toJson() const;
    // Strict: every key but "paymentsNote" is required and must have its type.
    static std::optional<Storefront> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::Storefront> {
    std::size_t operator()(const stillbrook::Storefront& s) const noexcept;
};
