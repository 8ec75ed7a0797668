// The pure parts of the Search Ads API client: genres, weeks, the query
// body, reading chart answers and error answers, and the error sentences.
#include <gtest/gtest.h>

#include "stillbrook/searchads/AppleAds.h"
#include "stillbrook/store/StoreError.h"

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

Moment utcNoon(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    return sys_days(year{y} / month{m} / day{d}) + hours(12);
}

TEST(AppleAdsTest, LatestCompleteWeekStartsOnTheMondayAfterItEnds) {
    struct Case {
        unsigned day;
        const char* week;
    } cases[] = {
        {11, "2024-04-28"},  // Saturday: the week that ends today is not complete
        {12, "2024-04-28"},  // Sunday: yesterday's week ended only yesterday
        {13, "2024-05-05"},  // Monday
        {18, "2024-05-05"}, {19, "2024-05-05"}, {20, "2024-05-12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        EXPECT_EQ(AppleAds::latestCompleteWeek(utcNoon(2024, 5, c.day)), c.week);
    }
    // Late on a Sunday evening in UTC still counts as Sunday.
    EXPECT_EQ(AppleAds::latestCompleteWeek(utcNoon(2024, 5, 12) + std::chrono::hours(11)), "2024-04-28");
    // Across a year's end.
    EXPECT_EQ(AppleAds::latestCompleteWeek(utcNoon(2025, 1, 1)), "2024-12-22");
}

TEST(AppleAdsTest, QueryBodyNamesTheWeekStorefrontAndGenre) {
    const auto body = AppleAds::body("2024-05-05", "us", "GAMES", 0);
    EXPECT_EQ(body, nlohmann::json::parse(R"({
        "timeRange": {"start": "2024-05-05", "end": "2024-05-11", "granularity": "WEEKLY_SUN_SAT"},
        "filters": [{"field": "countryOrRegion", "operator": "EQUALS", "value": "US"},
                    {"field": "genre", "operator": "EQUALS", "value": "GAMES"}],
        "pagination": {"offset": 0, "pageSize": 500}})"));
}

TEST(AppleAdsTest, ChartAnswersAreReadWhereverTheRowsStand) {
    const auto rows = AppleAds::parse(nlohmann::json::parse(R"({"result": {"rows": [
        {"week": "2024-05-05", "countryOrRegion": "GB", "genre": "GAMES", "searchTerm": "chess",
         "searchPopularity1to100": 61, "rankInGenre": 4},
        {"countryOrRegion": "us", "searchPopularity1to100": 20},
        {"searchTerm": "puzzle", "searchPopularity1to100": 33.5, "rankInGenre": "7", "week": 12},
        {"searchTerm": "chess", "searchPopularity1to100": 40.0}]}})"));
    ASSERT_EQ(rows.size(), 3u);  // the row without a term is skipped
    EXPECT_EQ(rows[0], (AppleAds::Row{"2024-05-05", "gb", "GAMES", "chess", 61, 4}));
    EXPECT_EQ(rows[1], (AppleAds::Row{"", "", "", "puzzle", std::nullopt, std::nullopt}));
    EXPECT_EQ(rows[2].popularity, 40);  // a whole number written with a fraction
    EXPECT_EQ(AppleAds::parse(nlohmann::json::parse(R"({"data": {"rows": [{"searchTerm": "a"}]}})")).size(),
              1u);
    EXPECT_EQ(
        AppleAds::parse(nlohmann::json::parse(R"({"rows": [{"searchTerm": "a"}, {"searchTerm": "b"}]})"))
            .size(),
        2u);
    // No rows list, or a list holding something else than objects: nothing.
    EXPECT_TRUE(AppleAds::parse(nlohmann::json::parse(R"({"data": {"total": 0}})")).empty());
    EXPECT_TRUE(AppleAds::parse(nlohmann::json::parse(R"({"rows": [1, {"searchTerm": "a"}]})")).empty());
    EXPECT_TRUE(AppleAds::parse(nlohmann::json::parse(R"([{"searchTerm": "a"}])")).empty());
}

TEST(AppleAdsTest, ErrorDetailAndSentences) {
    EXPECT_EQ(
        AppleAds::detail(R"({"error": {"errors": [{"messageCode": "FORBIDDEN", "message": "no access"}]}})"),
        "FORBIDDEN: no access");
    EXPECT_EQ(AppleAds::detail(R"({"error": {"errors": [{"message": "no access"}]}})"), "no access");
    EXPECT_EQ(AppleAds::detail(R"({"error": "invalid_client", "error_description": "bad secret"})"),
              "invalid_client: bad secret");
    EXPECT_EQ(AppleAds::detail(R"({"error": "invalid_client"})"), "invalid_client");
    const std::string long_(300, 'x');
    EXPECT_EQ(AppleAds::detail(long_), std::string(160, 'x'));
    // An answer that echoes credentials never carries them into a sentence.
    const auto echoed = AppleAds::detail(
        "rejected client_secret=eyJhbGciOiJFUzI1NiJ9.eyJzdWIiOiJhIn0.c2ln and "
        "Authorization: Bearer abcdefghijklmnop");
    EXPECT_EQ(echoed.find("eyJhbGci"), std::string::npos) << echoed;
    EXPECT_EQ(echoed.find("abcdefghijklmnop"), std::string::npos) << echoed;

    EXPECT_STREQ(
        AppleAds::APIError(401, "x").what(),
        "Apple Ads refused the credentials (HTTP 401). Check the client id, team id, key id and key in "
        "Settings.");
    EXPECT_STREQ(AppleAds::APIError(403, "FORBIDDEN: no access").what(),
                 "Apple Ads says this account may not read popularity (HTTP 403): FORBIDDEN: no access");
    EXPECT_STREQ(AppleAds::APIError(429, "x").what(),
                 "Apple Ads is limiting us (HTTP 429). Try again in a minute.");
    EXPECT_STREQ(AppleAds::APIError(500, "down").what(), "Apple Ads answered HTTP 500: down");
    EXPECT_STREQ(AppleAds::APIError(0, "curl said no").what(), "curl said no");
}

TEST(AppleAdsTest, CurlConfigurationQuotesEveryValue) {
    EXPECT_EQ(AppleAds::curlQuote(""), "\"\"");
    EXPECT_EQ(AppleAds::curlQuote("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(AppleAds::curlQuote("l1\nl2\tt\rr"), "\"l1\\nl2\\tt\\rr\"");
    EXPECT_EQ(AppleAds::curlConfig({"A: 1", "B: \"2\""}, "@/etc/passwd\n"),
              "header = \"A: 1\"\nheader = \"B: \\\"2\\\"\"\ndata-raw = \"@/etc/passwd\\n\"\n");
    EXPECT_EQ(AppleAds::curlConfig({}, std::nullopt), "\n");
}

}  // namespace
