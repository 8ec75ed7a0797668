/*
 * Fixes the texts, numbers and declaration order of the model's enumerations. Raw values are what
 * JSON carries, and they must convert back exactly; labels, glyphs, day counts, priorities and
 * strengths are derived from the enumerator. The early tests state single rules such as exact
 * matching and sort order, and the closing table test compares the enumerators one by one.
 * Changing an enumerator therefore usually means changing both a rule and a table row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "stillbrook/model/Enums.h"
#include "stillbrook/model/JSON.h"

using namespace stillbrook;

namespace {

TEST(Enums, RawValuesRoundTripForEveryCase) {
    auto roundTrips = [](auto cases) {
        // The loop variable is a plain copy, so decltype(c) is the enumeration type itself. A
        // reference here would make fromRaw be asked for a reference type.
        for (auto c : cases) {
            auto raw = toRaw(c);
            EXPECT_FALSE(raw.empty());
            EXPECT_EQ(fromRaw<decltype(c)>(raw), c) << raw;
        }
    };
    roundTrips(allCases<AppKind>());
    roundTrips(allCases<AutoCheck>());
    roundTrips(allCases<Verdict>());
    roundTrips(allCases<DemandSource>());
}

TEST(Enums, FromRawIsExact) {
    // Matching neither folds case nor trims spaces, so "Win" and " win" are unknown although "win"
    // is known.
    EXPECT_EQ(fromRaw<Verdict>("Win"), std::nullopt);
    EXPECT_EQ(fromRaw<Verdict>("win"), Verdict::win);
    EXPECT_EQ(fromRaw<Verdict>(" win"), std::nullopt);
    EXPECT_EQ(fromRaw<AutoCheck>("Weekly"), std::nullopt);
    EXPECT_EQ(fromRaw<AutoCheck>("default"), AutoCheck::default_);
    // The raw text may differ from the enumerator's name, and the name itself is not accepted in
    // its place: "appleads_web" reads, "appleAdsAccount" does not.
    EXPECT_EQ(fromRaw<DemandSource>("appleads_web"), DemandSource::appleAdsAccount);
    EXPECT_EQ(fromRaw<DemandSource>("appleAdsAccount"), std::nullopt);
    EXPECT_EQ(fromRaw<DemandSource>("applechart_cap"), DemandSource::appleChartCap);
    EXPECT_EQ(fromRaw<AppKind>(""), std::nullopt);
    EXPECT_EQ(toRaw(AppKind::competitor), "competitor");
}

TEST(Enums, AutoCheckOrderLabelsAndDays) {
    auto cases = allCases<AutoCheck>();
    std::vector<std::string_view> raws;
    for (auto c : cases) raws.push_back(toRaw(c));
    // The order of allCases is part of the contract, not just its contents. The enumerator
    // default_ carries an underscore because default is a C++ keyword, but its raw text does not.
    EXPECT_EQ(raws,
              (std::vector<std::string_view>{"default", "off", "daily", "weekly", "biweekly", "monthly"}));
    EXPECT_EQ(label(AutoCheck::biweekly), "Every two weeks");
    // Both default and off have no interval of their own, so a caller must handle the empty result
    // before counting days.
    EXPECT_EQ(days(AutoCheck::default_), std::nullopt);
    EXPECT_EQ(days(AutoCheck::off), std::nullopt);
    EXPECT_EQ(days(AutoCheck::daily), 1);
    EXPECT_EQ(days(AutoCheck::weekly), 7);
    EXPECT_EQ(days(AutoCheck::biweekly), 14);
    EXPECT_EQ(days(AutoCheck::monthly), 30);
}

TEST(Enums, VerdictPriorityOrdersPushFirst) {
    auto cases = allCases<Verdict>();
    std::vector<Verdict> sorted(cases.begin(), cases.end());
    // A lower number sorts first. The six priorities are all different, so the order is fully
    // determined even though std::sort does not keep ties in place.
    std::sort(sorted.begin(), sorted.end(), [](Verdict a, Verdict b) { return priority(a) < priority(b); });
    EXPECT_EQ(sorted, (std::vector<Verdict>{Verdict::push, Verdict::win, Verdict::maybe, Verdict::swap,
                                            Verdict::hard, Verdict::dead}));
    EXPECT_EQ(label(Verdict::win), "Win");
    EXPECT_EQ(label(Verdict::dead), "Dead");
}

TEST(Enums, DemandSourceMembers) {
    // The literal is split after \x92 because a hex escape takes in every hex digit that follows,
    // and the 3 would become part of it.
    EXPECT_EQ(label(DemandSource::astro),
              "Astro popularity (calibrated \xE2\x88\x92"
              "3)");                                                // U+2212 minus sign
    EXPECT_EQ(glyph(DemandSource::appleChartCap), "\xE2\x89\xA4");  // U+2264
    EXPECT_EQ(glyph(DemandSource::none), "?");
    // The cap ranks level with the weekly chart at 4, although it is declared last, after the
    // source with strength 0. Declaration order therefore says nothing about strength.
    EXPECT_EQ(strength(DemandSource::appleChartCap), strength(DemandSource::appleAds));
    EXPECT_EQ(strength(DemandSource::appleAdsAccount), 5);
    EXPECT_EQ(strength(DemandSource::none), 0);
    EXPECT_EQ(allCases<DemandSource>().size(), 7u);
}

TEST(Enums, JsonIsTheBareRawValue) {
    EXPECT_EQ(JSON::encode(AppKind::competitor), R"("competitor")");
    EXPECT_EQ(JSON::encode(DemandSource::appleAdsAccount), R"("appleads_web")");
    EXPECT_EQ(JSON::decode<AutoCheck>(std::string_view(R"("biweekly")")), AutoCheck::biweekly);
    EXPECT_EQ(JSON::decode<AutoCheck>(std::string_view(R"("Biweekly")")), std::nullopt);
    // A number is refused even if it could index the enumeration, so stored data does not depend
    // on the declaration order.
    EXPECT_EQ(JSON::decode<Verdict>(std::string_view("1")), std::nullopt);
}

// Every computed member of every case, as the screens and stored settings show
// them: a change to any of these texts or numbers is visible to the user.
TEST(Enums, EveryMemberOfEveryCase) {
    struct AutoCheckRow {
        AutoCheck value;
        std::string_view raw, label;
        std::optional<int> days;
    };
    const AutoCheckRow autoChecks[] = {
        {AutoCheck::default_, "default", "Default", std::nullopt},
        {AutoCheck::off, "off", "Off", std::nullopt},
        {AutoCheck::daily, "daily", "Daily", 1},
        {AutoCheck::weekly, "weekly", "Weekly", 7},
        {AutoCheck::biweekly, "biweekly", "Every two weeks", 14},
        {AutoCheck::monthly, "monthly", "Monthly", 30},
    };
    for (const auto& row : autoChecks) {
        EXPECT_EQ(toRaw(row.value), row.raw);
        EXPECT_EQ(label(row.value), row.label) << row.raw;
        EXPECT_EQ(days(row.value), row.days) << row.raw;
    }

    struct VerdictRow {
        Verdict value;
        std::string_view raw, label;
        int priority;
    };
    // Rows stand in declaration order, not by priority: win comes first with priority 1, and push
    // second with 0.
    const VerdictRow verdicts[] = {
        {Verdict::win, "win", "Win", 1},       {Verdict::push, "push", "Push", 0},
        {Verdict::maybe, "maybe", "Maybe", 2}, {Verdict::hard, "hard", "Hard", 4},
        {Verdict::swap, "swap", "Swap", 3},    {Verdict::dead, "dead", "Dead", 5},
    };
    auto verdictOrder = allCases<Verdict>();
    for (std::size_t i = 0; i < std::size(verdicts); ++i) {
        const auto& row = verdicts[i];
        // Row and enumerator are paired by position, so a reordering shows up here first, before
        // the texts are compared.
        EXPECT_EQ(verdictOrder[i], row.value) << "declaration order";
        EXPECT_EQ(toRaw(row.value), row.raw);
        EXPECT_EQ(label(row.value), row.label) << row.raw;
        EXPECT_EQ(priority(row.value), row.priority) << row.raw;
    }

    struct DemandRow {
        DemandSource value;
        std::string_view raw, label, glyph;
        int strength;
    };
    // Neither glyph nor strength identifies a source: "A" stands for both Apple Ads sources, and 4
    // is shared by the weekly chart and the cap. The raw text and label are unique.
    const DemandRow sources[] = {
        {DemandSource::appleAdsAccount, "appleads_web", "Apple Ads (account)", "A", 5},
        {DemandSource::appleAds, "appleads", "Apple Ads weekly chart", "A", 4},
        {DemandSource::astro, "astro",
         "Astro popularity (calibrated \xE2\x88\x92"
         "3)",
         "S", 3},
        {DemandSource::autocomplete, "autocomplete", "App Store autocomplete", "H", 2},
        {DemandSource::ratings, "ratings", "Ratings proxy", "R", 1},
        {DemandSource::none, "none", "Not measured", "?", 0},
        {DemandSource::appleChartCap, "applechart_cap", "at most: under Apple's weekly chart", "\xE2\x89\xA4",
         4},
    };
    auto sourceOrder = allCases<DemandSource>();
    for (std::size_t i = 0; i < std::size(sources); ++i) {
        const auto& row = sources[i];
        EXPECT_EQ(sourceOrder[i], row.value) << "declaration order";
        EXPECT_EQ(toRaw(row.value), row.raw);
        EXPECT_EQ(label(row.value), row.label) << row.raw;
        EXPECT_EQ(glyph(row.value), row.glyph) << row.raw;
        EXPECT_EQ(strength(row.value), row.strength) << row.raw;
    }

    const auto kinds = allCases<AppKind>();
    // The size is asserted before indexing, so a shorter list ends the test instead of reading
    // past its end.
    ASSERT_EQ(kinds.size(), 3u);
    EXPECT_EQ(toRaw(kinds[0]), "mine");
    EXPECT_EQ(toRaw(kinds[1]), "competitor");
    EXPECT_EQ(toRaw(kinds[2]), "brainstorm");
}

}  // namespace
