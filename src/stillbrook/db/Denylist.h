#pragma once
// The Never-track list: apps the system must never track, as the user's own
// app, as a competitor, or as the app through which Search Ads popularity is
// read. Stored as a JSON array of strings under the settings key "never_track".

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct NeverTrack {
    // Trimmed, non-empty, unique ignoring case; kept as first typed, in order.
    std::vector<std::string> entries;

    NeverTrack() = default;
    // Trims each string, drops empty ones and later duplicates (ignoring case).
    explicit NeverTrack(const std::vector<std::string>& strings);

    // The free text of the Settings field, split at commas and line feeds.
    static NeverTrack parse(std::string_view text);

    // The entries joined by line feeds, for the Settings field.
    std::string text() const;
    bool isEmpty() const { return entries.empty(); }

    // Whether the app is on the list. An absent value takes part in no
    // comparison. An all-digit entry is a store id; a dotted entry a bundle id
    // (a prefix when it ends in ".*"); any other entry a name or slug prefix.
    bool isDenied(const std::optional<std::string>& name, const std::optional<std::string>& storeId,
                  const std::optional<std::string>& bundleId, const std::optional<std::string>& slug) const;

    bool operator==(const NeverTrack&) const = default;

    nlohmann::json toJson() const;
    static std::optional<NeverTrack> fromJson(const nlohmann::json& json);
};

namespace Denylist {

// The one sentence with which an app refused by the list is reported.
inline constexpr std::string_view refusal =
    "This app is on your Never track list (Settings \u2192 Never track). Remove it there to track it.";

// Throws RefusalError with the refusal sentence.
[[noreturn]] void refuse();

// Store ids through which popularity is never read on the Search Ads web route.
const std::set<std::string>& appleAdsNever();

}  // namespace Denylist

}  // namespace stillbrook

// Hashed by its entries, in order.
template <>
struct std::hash<stillbrook::NeverTrack> {
    std::size_t operator()(const stillbrook::NeverTrack& list) const noexcept;
};
