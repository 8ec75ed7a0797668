#include "stillbrook/searchads/AppleAds.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <utility>

#include <nlohmann/json.hpp>

#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook::AppleAds {

std::string genre(const std::optional<std::string>& category) {
    // Order matters: a category that holds two words takes the earlier row.
    static constexpr std::pair<std::string_view, std::string_view> rules[] = {
        {"health", "HEALTH_FITNESS"},
        {"fitness", "HEALTH_FITNESS"},
        {"medical", "HEALTH_FITNESS"},
        {"productiv", "PRODUCTIVITY_UTILITIES"},
        {"utilit", "PRODUCTIVITY_UTILITIES"},
        {"food", "FOOD_DRINK"},
        {"sport", "SPORTS"},
        {"lifestyle", "LIFESTYLE"},
        {"education", "EDUCATION"},
        {"finance", "FINANCE"},
        {"social", "SOCIAL_NETWORKING"},
        {"photo", "PHOTO_VIDEO"},
        {"video", "PHOTO_VIDEO"},
        {"travel", "TRAVEL"},
        {"navigation", "TRAVEL"},
        {"shopping", "SHOPPING"},
        {"game", "GAMES"},
        {"entertain", "ENTERTAINMENT"},
        {"music", "ENTERTAINMENT"},
    };
    // The words are ASCII, so ASCII lower-casing finds them wherever they stand.
    const std::string lower = TextTools::asciiLower(category.value_or(""));
    for (const auto& [word, name] : rules) {
        if (lower.find(word) != std::string::npos) return std::string(name);
    }
    return "LIFESTYLE";
}

std::string chartExtra(std::string_view genre, int rankInGenre) {
    // The genre comes from a store answer: the system's writer never throws on
    // text that is not UTF-8.
    return "{\"genre\":" + JSON::write(nlohmann::json(std::string(genre))) +
           ",\"rank_in_genre\":" + std::to_string(rankInGenre) + "}";
}

std::string latestCompleteWeek(Moment today) {
    using namespace std::chrono;
    const sys_days day = floor<days>(today);
    // 1 = Sunday ... 7 = Saturday.
    const unsigned weekday = std::chrono::weekday(day).c_encoding() + 1;
    const sys_days sunday = day - days(weekday - 1);
    const sys_days start = sunday - days(weekday == 1 ? 14 : 7);
    return Clock::utcDay(sys_time<microseconds>(start));
}

}  // namespace stillbrook::AppleAds
