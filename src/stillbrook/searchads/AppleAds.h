#pragma once
// What the rest of the system asks of the Apple Search Ads side without
// talking to Apple: the chart genres, the genre of an App Store category, and
// the form in which a weekly chart row names its genre in instruments.extra.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace stillbrook::AppleAds {

// The Search Ads genre names, in Apple's order.
inline constexpr std::array<std::string_view, 15> genres{
    "BUSINESS",     "EDUCATION",      "ENTERTAINMENT",          "FINANCE",  "FOOD_DRINK",
    "GAMES",        "HEALTH_FITNESS", "LIFESTYLE",              "NEW_PUBLICATION", "PHOTO_VIDEO",
    "PRODUCTIVITY_UTILITIES", "SHOPPING", "SOCIAL_NETWORKING", "SPORTS",   "TRAVEL"};

// The chart genre of an App Store category name: the first of a fixed list of
// words contained in the lower-cased category decides; "LIFESTYLE" when none
// is, or when there is no category. Never empty.
std::string genre(const std::optional<std::string>& category);

// The extra text of a weekly chart row in table instruments, for example
// {"genre":"PHOTO_VIDEO","rank_in_genre":12} (members in this order, no
// spaces); the query layer finds a genre's rows by its exact "genre" member.
std::string chartExtra(std::string_view genre, int rankInGenre);

}  // namespace stillbrook::AppleAds
