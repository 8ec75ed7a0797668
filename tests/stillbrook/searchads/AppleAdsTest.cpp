// The genre of a category and the chart row's extra text.
#include <gtest/gtest.h>

#include "stillbrook/searchads/AppleAds.h"

namespace {

using namespace stillbrook;

TEST(AppleAdsTest, GenreOfCategory) {
    struct Case {
        std::optional<std::string> category;
        const char* genre;
    } cases[] = {
        {"Health & Fitness", "HEALTH_FITNESS"},
        {"Medical", "HEALTH_FITNESS"},
        {"Utilities", "PRODUCTIVITY_UTILITIES"},
        {"Productivity", "PRODUCTIVITY_UTILITIES"},
        {"Navigation", "TRAVEL"},
        {"Music", "ENTERTAINMENT"},
        {"Photo & Video", "PHOTO_VIDEO"},
        {"Sports Games", "SPORTS"},  // the earlier row wins
        {"Business", "LIFESTYLE"},
        {"News", "LIFESTYLE"},
        {"Books", "LIFESTYLE"},
        {std::nullopt, "LIFESTYLE"},
        {"FOOD & DRINK", "FOOD_DRINK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category.value_or("(none)"));
        EXPECT_EQ(AppleAds::genre(c.category), c.genre);
    }
}

TEST(AppleAdsTest, ChartExtraNamesTheGenreWithoutSpaces) {
    EXPECT_EQ(AppleAds::chartExtra("PHOTO_VIDEO", 12), R"({"genre":"PHOTO_VIDEO","rank_in_genre":12})");
    EXPECT_EQ(AppleAds::chartExtra("GAMES", 0), R"({"genre":"GAMES","rank_in_genre":0})");
    // A genre from a store answer that is not UTF-8 is written, not thrown on.
    EXPECT_EQ(AppleAds::chartExtra("GAMES\xFF", 1), "{\"genre\":\"GAMES\xEF\xBF\xBD\",\"rank_in_genre\":1}");
}

}  // namespace
