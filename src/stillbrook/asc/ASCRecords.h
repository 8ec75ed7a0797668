#pragma once
// The App Store Connect resources of an app's listing as the system reads
// them: the account's apps, an app's App Store versions and the per-locale
// texts of versions and of app infos. Coded as JSON with the field names as
// keys.
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct ASCApp {
    std::string id;
    std::string name;
    std::string bundleId;
    std::string primaryLocale = "en-US";
    std::optional<std::string> sku;

    bool operator==(const ASCApp&) const = default;

    nlohmann::json toJson() const;
    static std::optional<ASCApp> fromJson(const nlohmann::json& json);
};

struct ASCVersion {
    std::string id;
    std::string versionString;
    std::string state;  // e.g. "PREPARE_FOR_SUBMISSION"
    std::string platform = "IOS";
    std::optional<std::string> createdDate;  // ISO 8601 as sent; not parsed

    bool operator==(const ASCVersion&) const = default;

    // The state is one of ASCClient::editableStates / liveStates (exact).
    bool editable() const;
    bool live() const;

    nlohmann::json toJson() const;
    static std::optional<ASCVersion> fromJson(const nlohmann::json& json);
};

// A localization of a version (keywords ... whatsNew) or of an app info
// (name, subtitle, privacyPolicyUrl); the other kind's fields stay absent.
struct ASCLocalization {
    std::string id;
    std::string locale;
    std::optional<std::string> name;
    std::optional<std::string> subtitle;
    std::optional<std::string> privacyPolicyUrl;
    std::optional<std::string> keywords;
    std::optional<std::string> description;
    std::optional<std::string> promotionalText;
    std::optional<std::string> supportUrl;
    std::optional<std::string> whatsNew;

    bool operator==(const ASCLocalization&) const = default;

    nlohmann::json toJson() const;
    static std::optional<ASCLocalization> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::ASCApp> {
    std::size_t operator()(const stillbrook::ASCApp& a) const noexcept;
};
template <>
struct std::hash<stillbrook::ASCVersion> {
    std::size_t operator()(const stillbrook::ASCVersion& v) const noexcept;
};
template <>
struct std::hash<stillbrook::ASCLocalization> {
    std::size_t operator()(const stillbrook::ASCLocalization& l) const noexcept;
};
