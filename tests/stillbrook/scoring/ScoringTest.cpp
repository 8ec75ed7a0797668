/*
 * Pins the numbers and sentences that keyword scoring produces. Measurements of a phrase are
 * gathered in Instruments, demand() reduces them to one reading with its source, and verdict()
 * combines that reading with difficulty, rank and ratings into an advice and a reason. The metric
 * tests come first because the later tables rely on their results, such as strength feeding reach.
 * Most rules are tested on both sides of their limit, and reasons are compared as whole strings,
 * so rewording a sentence breaks a test.
 */
#include "stillbrook/scoring/Scoring.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "stillbrook/model/StoreApp.h"

using namespace stillbrook;
using namespace stillbrook::Scoring;

namespace {

// Builds a store entry from the fields these tests vary; the rest keep their defaults.
StoreApp app(std::string name, std::int64_t ratings, std::optional<std::string> subtitle = std::nullopt) {
    StoreApp a;
    // The id is copied before the name is moved from on the next line; swapping the two would
    // leave the id with a moved-from string.
    a.id = name;
    a.name = std::move(name);
    a.subtitle = std::move(subtitle);
    // The cast follows the field's declared type, so the helper can take a plain 64-bit count.
    a.ratingCount = static_cast<decltype(a.ratingCount)>(ratings);
    return a;
}

// ---- Difficulty, ratings proxy, strength, calibrations ----

TEST(ScoringMetrics, Difficulty) {
    EXPECT_EQ(difficulty({}, "photo editor"), 0);
    EXPECT_EQ(difficulty({app("Calendar", 0)}, "photo editor"), 0);
    // One app can already reach 82: 70 for ratings, 2 for one name holding the phrase, and 10 for
    // passing 1,000,000 ratings.
    EXPECT_EQ(difficulty({app("Photo Editor", 1000001)}, "photo editor"), 82);

    // Ten matching names at exactly 1,000,000 ratings give 70 + 20 = 90. The last 10 points need
    // more than a million, which the next list has by one rating.
    std::vector<StoreApp> tenMillion(10, app("Photo Editor Pro", 1000000));
    EXPECT_EQ(difficulty(tenMillion, "photo editor"), 90);
    std::vector<StoreApp> tenGiants(10, app("Photo Editor Pro", 1000001));
    EXPECT_EQ(difficulty(tenGiants, "photo editor"), 100);

    EXPECT_EQ(
        difficulty({app("Photo Editor", 50000), app("Snapseed", 2000), app("Other", 0)}, "photo editor"), 37);
}

TEST(ScoringMetrics, DifficultyTakesTheTopTenOnly) {
    // Ten apps without ratings fill the places that count, so the strong match in eleventh place
    // adds nothing.
    std::vector<StoreApp> list(10, app("Nothing", 0));
    list.push_back(app("Photo Editor", 5000000));
    EXPECT_EQ(difficulty(list, "photo editor"), 0);
}

TEST(ScoringMetrics, DifficultyExactNameMatch) {
    // 20 x 1/10 for each name holding the phrase, no ratings.
    EXPECT_EQ(difficulty({app("Photo Editor Pro", 0)}, "photo editor"), 2);
    // A name that runs the two words together does not hold the phrase, while case and repeated
    // spaces in the next line make no difference. Japanese text is treated differently: spaces
    // between its words are ignored when the phrase is looked for.
    EXPECT_EQ(difficulty({app("Photoeditor", 0)}, "photo editor"), 0);
    EXPECT_EQ(difficulty({app("PHOTO  EDITOR", 0)}, "photo editor"), 2);
    EXPECT_EQ(difficulty({app("写真 編集 アプリ", 0)}, "写真編集"), 2);
}

TEST(ScoringMetrics, RatingsProxy) {
    struct Case {
        std::int64_t sum;
        std::int64_t proxy;
    };
    // The curve rises steeply for the first ratings and stops at 100, so five million and fifty
    // million score the same.
    const Case cases[] = {{0, 0},       {1, 4},        {10, 16},       {1000, 45},
                          {100000, 75}, {1000000, 90}, {5000000, 100}, {50000000, 100}};
    for (const auto& c : cases) {
        EXPECT_EQ(ratingsProxy({app("Photo Editor", c.sum)}, "photo editor"), c.proxy) << c.sum;
    }
    // An app that does not match the phrase contributes nothing, however many ratings it has.
    EXPECT_EQ(ratingsProxy({app("Weather", 100000)}, "photo editor"), 0);
    // Relevance reads the subtitle too, and plural stems.
    EXPECT_EQ(ratingsProxy({app("Snap", 1000, std::string("Photos editor"))}, "photo editor"), 45);
}

TEST(ScoringMetrics, RatingsProxyIgnoresPosition26On) {
    // Twenty-five unrelated apps push the relevant one to place 26, past the part of the list that
    // is read.
    std::vector<StoreApp> list(25, app("Weather", 100));
    list.push_back(app("Photo Editor", 1000000));
    EXPECT_EQ(ratingsProxy(list, "photo editor"), 0);
}

TEST(ScoringMetrics, Strength) {
    // Negative counts are treated as zero, and growth ends at 70 from one million ratings on.
    // Reach in the verdict tests is this value plus 30, for example 35 + 30 = 65 at 1000 ratings.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, 0},     {-4, 0},     {1, 4},       {10, 12},      {100, 23},
        {1000, 35}, {10000, 47}, {100000, 58}, {1000000, 70}, {9000000, 70}};
    for (const auto& [ratings, s] : cases) EXPECT_EQ(strength(ratings), s) << ratings;
}

TEST(ScoringMetrics, Calibrations) {
    // Zero stays zero, but the smallest positive score jumps to 10. That gap keeps "not offered"
    // apart from "offered weakly".
    const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 0},   {-3, 0},  {1, 10},  {10, 15},
                                                           {20, 19}, {50, 33}, {100, 55}};
    for (const auto& [raw, cal] : cases) EXPECT_EQ(autocompleteCalibrated(raw), cal) << raw;

    Instruments i;
    // A raw value of 5 is the instrument's floor and says nothing, so the result is absent rather
    // than 2. From 6 upward, 3 is subtracted: 6 gives 3 and 40 gives 37.
    i.astro = 5;
    EXPECT_EQ(i.astroCalibrated(), std::nullopt);
    i.astro = 6;
    EXPECT_EQ(i.astroCalibrated(), 3);
    i.astro = 40;
    EXPECT_EQ(i.astroCalibrated(), 37);
    i.astro.reset();
    EXPECT_EQ(i.astroCalibrated(), std::nullopt);
}

TEST(ScoringMetrics, InstrumentsJson) {
    Instruments only;
    only.astro = 12;
    // Unset instruments are left out of the JSON instead of being written as null or 0, since a
    // missing measurement and a measured zero mean different things to demand().
    EXPECT_EQ(only.toJson().dump(), R"({"astro":12})");
    EXPECT_EQ(Instruments::fromJson(nlohmann::json::parse(R"({"astro":12})")), only);

    // Positional initialisation ties this test to the order in which the eight fields are
    // declared.
    Instruments all{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(Instruments::fromJson(all.toJson()), all);
    EXPECT_EQ(Instruments::fromJson(nlohmann::json::object()), Instruments{});
    // A wrongly typed field rejects the whole object; it is not skipped as if it were absent.
    EXPECT_EQ(Instruments::fromJson(nlohmann::json::parse(R"({"astro":"12"})")), std::nullopt);
    EXPECT_EQ(std::hash<Instruments>{}(all), std::hash<Instruments>{}(Instruments{1, 2, 3, 4, 5, 6, 7, 8}));
    // The same eight numbers with the last two swapped must hash differently, so the hash has to
    // depend on which field holds a value.
    EXPECT_NE(std::hash<Instruments>{}(all), std::hash<Instruments>{}(Instruments{1, 2, 3, 4, 5, 6, 8, 7}));
}

TEST(ScoringMetrics, FormulaTextsUseTheirOwnCharacters) {
    EXPECT_NE(difficultyFormula.find("70 \u00d7 position-weighted"), std::string_view::npos);
    EXPECT_TRUE(strengthFormula.ends_with("difficulty \u2264 strength + 30."));
    EXPECT_TRUE(autocompleteFormula.starts_with("Autocomplete, on Apple's scale (calibrated 2026-10-26"));
    EXPECT_NE(autocompleteFormula.find("Estimate = \u221213.4 + 65.6\u00b7offered \u2212 26.2"),
              std::string_view::npos);
    EXPECT_NE(autocompleteFormula.find("tells \"some demand\" from \"none\" (AUC"), std::string_view::npos);
    EXPECT_EQ(astroCalibration, 3);
}

// ---- Demand choice ----

struct DemandCase {
    const char* name;
    Instruments in;
    std::int64_t resultsSeen;
    bool complete;
    DemandReading expected;
};

// Lets a table row set just the instruments it needs, leaving the others absent.
Instruments inst(std::function<void(Instruments&)> f) {
    Instruments i;
    f(i);
    return i;
}

// Walks the order of preference: account figure, weekly chart, astro, autocomplete, ratings. A
// source that is missing or at its floor passes the choice on, and the estimated sources are held
// just under the chart floor.
TEST(ScoringDemand, Cascade) {
    using DS = DemandSource;
    const DemandCase cases[] = {
        {"account at floor falls to chart",
         inst([](auto& i) {
             // An account figure of 5 is at the floor and carries no information, so the weekly
             // chart's 40 is taken.
             i.appleAdsAccount = 5;
             i.appleAds = 40;
         }),
         100,
         true,
         {40, DS::appleAds, false, {}}},
        {"account is never capped",
         inst([](auto& i) {
             // At 6 the account figure is over its floor, and it stands although the chart floor
             // is 5. Direct readings from Apple are not lowered by the cap.
             i.appleAdsAccount = 6;
             i.appleChartFloor = 5;
         }),
         100,
         true,
         {6, DS::appleAdsAccount, false, {}}},
        {"weekly chart is never capped",
         inst([](auto& i) {
             i.appleAds = 50;
             i.appleChartFloor = 10;
         }),
         100,
         true,
         {50, DS::appleAds, false, {}}},
        {"astro 6", inst([](auto& i) { i.astro = 6; }), 100, true, {3, DS::astro, false, {}}},
        {"astro at floor", inst([](auto& i) { i.astro = 5; }), 100, false, {{}, DS::none, true, {}}},
        {"astro capped",
         inst([](auto& i) {
             // Calibration gives 40 - 3 = 37, which is over the chart floor of 30. A phrase
             // missing from the chart must lie below that floor, so the value becomes 29 and the
             // source names the cap.
             i.astro = 40;
             i.appleChartFloor = 30;
         }),
         100,
         true,
         {29, DS::appleChartCap, false, {}}},
        {"astro capped blind",
         inst([](auto& i) {
             // The cap would be 6 - 1 = 5, no higher than Apple's own floor, so nothing counts as
             // measured. The 5 is kept as the ceiling instead.
             i.astro = 40;
             i.appleChartFloor = 6;
         }),
         100,
         true,
         {{}, DS::none, true, 5}},
        {"astro under floor",
         inst([](auto& i) {
             // The calibrated 37 is already under 38, so both the value and its source stay.
             i.astro = 40;
             i.appleChartFloor = 38;
         }),
         100,
         true,
         {37, DS::astro, false, {}}},
        {"estimate 0 ignores raw",
         inst([](auto& i) {
             // When an estimate exists it replaces the raw score, even if the estimate is 0. The
             // raw 60 is therefore not used as a fallback.
             i.autocompleteEstimate = 0;
             i.autocomplete = 60;
         }),
         100,
         false,
         {{}, DS::none, true, {}}},
        {"estimate 0 goes to ratings",
         inst([](auto& i) {
             // An estimate of 0 does not end the search: the ratings proxy still supplies 22.
             i.autocompleteEstimate = 0;
             i.autocomplete = 60;
             i.ratingsProxy = 22;
         }),
         100,
         false,
         {22, DS::ratings, false, {}}},
        {"estimate",
         inst([](auto& i) {
             i.autocompleteEstimate = 41;
             i.autocomplete = 90;
         }),
         100,
         false,
         {41, DS::autocomplete, false, {}}},
        {"raw calibrated",
         inst([](auto& i) { i.autocomplete = 10; }),
         100,
         false,
         {15, DS::autocomplete, false, {}}},
        {"zero demand",
         inst([](auto& i) { i.autocomplete = 0; }),
         12,
         true,
         {0, DS::autocomplete, false, {}}},
        {"zero demand with proxy 0",
         inst([](auto& i) {
             // A proxy of 0 is not a reading, so the zero rule decides. It needs a raw
             // autocomplete score of 0 and a complete list of fewer than 30 results; 29 passes,
             // and the two rows below fail on 30 results and on an incomplete list.
             i.autocomplete = 0;
             i.ratingsProxy = 0;
         }),
         29,
         true,
         {0, DS::autocomplete, false, {}}},
        {"thirty results", inst([](auto& i) { i.autocomplete = 0; }), 30, true, {{}, DS::none, true, {}}},
        {"incomplete list", inst([](auto& i) { i.autocomplete = 0; }), 12, false, {{}, DS::none, true, {}}},
        {"nothing under chart",
         inst([](auto& i) { i.appleChartFloor = 25; }),
         200,
         false,
         {{}, DS::none, true, 24}},
        {"ratings capped",
         inst([](auto& i) {
             // The proxy is capped like the other estimates: 50 against a chart floor of 20
             // becomes 19.
             i.ratingsProxy = 50;
             i.appleChartFloor = 20;
         }),
         200,
         false,
         {19, DS::appleChartCap, false, {}}},
    };
    for (const auto& c : cases) {
        // The row name is streamed into the failure message, since the loop would otherwise hide
        // which case broke.
        EXPECT_EQ(demand(c.in, c.resultsSeen, c.complete), c.expected) << c.name;
    }
}

// The edges of each rule: Apple's floors of 5, Astro's of 5, the cap just
// under the chart floor, and the zero rule's limits.
TEST(ScoringDemand, RuleBoundaries) {
    using DS = DemandSource;
    const DemandCase cases[] = {
        {"account at floor alone",
         inst([](auto& i) { i.appleAdsAccount = 5; }),
         100,
         true,
         {{}, DS::none, true, {}}},
        {"chart at floor falls to astro",
         inst([](auto& i) {
             // The chart's 5 is at its floor, so astro is used: 8 - 3 = 5. That value is valid
             // here because the floor of 5 is checked on the raw number, not on the calibrated
             // one.
             i.appleAds = 5;
             i.astro = 8;
         }),
         100,
         true,
         {5, DS::astro, false, {}}},
        {"astro capped below Apple's floor",
         inst([](auto& i) {
             // Calibration gives 6, the cap under a floor of 3 gives 2, and 2 is too low to count,
             // so it is reported as a ceiling.
             i.astro = 9;
             i.appleChartFloor = 3;
         }),
         100,
         true,
         {{}, DS::none, true, 2}},
        {"astro cap at 6 stays measured",
         inst([](auto& i) {
             // One step above the blind case: a chart floor of 7 caps the value at 6, just over
             // Apple's floor, and it remains a measurement.
             i.astro = 40;
             i.appleChartFloor = 7;
         }),
         100,
         true,
         {6, DS::appleChartCap, false, {}}},
        {"astro equal to floor is capped",
         inst([](auto& i) {
             // 33 - 3 equals the chart floor of 30 exactly. Equality is capped too, because the
             // value must end up below the floor.
             i.astro = 33;
             i.appleChartFloor = 30;
         }),
         100,
         true,
         {29, DS::appleChartCap, false, {}}},
        {"estimate 1",
         inst([](auto& i) { i.autocompleteEstimate = 1; }),
         100,
         false,
         {1, DS::autocomplete, false, {}}},
        {"estimate capped",
         inst([](auto& i) {
             i.autocompleteEstimate = 50;
             i.appleChartFloor = 20;
         }),
         100,
         false,
         {19, DS::appleChartCap, false, {}}},
        {"raw calibrated then capped",
         inst([](auto& i) {
             // Calibration has to run before the cap. Raw 10 would pass under a floor of 12, but
             // calibrated it is 15 and is lowered to 11.
             i.autocomplete = 10;
             i.appleChartFloor = 12;
         }),
         100,
         false,
         {11, DS::appleChartCap, false, {}}},
        {"raw calibrated under floor",
         inst([](auto& i) {
             i.autocomplete = 10;
             i.appleChartFloor = 16;
         }),
         100,
         false,
         {15, DS::autocomplete, false, {}}},
        {"proxy 1", inst([](auto& i) { i.ratingsProxy = 1; }), 100, false, {1, DS::ratings, false, {}}},
        {"estimate 0 then zero rule",
         inst([](auto& i) {
             // The estimate of 0 is passed over as a reading, yet it does not block the zero rule,
             // which looks at the raw score.
             i.autocompleteEstimate = 0;
             i.autocomplete = 0;
         }),
         5,
         true,
         {0, DS::autocomplete, false, {}}},
        {"zero rule ignores the chart floor",
         inst([](auto& i) {
             // Proof of zero demand wins over the chart floor; otherwise this row would be blind
             // with a ceiling of 24.
             i.autocomplete = 0;
             i.appleChartFloor = 25;
         }),
         29,
         true,
         {0, DS::autocomplete, false, {}}},
        {"zero rule needs the raw score",
         inst([](auto& i) { i.ratingsProxy = 0; }),
         3,
         true,
         {{}, DS::none, true, {}}},
        {"blind under a floor of 1",
         inst([](auto& i) { i.appleChartFloor = 1; }),
         3,
         false,
         {{}, DS::none, true, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(demand(c.in, c.resultsSeen, c.complete), c.expected) << c.name;
    }
}

// ---- Texts ----

TEST(ScoringTexts, UnrankedText) {
    EXPECT_EQ(unrankedText(0), "no results seen");
    EXPECT_EQ(unrankedText(-1), "no results seen");
    EXPECT_EQ(unrankedText(1), "not the 1 result seen");
    EXPECT_EQ(unrankedText(2), "not in the 2 results seen");
    // From 180 results on, the text speaks of the top 200 instead of an exact count, so a slightly
    // short list reads as a full one.
    EXPECT_EQ(unrankedText(179), "not in the 179 results seen");
    EXPECT_EQ(unrankedText(180), "not in the top 200");
}

TEST(ScoringTexts, LowDemandEvidence) {
    Instruments i;
    i.autocomplete = 0;
    i.ratingsProxy = 0;
    // Each fact adds its own clause, joined by commas: the raw score of 0, the proxy of 0, and a
    // complete list with fewer than 30 apps. One app takes the singular "matches".
    EXPECT_EQ(lowDemandEvidence({0, DemandSource::autocomplete, false, {}}, i, 1, true),
              "Apple's autocomplete never offers it, no relevant app has ratings, only 1 app matches");
    // Unset instruments add no clause, because an absent score is not evidence of zero.
    EXPECT_EQ(lowDemandEvidence({0, DemandSource::autocomplete, false, {}}, Instruments{}, 0, true),
              "only 0 apps match");
    EXPECT_EQ(lowDemandEvidence({{}, DemandSource::none, false, {}}, Instruments{}, 50, true),
              "demand reads 0");
    // A capped reading is worded as an upper limit, not as something an instrument measured.
    EXPECT_EQ(lowDemandEvidence({3, DemandSource::appleChartCap, false, {}}, Instruments{}, 50, false),
              "under Apple's weekly chart, so at most 3");
    EXPECT_EQ(lowDemandEvidence({12, DemandSource::autocomplete, false, {}}, Instruments{}, 5, true),
              "App Store autocomplete reads 12, only 5 apps match");
}

TEST(ScoringTexts, LowDemandEvidenceResultLimits) {
    const DemandReading zero{0, DemandSource::autocomplete, false, {}};
    EXPECT_EQ(lowDemandEvidence(zero, Instruments{}, 29, true), "only 29 apps match");
    // At 30 results the count is no longer evidence, and with no other clause the text falls back
    // to the plain reading. An incomplete list in the next case has the same effect, even at 3
    // results.
    EXPECT_EQ(lowDemandEvidence(zero, Instruments{}, 30, true), "demand reads 0");
    EXPECT_EQ(lowDemandEvidence(zero, Instruments{}, 3, false), "demand reads 0");
    EXPECT_EQ(lowDemandEvidence({4, DemandSource::astro, false, {}}, Instruments{}, 30, true),
              "Astro popularity (calibrated \u22123) reads 4");
    Instruments none;
    none.autocomplete = 0;
    // The autocomplete clause does not depend on the result list being complete.
    EXPECT_EQ(lowDemandEvidence(zero, none, 80, false), "Apple's autocomplete never offers it");
}

struct VerdictCase {
    const char* name;
    VerdictInput in;
    Verdict verdict;
    std::string reason;
};

// Starts from a default input, so a row states just what matters to it. With no ratings set, reach
// is 0 + 30 = 30, and the push line is 25.
VerdictInput input(std::function<void(VerdictInput&)> f) {
    VerdictInput v;
    f(v);
    return v;
}

// Makes a measured reading, not blind and without a ceiling; the source matters mainly for its
// name in the reason.
DemandReading value(std::int64_t v, DemandSource s = DemandSource::ratings) {
    return {v, s, false, {}};
}

// One or more rows for each kind of verdict. A top 3 rank is decided first, then blindness, then
// low demand, and after those difficulty and the push conditions.
TEST(ScoringVerdict, Table) {
    using V = Verdict;
    const VerdictCase cases[] = {
        {"chart floor blind", input([](auto& v) {
             // The ceiling of 24 is shown as "under 25", the chart floor it was derived from.
             v.demand = {{}, DemandSource::none, true, 24};
             v.resultsSeen = 200;
         }),
         V::maybe, "Below Apple's chart here (under 25), so not measured, not zero; not in the top 200."},
        {"win beats blind", input([](auto& v) {
             // Rank 3 decides before the blind check, so unknown demand does not hide a win.
             v.rank = 3;
             v.demand = {{}, DemandSource::none, true, {}};
         }),
         V::win, "Ranked #3 \u2014 hold the words that put you there."},
        {"blind not in listing", input([](auto& v) {
             // Outside the listing the reason leaves the rank out; the next row is in the listing
             // and gets another sentence that ends with it.
             v.demand = {{}, DemandSource::none, true, {}};
             v.rank = 9;
         }),
         V::maybe, "Not measured: every instrument is at its floor here. Demand is unknown, not zero."},
        {"blind in listing", input([](auto& v) {
             v.demand = {{}, DemandSource::none, true, {}};
             v.inListing = true;
             v.rank = 9;
         }),
         V::maybe, "No instrument can see this phrase here, so demand is unknown, not zero; #9."},
        {"hard", input([](auto& v) {
             // Hard begins more than 15 points over reach: 46 is past 30 + 15, while 45 in the
             // next row still counts as within range later.
             v.demand = value(40);
             v.difficulty = 46;
         }),
         V::hard, "Difficulty 46 is far beyond your reach 30 \u2014 the top 10 hold too many ratings."},
        {"row 9 at 45", input([](auto& v) {
             v.demand = value(40);
             v.difficulty = 45;
         }),
         V::maybe,
         "Demand 40, but difficulty 45 sits above what 0 ratings reach today (reach 30); within range as "
         "ratings "
         "grow."},
        {"push ranked", input([](auto& v) {
             v.demand = value(40);
             v.difficulty = 20;
             v.rank = 12;
         }),
         V::push,
         "Demand 40 (Ratings proxy) and within reach (difficulty 20, your reach 30); you sit #12 \u2014 push "
         "into the "
         "top 3."},
        {"push unranked", input([](auto& v) {
             // Without a rank, the reason describes the results seen and advises placing the
             // phrase in one field, where a ranked phrase is told to aim for the top 3.
             v.demand = value(40, DemandSource::astro);
             v.difficulty = 20;
             v.resultsSeen = 57;
         }),
         V::push,
         "Demand 40 (Astro popularity (calibrated \u22123)) and within reach (difficulty 20, your reach 30); "
         "not in the "
         "57 results seen yet \u2014 put it whole in one field."},
        {"rank 51", input([](auto& v) {
             // Demand and difficulty would both allow a push; the rank of 51 alone prevents it.
             // The reason names both limits without saying which one failed.
             v.demand = value(40);
             v.difficulty = 20;
             v.rank = 51;
         }),
         V::maybe, "Demand 40 below the push line 25 or rank #51 \u2014 worth watching."},
        {"below push line", input([](auto& v) {
             v.demand = value(10);
             v.difficulty = 20;
             v.rank = 7;
         }),
         V::maybe, "Demand 10 below the push line 25 or rank #7 \u2014 worth watching."},
        {"dead", input([](auto& v) {
             v.demand = value(0, DemandSource::autocomplete);
             v.instruments.autocomplete = 0;
             v.resultsSeen = 3;
             v.matchesComplete = true;
         }),
         V::dead, "No demand: Apple's autocomplete never offers it, only 3 apps match."},
        {"swap zero", input([](auto& v) {
             // The same facts as the dead row. Being in the listing turns the advice into a swap,
             // as the words there take up space.
             v.demand = value(0, DemandSource::autocomplete);
             v.instruments.autocomplete = 0;
             v.resultsSeen = 3;
             v.matchesComplete = true;
             v.inListing = true;
         }),
         V::swap,
         "In your listing but Apple's autocomplete never offers it, only 3 apps match \u2014 swap it for a "
         "phrase with "
         "demand."},
        {"barely", input([](auto& v) {
             // Low but nonzero demand outside the listing stays a maybe; the row after it has
             // demand 4 inside the listing and becomes a swap.
             v.demand = value(3);
             v.resultsSeen = 57;
         }),
         V::maybe, "Barely any demand (Ratings proxy 3); not in the 57 results seen."},
        {"swap four", input([](auto& v) {
             v.demand = value(4);
             v.inListing = true;
             v.resultsSeen = 200;
             v.instruments.ratingsProxy = 4;
         }),
         V::swap, "In your listing but Ratings proxy reads 4 \u2014 swap it for a phrase with demand."},
        {"one rating", input([](auto& v) {
             // One rating gives strength 4, so reach is 34. The reason must also say "1 rating" in
             // the singular.
             v.demand = value(40);
             v.difficulty = 40;
             v.ourRatings = 1;
             v.rank = 20;
         }),
         V::maybe,
         "Demand 40, but difficulty 40 sits above what 1 rating reach today (reach 34); within range as "
         "ratings grow."},
        {"compact ratings", input([](auto& v) {
             v.demand = value(40);
             v.difficulty = 70;
             v.ourRatings = 1234;
             v.rank = 20;
         }),
         V::maybe,
         "Demand 40, but difficulty 70 sits above what 1.2K ratings reach today (reach 66); within range as "
         "ratings "
         "grow."},
        {"absent demand not blind", input([](auto& v) {
             // A missing value that is not marked blind is shown as 0 and ends as a maybe, not as
             // dead.
             v.demand = {{}, DemandSource::ratings, false, {}};
         }),
         V::maybe, "Barely any demand (Ratings proxy 0); no results seen."},
    };
    for (const auto& c : cases) {
        const auto [v, reason] = verdict(c.in);
        EXPECT_EQ(v, c.verdict) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
}

// Each boundary of the verdict table, on both sides.
TEST(ScoringVerdict, Boundaries) {
    using V = Verdict;
    const VerdictCase cases[] = {
        {"rank 1", input([](auto& v) {
             // A win does not depend on demand; even a measured 0 leaves rank 1 a win.
             v.rank = 1;
             v.demand = value(0);
         }),
         V::win, "Ranked #1 \u2014 hold the words that put you there."},
        {"rank 4 is no win", input([](auto& v) {
             v.rank = 4;
             v.demand = value(40);
             v.difficulty = 10;
         }),
         V::push,
         "Demand 40 (Ratings proxy) and within reach (difficulty 10, your reach 30); you sit #4 \u2014 push "
         "into the top 3."},
        {"rank 50 still pushes", input([](auto& v) {
             // All three push limits are inclusive: rank 50, demand 25 and difficulty equal to the
             // reach of 30.
             v.rank = 50;
             v.demand = value(25);
             v.difficulty = 30;
         }),
         V::push,
         "Demand 25 (Ratings proxy) and within reach (difficulty 30, your reach 30); you sit #50 \u2014 push "
         "into the top 3."},
        {"demand one under the push line", input([](auto& v) {
             v.rank = 50;
             v.demand = value(24);
             v.difficulty = 30;
         }),
         V::maybe, "Demand 24 below the push line 25 or rank #50 \u2014 worth watching."},
        {"own push line", input([](auto& v) {
             // The push line comes from the input, so demand 12 is enough when the threshold is
             // 12.
             v.demand = value(12, DemandSource::appleAds);
             v.difficulty = 5;
             v.pushThreshold = 12;
             v.resultsSeen = 1;
         }),
         V::push,
         "Demand 12 (Apple Ads weekly chart) and within reach (difficulty 5, your reach 30); not the 1 "
         "result "
         "seen yet \u2014 put it whole in one field."},
        {"reach with ratings", input([](auto& v) {
             v.demand = value(60, DemandSource::appleAdsAccount);
             v.difficulty = 66;
             v.ourRatings = 1000;  // strength 35, reach 65
             v.rank = 30;
         }),
         V::maybe,
         "Demand 60, but difficulty 66 sits above what 1.0K ratings reach today (reach 65); within range as "
         "ratings grow."},
        {"hard line with ratings", input([](auto& v) {
             // Reach is 65, so the hard line lies at 80. Difficulty 81 crosses it, and the next
             // row with exactly 80 does not.
             v.demand = value(60);
             v.difficulty = 81;
             v.ourRatings = 1000;
         }),
         V::hard, "Difficulty 81 is far beyond your reach 65 \u2014 the top 10 hold too many ratings."},
        {"just under the hard line", input([](auto& v) {
             v.demand = value(60);
             v.difficulty = 80;
             v.ourRatings = 1000;
             v.resultsSeen = 180;
         }),
         V::maybe,
         "Demand 60, but difficulty 80 sits above what 1.0K ratings reach today (reach 65); within range as "
         "ratings grow."},
        {"demand 5 can be hard", input([](auto& v) {
             v.demand = value(5);
             v.difficulty = 46;
         }),
         V::hard, "Difficulty 46 is far beyond your reach 30 \u2014 the top 10 hold too many ratings."},
        {"demand 4 is never hard", input([](auto& v) {
             // Demand below 5 is settled before difficulty is looked at, so even 99 does not give
             // a hard verdict. The row above shows that 5 already does.
             v.demand = value(4, DemandSource::appleChartCap);
             v.difficulty = 99;
             v.rank = 8;
         }),
         V::maybe, "Barely any demand (at most: under Apple's weekly chart 4); #8."},
        {"demand 1 under the chart in the listing", input([](auto& v) {
             // The list is complete but holds 40 apps, too many to count as evidence, so the chart
             // cap is the only clause.
             v.demand = value(1, DemandSource::appleChartCap);
             v.inListing = true;
             v.resultsSeen = 40;
             v.matchesComplete = true;
         }),
         V::swap,
         "In your listing but under Apple's weekly chart, so at most 1 \u2014 swap it for a phrase with "
         "demand."},
        {"dead on a long list", input([](auto& v) {
             v.demand = value(0, DemandSource::autocomplete);
             v.instruments.autocomplete = 0;
             v.instruments.ratingsProxy = 0;
             v.resultsSeen = 1;
             v.matchesComplete = true;
         }),
         V::dead,
         "No demand: Apple's autocomplete never offers it, no relevant app has ratings, only 1 app matches."},
        {"blind below the chart with a rank", input([](auto& v) {
             // A known ceiling selects the chart wording even for a phrase in the listing: 5 + 1
             // gives "under 6", followed by the rank.
             v.demand = {{}, DemandSource::none, true, 5};
             v.rank = 9;
             v.inListing = true;
         }),
         V::maybe, "Below Apple's chart here (under 6), so not measured, not zero; #9."},
    };
    for (const auto& c : cases) {
        const auto [v, reason] = verdict(c.in);
        EXPECT_EQ(v, c.verdict) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
}

TEST(ScoringMetrics, InstrumentsJsonReadsIntegralNumbers) {
    Instruments twelve;
    twelve.astro = 12;
    // JSON has one number type, so 12.0 is accepted as 12. A fraction rejects the object, null
    // counts as absent, and a top-level array is refused.
    EXPECT_EQ(Instruments::fromJson(nlohmann::json::parse(R"({"astro":12.0})")), twelve);
    EXPECT_EQ(Instruments::fromJson(nlohmann::json::parse(R"({"astro":12.5})")), std::nullopt);
    EXPECT_EQ(Instruments::fromJson(nlohmann::json::parse(R"({"astro":null})")), Instruments{});
    EXPECT_EQ(Instruments::fromJson(nlohmann::json::parse("[]")), std::nullopt);
}

// ---- Autocomplete prefixes and score ----

TEST(ScoringAutocomplete, Prefixes) {
    using L = std::vector<std::string>;
    // A phrase shorter than three characters has no shorter prefix to try and is returned whole.
    EXPECT_EQ(autocompletePrefixes("ab", 6), L{"ab"});
    EXPECT_EQ(autocompletePrefixes("abc", 6), L{"abc"});
    // The steps are three characters, the first word, that word plus the next letter, and the full
    // phrase. With two words, "all but the last word" equals the first word, so the duplicate is
    // dropped.
    EXPECT_EQ(autocompletePrefixes("photo editor", 6), (L{"pho", "photo", "photo e", "photo editor"}));
    EXPECT_EQ(autocompletePrefixes("Photo  Editor", 6), (L{"pho", "photo", "photo e", "photo editor"}));
    // A single word has no word boundary to use, so the middle step is the word without its last
    // two letters.
    EXPECT_EQ(autocompletePrefixes("meditation", 6), (L{"med", "meditati", "meditation"}));
    // The three-character prefix ends in a space and is kept that way, which makes it distinct
    // from "to".
    EXPECT_EQ(autocompletePrefixes("to do list", 6),
              (L{"to", "to ", "to d", "to do", "to do l", "to do list"}));
    EXPECT_EQ(autocompletePrefixes("best free photo editor app", 6),
              (L{"bes", "best", "best f", "best free photo editor", "best free photo editor a",
                 "best free photo editor app"}));
    EXPECT_EQ(autocompletePrefixes("photo editor", 0), L{});
    // The limit does not apply to a phrase this short, whereas longer ones return nothing for 0 or
    // a negative limit.
    EXPECT_EQ(autocompletePrefixes("ab", 0), L{"ab"});
    EXPECT_EQ(autocompletePrefixes("photo editor", -2), L{});
    // Characters, not bytes.
    EXPECT_EQ(autocompletePrefixes("café crème", 6), (L{"caf", "café", "café c", "café crème"}));
}

TEST(ScoringAutocomplete, Score) {
    const std::string p = "photo editor";
    // The best case: offered first after three typed characters. Having to type the whole phrase
    // before it appears in first place is worth 16.
    EXPECT_EQ(autocompleteScore(p, {{"pho", {"photo editor", "photo"}}}), 100);
    EXPECT_EQ(
        autocompleteScore(p, {{"pho", {"photo"}}, {"photo e", {"photo", "photo eraser", "photo editor"}}}),
        58);
    EXPECT_EQ(autocompleteScore(p, {{"photo editor", {"photo editor"}}}), 16);
    // Places lower in the list cost points up to a limit: eleventh and seventeenth place both
    // leave 6 of the 16.
    std::vector<std::string> eleven(10, "other");
    eleven.push_back("photo editor");
    EXPECT_EQ(autocompleteScore(p, {{"photo editor", eleven}}), 6);
    std::vector<std::string> seventeen(16, "other");
    seventeen.push_back("photo editor");
    EXPECT_EQ(autocompleteScore(p, {{"photo editor", seventeen}}), 6);
    // A longer hint that begins with the phrase earns a flat 8. The match must end at a word
    // boundary, so "photo editors" earns nothing.
    EXPECT_EQ(autocompleteScore(p, {{"pho", {"photo editor free"}}}), 8);
    EXPECT_EQ(autocompleteScore(p, {{"pho", {"photo editors"}}}), 0);
    EXPECT_EQ(autocompleteScore(p, {{"pho", {"PHOTO  Editor"}}}), 100);
    EXPECT_EQ(autocompleteScore("İstanbul", {{"ist", {"istanbul"}}}), 100);
    EXPECT_EQ(autocompleteScore("istanbul", {{"ist", {"x", "İSTANBUL"}}}), 94);
    // The first exact offer decides.
    EXPECT_EQ(autocompleteScore(p, {{"photo editor", {"photo editor"}}, {"pho", {"photo editor"}}}), 16);
    // An exact offer under a later prefix replaces the 8 from an earlier, longer hint: 16 for the
    // full phrase, reduced to 15 by second place.
    EXPECT_EQ(autocompleteScore(p, {{"pho", {"photo editor free"}}, {"photo editor", {"x", "photo editor"}}}),
              15);
    EXPECT_EQ(autocompleteScore(p, {}), 0);
    EXPECT_EQ(autocompleteScore(p, {{"pho", {"photo", "editor"}}}), 0);
}

TEST(ScoringAutocomplete, HintsCompareByCanonicalEquivalence) {
    // "cafe" + U+0301 is "café" written with a combining accent.
    EXPECT_EQ(autocompleteScore("caf\u00e9", {{"caf", {"cafe\u0301"}}}), 100);
    EXPECT_EQ(autocompleteScore("cafe\u0301", {{"caf", {"x", "caf\u00e9 crème"}}}), 8);
    // Canonical equivalence joins two spellings of one accented letter, but it does not remove the
    // accent, so plain "cafe" stays a different word.
    EXPECT_EQ(autocompleteScore("cafe", {{"caf", {"cafe\u0301"}}}), 0);
}

}  // namespace
