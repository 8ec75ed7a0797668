#pragma once
// What the user tracks: an entry of the sidebar (own app, competitor or
// brainstorm), one row of table `apps`.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/model/Enums.h"

namespace stillbrook {

struct Row;

struct TrackedApp {
    std::int64_t id = 0;
    std::optional<std::string> storeId;  // the App Store's id, decimal text
    std::string name;
    std::optional<std::string> subtitle;
    std::optional<std::string> developer;
    std::optional<std::string> iconURL;
    int ratingCount = 0;
    std::optional<double> rating;
    std::optional<std::string> category;
    std::optional<int> genreId;
    AppKind kind = AppKind::mine;
    std::optional<std::int64_t> folderId;    // absent: directly in its list
    std::vector<std::string> markets{"us"};  // storefront codes in display order
    std::string brief;
    AutoCheck autoCheck = AutoCheck::default_;
    int sort = 0;
    std::string created;  // moment text
    std::optional<std::string> lastChecked;
    std::optional<std::string> lastFetched;
    std::optional<std::string> bundleId;
    std::optional<std::string> playPackage;  // present: Google Play checks are on
    std::optional<std::int64_t> ascAccountId;
    std::optional<std::string> ascAppId;
    bool allowMCPPublish = false;
    std::string primaryLocale = "en-US";
    std::optional<std::string> supportURL;
    std::optional<std::string> privacyURL;
    std::optional<std::string> termsURL;
    std::optional<std::string>
        revenueCatKey;  // the project id only; the secret key lives in the secret store

    bool operator==(const TrackedApp&) const = default;

    // Reads a row of `apps`; never fails (null or missing columns take their
    // fallbacks, an unreadable kind is `mine`, auto_check `default_`, markets {"us"}).
    static TrackedApp fromRow(const Row& row);

    nlohmann::json toJson() const;
    // Strict: nullopt on a missing required key, a mistyped value or an
    // unknown raw value.
    static std::optional<TrackedApp> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::TrackedApp> {
    std::size_t operator()(const stillbrook::TrackedApp& value) const noexcept;
};
