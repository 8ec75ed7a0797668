/*
 * Pins the storefront table and what is derived from it: lookups by loosely typed code, locale
 * matches, flags, size scores and the JSON form. The tests read one shared table through Markets
 * and keep no state between them, so they can run in any order. Several rely on the table's row
 * order, so moving a row breaks expectations beyond the first test. The last two tests cover the
 * pauses of each check speed and the wording of durations.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "stillbrook/markets/CheckSpeed.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/store/Governor.h"

using namespace stillbrook;

namespace {

// Reduces storefronts to their codes, keeping the order, so one vector comparison checks both
// content and sequence.
std::vector<std::string> codes(const std::vector<Storefront>& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(s.code);
    return out;
}

}  // namespace

TEST(Markets, TableHoldsFiftyTwoUniqueStorefrontsInOrder) {
    const auto& all = Markets::all();
    // Stops the test here on a wrong size, since front() and back() on an empty list would be
    // undefined.
    ASSERT_EQ(all.size(), 52u);
    EXPECT_EQ(all.front().code, "us");
    EXPECT_EQ(all.front().storefrontId, 143441);
    EXPECT_EQ(all.back().code, "co");
    std::set<std::string> unique;
    for (const auto& s : all) {
        unique.insert(s.code);
        EXPECT_EQ(s.code.size(), 2u);
        EXPECT_FALSE(s.locales.empty()) << s.code;
        // The note and the flag go together: a storefront has a payments note exactly when
        // payments do not work there.
        EXPECT_EQ(s.paymentsNote.has_value(), !s.paymentsWork) << s.code;
    }
    EXPECT_EQ(unique.size(), 52u);
    const auto ru = Markets::get("ru");
    ASSERT_TRUE(ru);
    EXPECT_EQ(
        *ru->paymentsNote,
        "Paid purchases have not worked since 2022. A Russian localization still serves Russian speakers in "
        "other storefronts.");
}

TEST(Markets, SizeScoresMatchTheTableForEveryRow) {
    const std::map<std::string, double> expected = {
        {"us", 10.0}, {"gb", 6.7}, {"ca", 5.7}, {"au", 5.3}, {"nz", 2.4}, {"ie", 2.7}, {"de", 6.3},
        {"at", 3.0},  {"ch", 3.9}, {"fr", 5.8}, {"be", 3.3}, {"nl", 4.2}, {"es", 4.6}, {"pt", 1.9},
        {"it", 5.1},  {"se", 3.7}, {"no", 3.1}, {"dk", 3.0}, {"fi", 2.3}, {"pl", 3.0}, {"cz", 1.7},
        {"sk", 0.8},  {"hu", 1.3}, {"ro", 1.6}, {"bg", 0.6}, {"hr", 0.7}, {"gr", 1.4}, {"tr", 2.8},
        {"ru", 1.7},  {"ua", 1.3}, {"il", 2.8}, {"sa", 4.2}, {"ae", 3.9}, {"eg", 1.1}, {"za", 1.6},
        {"in", 2.4},  {"id", 2.3}, {"th", 2.8}, {"vn", 1.6}, {"my", 2.4}, {"sg", 3.2}, {"ph", 1.8},
        {"jp", 7.4},  {"kr", 5.2}, {"cn", 7.9}, {"tw", 4.2}, {"hk", 3.6}, {"br", 4.3}, {"mx", 3.9},
        {"ar", 1.8},  {"cl", 2.0}, {"co", 1.6},
    };
    // A std::map silently drops a repeated key, so this count catches a code listed twice above. A
    // table code missing from the map makes at() throw below.
    ASSERT_EQ(expected.size(), 52u);
    for (const auto& s : Markets::all()) {
        // Exact: the score is a rounded tenth, compared as the same double.
        EXPECT_EQ(s.sizeScore(), expected.at(s.code)) << s.code;
        EXPECT_EQ(Markets::sizeScore(s), s.sizeScore());
    }
}

TEST(Markets, NormalizeAndGet) {
    EXPECT_EQ(Markets::normalize("UK"), "gb");
    EXPECT_EQ(Markets::normalize(" UK "), "gb");
    EXPECT_EQ(Markets::normalize("XQ\t"), "xq");
    EXPECT_EQ(Markets::normalize("de\n"), "de\n");  // line breaks are not trimmed
    // Lowercasing reaches beyond ASCII, and a code the table lacks is still normalized, not
    // rejected.
    EXPECT_EQ(Markets::normalize("\tÜK "), "ük");
    for (const char* code : {" UK ", "GB", "gb", "uk"}) {
        auto s = Markets::get(code);
        ASSERT_TRUE(s) << code;
        EXPECT_EQ(s->name, "United Kingdom");
    }
    EXPECT_FALSE(Markets::get("xq"));
    EXPECT_FALSE(Markets::get(""));
    // find returns a pointer to the table's own entry, not a copy. Germany is the seventh row,
    // after us, gb, ca, au, nz and ie.
    EXPECT_EQ(Markets::find("DE"), &Markets::all()[6]);
}

TEST(Markets, StorefrontsServedByLocaleAreExactAndOrdered) {
    EXPECT_EQ(codes(Markets::storefronts("en-GB")),
              (std::vector<std::string>{"gb", "au", "nz", "ie", "bg", "ae", "za", "in", "my", "sg", "hk"}));
    EXPECT_EQ(codes(Markets::storefronts("es-MX")), (std::vector<std::string>{"us", "mx", "ar", "cl", "co"}));
    // Locales are compared with case, unlike storefront codes.
    EXPECT_TRUE(Markets::storefronts("en-gb").empty());
}

TEST(Markets, NameFallsBackToTheCodeInCapitals) {
    EXPECT_EQ(Markets::name("jp"), "Japan");
    EXPECT_EQ(Markets::name(" UK "), "United Kingdom");
    EXPECT_EQ(Markets::name("zz"), "ZZ");
    EXPECT_EQ(Markets::name(""), "");
}

// One rule for every screen: a locale with a region shows that region's flag
// even where the region's storefront has another primary locale (Canada's is
// English), a bare language shows the storefront it is primary in.
TEST(Markets, LocaleFlagShowsTheRegionFirst) {
    // Dereferences the lookup without a check, so pass only codes that are in the table.
    const auto flagOf = [](const char* code) { return Markets::get(code)->flag(); };
    struct Case {
        const char* locale;
        std::string flag;
    };
    // zh-Hans ends in a script, not a region, so it resolves like a bare language. A region the
    // table lacks gives an empty flag.
    const Case cases[] = {
        {"fr-CA", flagOf("ca")}, {"en-CA", flagOf("ca")},
        {"de-DE", flagOf("de")}, {"en-US", flagOf("us")},
        {"es-MX", flagOf("mx")}, {"en-GB", flagOf("gb")},
        {"ja", flagOf("jp")},    {"zh-Hans", flagOf("cn")},
        {"xx-YY", ""},           {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Markets::localeFlag(c.locale), c.flag) << c.locale;
}

TEST(Markets, DerivedValues) {
    auto bg = *Markets::get("bg");
    EXPECT_TRUE(bg.isEnglish());
    EXPECT_EQ(bg.languageName(), "English (UK)");
    EXPECT_EQ(Markets::get("ph")->locales, std::vector<std::string>{"en-US"});
    EXPECT_FALSE(Markets::get("jp")->isEnglish());
    EXPECT_EQ(Markets::get("jp")->frontHeader(), "143462-1,29");
    EXPECT_EQ(Markets::get("us")->flag(), "\U0001F1FA\U0001F1F8");
    EXPECT_EQ(Markets::get("fr")->languageName(), "French");
    // A storefront without locales falls back to en-US, so primaryLocale must not read the first
    // entry unchecked.
    Storefront empty;
    EXPECT_EQ(empty.primaryLocale(), "en-US");
    EXPECT_TRUE(empty.isEnglish());
    // Each character keeps its distance from "A": "1" is 16 places below it, and U+1F1E6 minus 16
    // is U+1F1D6.
    empty.code = "a1";
    // Characters other than letters shift too; "1" lands outside the indicators.
    EXPECT_EQ(empty.flag(), "\U0001F1E6\U0001F1D6");
}

TEST(Markets, LocalesTable) {
    ASSERT_EQ(Locales::all().size(), 39u);
    EXPECT_EQ(Locales::all().front(), "ar-SA");
    EXPECT_EQ(Locales::all().back(), "zh-Hant");
    EXPECT_EQ(Locales::languageName("pt-BR"), "Portuguese (Brazil)");
    // As a locale, uk is Ukrainian, while Markets reads the same text as the United Kingdom. The
    // bare de is not a listed locale, so it comes back unchanged.
    EXPECT_EQ(Locales::languageName("uk"), "Ukrainian");
    EXPECT_EQ(Locales::languageName("de"), "de");
    EXPECT_TRUE(Locales::isEnglish("en-GB"));
    EXPECT_FALSE(Locales::isEnglish("EN-GB"));
    EXPECT_EQ(Locales::nameLimit, 30);
    EXPECT_EQ(Locales::subtitleLimit, 30);
    EXPECT_EQ(Locales::keywordsLimit, 100);
    EXPECT_EQ(Locales::promoLimit, 170);
    EXPECT_EQ(Locales::descriptionLimit, 4000);
}

TEST(Markets, StorefrontJsonIsStrict) {
    const auto ru = *Markets::get("ru");
    auto back = Storefront::fromJson(ru.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, ru);
    auto gb = Markets::get("gb")->toJson();
    // An unset note is left out of the JSON, not written as null, and decoding accepts its
    // absence.
    EXPECT_FALSE(gb.contains("paymentsNote"));
    auto decoded = Storefront::fromJson(gb);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->paymentsNote);
    for (const char* key : {"access", "code", "locales", "storefrontId", "paymentsWork"}) {
        // A fresh copy for each key, so exactly one is missing at a time and each is shown to be
        // required.
        auto broken = gb;
        broken.erase(key);
        EXPECT_FALSE(Storefront::fromJson(broken)) << key;
    }
    auto mistyped = gb;
    // A number given as text is refused, not converted.
    mistyped["storefrontId"] = "143444";
    EXPECT_FALSE(Storefront::fromJson(mistyped));
    EXPECT_EQ(std::hash<Storefront>{}(ru), std::hash<Storefront>{}(*back));
}

TEST(CheckSpeedPresets, RawValuesAndIntervals) {
    EXPECT_EQ(checkSpeedFromRaw("fast"), CheckSpeed::fast);
    EXPECT_FALSE(checkSpeedFromRaw("Normal"));
    EXPECT_EQ(toRaw(CheckSpeed::gentle), "gentle");
    EXPECT_EQ(CheckSpeeds::label(CheckSpeed::normal), "Normal");
    EXPECT_EQ(CheckSpeeds::allCases[0], CheckSpeed::gentle);
    // Intervals grow as the speed drops: 3.0 for fast against 5.0 for gentle. Exact comparison
    // works because whole and half numbers have exact doubles.
    EXPECT_EQ(CheckSpeeds::apiInterval(CheckSpeed::fast), 3.0);
    EXPECT_EQ(CheckSpeeds::webInterval(CheckSpeed::fast), 1.0);
    EXPECT_EQ(CheckSpeeds::hintInterval(CheckSpeed::fast), 1.0);
    EXPECT_EQ(CheckSpeeds::playInterval(CheckSpeed::fast), 3.5);
    EXPECT_EQ(CheckSpeeds::playInterval(CheckSpeed::normal), 4.5);
    EXPECT_EQ(CheckSpeeds::apiInterval(CheckSpeed::gentle), 5.0);
}

TEST(GovernorDuration, ShortTexts) {
    // Under 60 the seconds are printed as they are, negatives included. Minutes round to the
    // nearest, so 89 gives 1 and 90 gives 2, and 3599 gives 60 min because the hour form starts at
    // 3600. In that form the minutes are cut off: 5399 leaves 1799 seconds, 29 min.
    const std::vector<std::pair<long long, std::string>> cases = {
        {0, "0 s"},       {59, "59 s"},         {60, "1 min"},        {89, "1 min"}, {90, "2 min"},
        {3599, "60 min"}, {3600, "1 h 00 min"}, {5399, "1 h 29 min"}, {-5, "-5 s"},  {90061, "25 h 01 min"},
    };
    for (const auto& [s, text] : cases) EXPECT_EQ(Governor::duration(s), text) << s;
}
