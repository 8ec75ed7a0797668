/*
 * Checks how recorded autocomplete steps become a demand score from 0 to 100. An AutocompleteWalk
 * holds a phrase and, for each typed prefix, the hints that came back; features() condenses that
 * into a few numbers, and anchors() looks up known values of neighbouring hints.
 * DemandCalibration::estimate() weighs the features with one of two coefficient lists, bounds the
 * result by the anchors, rounds it and attaches a note. Passing anchors at all, even empty ones,
 * selects the chart list; std::nullopt selects the other.
 */
#include "stillbrook/scoring/DemandModel.h"

#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

using namespace stillbrook;
using Step = AutocompleteWalk::Step;
using Features = AutocompleteWalk::Features;
using Anchors = AutocompleteWalk::Anchors;

namespace {

// Positions count from 0 here, while notes print them from 1.
Features offered(std::int64_t chars, std::int64_t position, std::int64_t extensions = 0) {
    Features f;
    f.suggested = true;
    f.prefixChars = chars;
    f.position = position;
    f.extensions = extensions;
    return f;
}

// ---- Walk features ----

TEST(AutocompleteWalkFeatures, OfferedForOwnPrefix) {
    // The hint "Photo  Editor" equals the phrase: case and the doubled space are ignored. It is
    // second in the list, hence position 1.
    AutocompleteWalk w{"photo editor", {Step{"pho", {"photo", "Photo  Editor", "photos"}}}};
    const Features f = w.features();
    EXPECT_TRUE(f.suggested);
    EXPECT_EQ(f.prefixChars, 3);
    EXPECT_EQ(f.position, 1);
    EXPECT_FALSE(f.partialOnly);
    EXPECT_EQ(w.raw(), 94);
}

TEST(AutocompleteWalkFeatures, ForeignPrefixNeverSuggests) {
    AutocompleteWalk w{"photo editor", {Step{"xyz", {"photo editor", "photo editor pro"}}}};
    const Features f = w.features();
    EXPECT_FALSE(f.suggested);
    EXPECT_EQ(f.prefixChars, std::nullopt);
    EXPECT_EQ(f.position, std::nullopt);
    // The prefix check applies to being suggested, not to this flag: "photo editor pro" sets it
    // even under a foreign prefix.
    EXPECT_TRUE(f.partialOnly);
}

TEST(AutocompleteWalkFeatures, FirstOfferingStepWins) {
    AutocompleteWalk w{
        "photo editor",
        {Step{"photo", {}}, Step{"photo e", {"a", "b", "photo editor"}}, Step{"pho", {"photo editor"}}}};
    const Features f = w.features();
    // Steps are taken in the order they were walked, not by prefix length. "photo" offers nothing,
    // "photo e" offers the phrase third in its list, and the shorter "pho" comes too late to
    // count. The space is one of the 7 characters.
    EXPECT_EQ(f.prefixChars, 7);
    EXPECT_EQ(f.position, 2);
}

TEST(AutocompleteWalkFeatures, PartialOnlyNeedsASpace) {
    EXPECT_TRUE(
        (AutocompleteWalk{"photo editor", {Step{"pho", {"photo editor pro"}}}}.features().partialOnly));
    // "photo editors" begins with the phrase but continues without a space, so it is another word
    // and not a longer phrase.
    EXPECT_FALSE((AutocompleteWalk{"photo editor", {Step{"pho", {"photo editors"}}}}.features().partialOnly));
    // A suggested phrase is never partial only.
    EXPECT_FALSE((AutocompleteWalk{"photo editor", {Step{"pho", {"photo editor pro", "photo editor"}}}}
                      .features()
                      .partialOnly));
}

TEST(AutocompleteWalkFeatures, ExtensionsOfTheLastWholePhraseStep) {
    AutocompleteWalk w{
        "photo",
        {Step{"Photo", {"x"}}, Step{"photo", {"photo", "photo editor", "photography", "photo editor"}}}};
    // Both prefixes equal the phrase when case is ignored, and the last one counts. Of its four
    // hints the phrase itself is left out; "photography" counts without a space, and the repeated
    // "photo editor" counts twice.
    EXPECT_EQ(w.features().extensions, 3);
    EXPECT_EQ((AutocompleteWalk{"photo", {Step{"pho", {"photo editor"}}}}.features().extensions), 0);
}

TEST(AutocompleteWalkFeatures, EmptyWalk) {
    AutocompleteWalk w{"photo editor", {}};
    EXPECT_EQ(w.features(), Features{});
    EXPECT_EQ(w.raw(), 0);
    // The lookup knows every term, so the empty result comes from having no hints to ask about.
    EXPECT_EQ(w.anchors([](const std::string&) { return std::optional<std::int64_t>(50); }), Anchors{});
}

TEST(AutocompleteWalkFeatures, HintsCompareByCanonicalEquivalence) {
    AutocompleteWalk w{"caf\u00e9",
                       {Step{"caf", {"cafe", "cafe\u0301"}}, Step{"caf\u00e9", {"cafe\u0301s"}}}};
    const Features f = w.features();
    EXPECT_TRUE(f.suggested);
    EXPECT_EQ(f.position, 1);
    EXPECT_EQ(f.extensions, 1);  // "cafés" extends "café"; "cafe" alone never does
    std::vector<std::string> seen;
    const Anchors a = AutocompleteWalk{"caf\u00e9", {Step{"caf", {"top", "cafe\u0301", "low"}}}}.anchors(
        [&](const std::string& t) -> std::optional<std::int64_t> {
            seen.push_back(t);
            return 10;
        });
    // Anchors list the upper value and term, then the lower value and term. "top" stands before
    // the phrase and "low" after it.
    EXPECT_EQ(a, (Anchors{10, "top", 10, "low"}));
    // The phrase's own entry is recognised despite its different encoding and never reaches the
    // lookup.
    EXPECT_EQ(seen, (std::vector<std::string>{"top", "low"}));
}

// ---- Anchors ----

TEST(AutocompleteWalkAnchors, AboveCapsAndBelowFloors) {
    const std::map<std::string, std::int64_t> known{
        {"a one", 60}, {"a two", 40}, {"a six", 20}, {"a eight", 30}};
    AutocompleteWalk w{"Photo Editor",
                       {Step{"photo e",
                             {"a one", "A  Two", "a three", "photo editor", "a five", "a six", "a seven",
                              "a eight", "photo editor"}}}};
    int calls = 0;
    const Anchors a = w.anchors([&](const std::string& term) -> std::optional<std::int64_t> {
        ++calls;
        auto it = known.find(term);
        return it == known.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
    });
    // Hints above the phrase give the smallest known value, min(60, 40) = 40; hints below it give
    // the largest, max(20, 30) = 30. Terms without a value are passed over. "A  Two" reaches the
    // lookup as "a two".
    EXPECT_EQ(a, (Anchors{40, "a two", 30, "a eight"}));
    EXPECT_EQ(calls, 7);  // the repeated phrase itself is no candidate
}

TEST(AutocompleteWalkAnchors, FullListForAPrefixCapsWithEveryEntry) {
    std::vector<std::string> ten;
    for (int k = 0; k < 10; ++k) ten.push_back("hint " + std::to_string(k));
    auto known = [](const std::string& t) -> std::optional<std::int64_t> {
        if (t == "hint 4") return 35;
        if (t == "hint 7") return 35;
        return std::nullopt;
    };
    const Anchors full = AutocompleteWalk{"photo editor", {Step{"photo", ten}}}.anchors(known);
    // Ten hints make a full list. The phrase is not among them, so every entry ranks above it and
    // may cap it. Two entries share the lowest value, 35, and the earlier one gives the term.
    EXPECT_EQ(full, (Anchors{35, "hint 4", std::nullopt, std::nullopt}));
    ten.pop_back();
    // With nine hints the list is not full, so the phrase's absence says nothing about its rank.
    EXPECT_EQ((AutocompleteWalk{"photo editor", {Step{"photo", ten}}}.anchors(known)), Anchors{});
    // A prefix that is not the phrase's own start gives nothing.
    ten.push_back("hint 9");
    EXPECT_EQ((AutocompleteWalk{"photo editor", {Step{"xyz", ten}}}.anchors(known)), Anchors{});
}

TEST(AutocompleteWalkAnchors, EqualValuesKeepTheFirstMet) {
    auto known = [](const std::string& t) -> std::optional<std::int64_t> {
        if (t == "photo") return std::nullopt;
        return 50;
    };
    AutocompleteWalk w{"photo", {Step{"pho", {"first", "photo"}}, Step{"phot", {"second", "photo"}}}};
    // The two steps offer 50 each above the phrase; the second does not replace the first.
    EXPECT_EQ(w.anchors(known), (Anchors{50, "first", std::nullopt, std::nullopt}));
}

TEST(AutocompleteWalkJson, RoundTrip) {
    AutocompleteWalk w{"photo", {Step{"pho", {"photo", "phone"}}}};
    EXPECT_EQ(w.toJson().dump(),
              R"({"phrase":"photo","steps":[{"hints":["photo","phone"],"prefix":"pho"}]})");
    EXPECT_EQ(AutocompleteWalk::fromJson(w.toJson()), w);
    const Features f = offered(3, 0, 2);
    EXPECT_EQ(Features::fromJson(f.toJson()), f);
    EXPECT_EQ(Features{}.toJson().dump(), R"({"extensions":0,"partialOnly":false,"suggested":false})");
    EXPECT_EQ(Anchors{}.toJson().dump(), "{}");
    // Each anchor member may be absent. Features are stricter: extensions and partialOnly are
    // required, so the last parse fails.
    EXPECT_EQ(Anchors::fromJson(nlohmann::json::parse(R"({"upper":3,"upperTerm":"x"})")),
              (Anchors{3, "x", {}, {}}));
    EXPECT_EQ(Features::fromJson(nlohmann::json::parse(R"({"suggested":true})")), std::nullopt);
}

// ---- Calibration ----

TEST(DemandCalibrationTest, CurrentCalibration) {
    const auto& c = DemandCalibration::current();
    EXPECT_EQ(c.id, "2026-10-26");
    EXPECT_EQ(c.withChart.size(), 10u);
    EXPECT_EQ(c.withoutChart.size(), 7u);
    EXPECT_EQ(DemandCalibration::fromJson(c.toJson()), c);
}

TEST(DemandCalibrationTest, WorkedExamples) {
    const auto& c = DemandCalibration::current();
    const Features f = offered(3, 0, 4);
    // The same features score differently by list: 52 without anchors, and 44 with empty anchors,
    // where the chart list gives 43.66.
    EXPECT_EQ(c.estimate(f, 99999, std::nullopt),
              (DemandCalibration::Estimate{52, "offered after 3 characters, #1"}));
    EXPECT_EQ(c.estimate(f, 99999, Anchors{}).value, 44);
    EXPECT_EQ(
        c.estimate(f, 99999, Anchors{30, "photo", {}, {}}),
        (DemandCalibration::Estimate{30, "offered after 3 characters, #1; below \u201cphoto\u201d (30)"}));
    // Lower anchor above the score floors it; crossed anchors give the lower one.
    EXPECT_EQ(c.estimate(f, 99999, Anchors{{}, {}, 80, "photo frame"}).value, 80);
    // The upper anchor would cap the score at 30, but the lower one is applied after it and lifts
    // it to 80.
    EXPECT_EQ(c.estimate(f, 99999, Anchors{30, "a", 80, "b"}).value, 80);
    // A lower anchor below the score leaves it (43.66 + 13.842 + 4.538 x 1 = 62.04).
    EXPECT_EQ(c.estimate(f, 99999, Anchors{{}, {}, 60, "b"}).value, 62);
}

TEST(DemandCalibrationTest, EdgeFeatures) {
    const auto& c = DemandCalibration::current();
    EXPECT_EQ(c.estimate(Features{}, 0, std::nullopt), (DemandCalibration::Estimate{0, "never offered"}));
    Features partial;
    partial.partialOnly = true;
    partial.extensions = 2;
    EXPECT_EQ(c.estimate(partial, 0, std::nullopt),
              (DemandCalibration::Estimate{0, "offered only inside longer phrases"}));
    // One character takes the singular, and position 4 prints as #5.
    EXPECT_EQ(DemandCalibration::note(offered(1, 4), std::nullopt), "offered after 1 character, #5");
    // prefixChars 1 leaves out the log feature: -13.415 + 65.647 = 52.232.
    EXPECT_EQ(c.estimate(offered(1, 0), 0, std::nullopt).value, 52);
}

// One feature at a time: a coefficient list with a single weight.
std::int64_t featureValue(std::size_t i, double weight, const Features& f, std::int64_t r) {
    // The list ends at the weight under test. Shorter lists are allowed, and coefficients beyond
    // the end add nothing.
    std::vector<double> coefficients(i + 1, 0.0);
    coefficients[i] = weight;
    // std::nullopt for the anchors makes estimate() use the second list, the one filled here.
    return DemandCalibration{"t", {}, coefficients}.estimate(f, r, std::nullopt).value;
}

TEST(DemandCalibrationTest, FeatureLimits) {
    EXPECT_EQ(featureValue(2, 10, offered(3, 0), 0), 11);  // ln 3 = 1.0986
    EXPECT_EQ(featureValue(2, 10, offered(1, 0), 0), 0);
    EXPECT_EQ(featureValue(3, 90, offered(3, 14), 0), 90);  // position 14 weighs as 9
    // Position is weighed as a share of 9: 4 / 9 x 90 = 40.
    EXPECT_EQ(featureValue(3, 90, offered(3, 4), 0), 40);
    EXPECT_EQ(featureValue(5, 100, offered(3, 0, 25), 0), 100);  // extensions 25 weigh as 10
    // Extensions are weighed as a share of 10: 3 / 10 x 100 = 30.
    EXPECT_EQ(featureValue(5, 100, offered(3, 0, 3), 0), 30);
    EXPECT_EQ(featureValue(6, 70, Features{}, 999999), 60);  // log10(1e6) / 7 x 70
    EXPECT_EQ(featureValue(6, 70, Features{}, -40), 0);      // a negative sum weighs as 0
}

TEST(DemandCalibrationTest, Rounding) {
    Features none;
    auto value = [&](double constant) {
        // The first coefficient is a constant, so it becomes the score before rounding.
        DemandCalibration c{"t", {}, {constant}};
        return c.estimate(none, 0, std::nullopt).value;
    };
    EXPECT_EQ(value(100.4), 100);
    EXPECT_EQ(value(99.5), 100);
    EXPECT_EQ(value(0.5), 1);
    EXPECT_EQ(value(-0.2), 0);
    // NaN has to be caught before the conversion, because converting it to an integer is undefined
    // in C++.
    EXPECT_EQ(value(std::nan("")), 0);
    EXPECT_EQ((DemandCalibration{"t", {}, {}}.estimate(none, 0, std::nullopt).value), 0);
}

TEST(DemandCalibrationTest, AnchorsClampAModelScore) {
    // A calibration whose chart model always scores 45.
    const DemandCalibration c{"t", {45.0}, {}};
    const Features none;
    EXPECT_EQ(c.estimate(none, 0, Anchors{}).value, 45);
    EXPECT_EQ(c.estimate(none, 0, Anchors{30, "a", {}, {}}).value, 30);
    EXPECT_EQ(c.estimate(none, 0, Anchors{{}, {}, 50, "b"}).value, 50);
    // The cap comes first and the floor second: 45 drops to 30 and rises to 50. The reverse order
    // would end at 30. std::clamp cannot stand in for the two steps, as it is undefined when the
    // lower bound exceeds the upper.
    EXPECT_EQ(c.estimate(none, 0, Anchors{30, "a", 50, "b"}).value, 50);
    // At the bounds: equal to upper stays, equal to lower is lifted to it.
    EXPECT_EQ(c.estimate(none, 0, Anchors{45, "a", {}, {}}).value, 45);
    EXPECT_EQ(c.estimate(none, 0, Anchors{{}, {}, 45, "b"}).value, 45);
    // Without anchors the chart model is not used at all.
    EXPECT_EQ(c.estimate(none, 0, std::nullopt).value, 0);
}

TEST(DemandCalibrationTest, NoteWithBothAnchors) {
    const std::string note = DemandCalibration::note(offered(3, 0), Anchors{40, "photo", 25, "photo frame"});
    // The upper anchor is written before the lower one, each with its term in curly quotes and its
    // value in brackets.
    EXPECT_TRUE(note.ends_with("; below \u201cphoto\u201d (40); above \u201cphoto frame\u201d (25)")) << note;
    // A value without its term is not written.
    EXPECT_EQ(DemandCalibration::note(Features{}, Anchors{40, std::nullopt, {}, {}}), "never offered");
}

}  // namespace
