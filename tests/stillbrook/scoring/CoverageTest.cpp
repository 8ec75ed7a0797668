/*
 * Checks two calculations on store listings: whether one locale's listing holds all the words of a
 * search phrase, and which characters of a listing are wasted. Phrase tests go through cover(),
 * which picks the locales a storefront reads, searches each listing on its own and reports the
 * best one. Waste tests compare whole lists of findings, so the order of the findings is part of
 * what they fix. The waste fixture first installs a word list in Brands, because the grade of a
 * brand finding depends on it.
 */
#include "stillbrook/scoring/Coverage.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "stillbrook/markets/ProbeReading.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/scoring/Brands.h"

using namespace stillbrook;
using Coverage::PhraseCoverage;
using Coverage::Waste;

namespace {

// An absent field and an empty one differ: std::nullopt for keywords yields no finding, while ""
// reports the full 100 characters as unused.
Listing listing(std::string locale, std::optional<std::string> name,
                std::optional<std::string> subtitle = std::nullopt,
                std::optional<std::string> keywords = std::nullopt) {
    Listing l;
    l.locale = std::move(locale);
    l.name = std::move(name);
    l.subtitle = std::move(subtitle);
    l.keywords = std::move(keywords);
    return l;
}

using Listings = std::map<std::string, Listing>;
using Fields = std::map<std::string, std::string>;
using Words = std::vector<std::string>;

PhraseCoverage cover(std::string_view phrase, std::string_view front, const Listings& listings,
                     const std::vector<ProbeReading>& probes = {}) {
    return Coverage::phrase(phrase, front, listings, "en-US", probes);
}

// ---- Phrase coverage ----

TEST(CoveragePhrase, FillerOnlyPhraseIsHeldByTheFirstReadListing) {
    // "best", "free" and "app" are all filler, so no word is left to look for. Nothing can be
    // missing, and the first locale read counts as holding the phrase.
    const auto c = cover("best free app", "us", {{"en-US", listing("en-US", "Photo Editor")}});
    EXPECT_EQ(c.wholeIn, "en-US");
    EXPECT_TRUE(c.fields.empty());
    EXPECT_TRUE(c.missing.empty());
    EXPECT_EQ(c.readLocales, Words{"en-US"});
    EXPECT_EQ(c.storefront, "us");
    EXPECT_EQ(c.phrase, "best free app");
}

TEST(CoveragePhrase, FieldsInOrderNameSubtitleKeywords) {
    const Listings l{
        {"en-US", listing("en-US", "Photo Editor", "Photo collage", "photo,collage,editor,filters")}};
    // Each word is credited to the first field that has it. "photo" is in all three and goes to
    // the name, "collage" is in two and goes to the subtitle, and "filter" matches "filters" in
    // the keywords through its plural stem.
    const auto c = cover("Photo collage editor filter", "us", l);
    EXPECT_EQ(c.wholeIn, "en-US");
    EXPECT_EQ(
        c.fields,
        (Fields{{"photo", "name"}, {"collage", "subtitle"}, {"editor", "name"}, {"filter", "keywords"}}));
}

TEST(CoveragePhrase, OrderAndAdjacencyPlayNoPart) {
    EXPECT_EQ(cover("editor photo", "us", {{"en-US", listing("en-US", "Photo Editor")}}).wholeIn, "en-US");
    const auto split =
        cover("photo editor", "us", {{"en-US", listing("en-US", "Snap", "Photo magic", "fast,editor")}});
    // The words may be spread over fields, as long as one locale holds them all.
    EXPECT_EQ(split.wholeIn, "en-US");
    EXPECT_EQ(split.fields, (Fields{{"photo", "subtitle"}, {"editor", "keywords"}}));
}

TEST(CoveragePhrase, PluralStemsOnlyInEnglish) {
    EXPECT_EQ(cover("photo editors", "us", {{"en-US", listing("en-US", "Photo Editor")}}).wholeIn, "en-US");
    const auto de = cover("photo editors", "de", {{"de-DE", listing("de-DE", "Photo Editor")}});
    EXPECT_EQ(de.wholeIn, std::nullopt);
    EXPECT_EQ(de.missing, Words{"editors"});
    // Words that were found are still reported when the phrase as a whole is not held.
    EXPECT_EQ(de.fields, (Fields{{"photo", "name"}}));
}

TEST(CoveragePhrase, WordsNeverAddUpAcrossLocales) {
    const Listings tie{{"en-US", listing("en-US", "Photo")}, {"es-MX", listing("es-MX", "Editor")}};
    // Each locale holds one of the two words. On a tie the locale read first is reported, so
    // "photo" is found and "editor" missing, although es-MX has it.
    const auto c = cover("photo editor", "us", tie);
    EXPECT_EQ(c.readLocales, (Words{"en-US", "es-MX"}));
    EXPECT_EQ(c.wholeIn, std::nullopt);
    EXPECT_EQ(c.fields, (Fields{{"photo", "name"}}));
    EXPECT_EQ(c.missing, Words{"editor"});

    const Listings fewer{{"en-US", listing("en-US", "Photo")}, {"es-MX", listing("es-MX", "Editor camera")}};
    // Here es-MX holds two of three words against one in en-US, so it is the one reported. "photo"
    // counts as missing because missing words are those of the reported locale alone.
    const auto d = cover("photo editor camera", "us", fewer);
    EXPECT_EQ(d.fields, (Fields{{"editor", "name"}, {"camera", "name"}}));
    EXPECT_EQ(d.missing, Words{"photo"});
}

TEST(CoveragePhrase, RepeatedMissingWordsAreListedTwice) {
    const auto c = cover("tap tap", "us", {{"en-US", listing("en-US", "Photo")}});
    // Missing words form a list and repeat as in the phrase, whereas found words are map keys and
    // can appear once each.
    EXPECT_EQ(c.missing, (Words{"tap", "tap"}));
}

TEST(CoveragePhrase, UnknownStorefrontReadsNothing) {
    const auto c = cover("best photo editor", "zz", {{"en-US", listing("en-US", "Photo Editor")}});
    EXPECT_TRUE(c.readLocales.empty());
    EXPECT_TRUE(c.fields.empty());
    // "best" is absent from the list: filler is dropped even when there is no locale to search.
    EXPECT_EQ(c.missing, (Words{"photo", "editor"}));
    EXPECT_EQ(c.wholeIn, std::nullopt);
}

TEST(CoveragePhrase, RefutedLocaleIsNeitherListedNorSearched) {
    // A reading with reads = false takes es-MX away from the "us" storefront. Without it, es-MX
    // would be searched and would hold both words.
    ProbeReading refuted;
    refuted.storefront = "us";
    refuted.locale = "es-MX";
    refuted.probe = "zqx";
    refuted.reads = false;
    refuted.measured = "2026-12-01";
    const Listings l{{"en-US", listing("en-US", "Camera")}, {"es-MX", listing("es-MX", "Photo Editor")}};
    const auto c = cover("photo editor", "us", l, {refuted});
    EXPECT_EQ(c.readLocales, Words{"en-US"});
    EXPECT_EQ(c.wholeIn, std::nullopt);
    EXPECT_EQ(c.missing, (Words{"photo", "editor"}));
}

TEST(CoveragePhrase, Json) {
    const auto c = cover("photo editor", "us", {{"en-US", listing("en-US", "Photo")}});
    const auto j = c.toJson();
    // An unset wholeIn is left out, not written as null, and fromJson accepts its absence. The
    // missing list is required, so erasing it below makes the parse fail.
    EXPECT_FALSE(j.contains("wholeIn"));
    EXPECT_EQ(
        j.dump(),
        R"({"fields":{"photo":"name"},"missing":["editor"],"phrase":"photo editor","readLocales":["en-US"],"storefront":"us"})");
    EXPECT_EQ(PhraseCoverage::fromJson(j), c);
    const auto whole = cover("photo", "us", {{"en-US", listing("en-US", "Photo")}});
    EXPECT_EQ(PhraseCoverage::fromJson(whole.toJson()), whole);
    auto broken = j;
    broken.erase("missing");
    EXPECT_EQ(PhraseCoverage::fromJson(broken), std::nullopt);
}

// ---- Wasted characters ----

class CoverageWaste : public ::testing::Test {
protected:
    // "tinder", "river", "head" and "space" are listed, so as brands they are graded by use;
    // "zorblax" is not listed.
    void SetUp() override { Brands::useDictionary({"tinder", "wood", "river", "head", "space", "dating"}); }
};

std::vector<Waste> waste(const Listing& l, std::optional<std::string> category = std::nullopt,
                         std::vector<std::string> brands = {}) {
    return Coverage::waste(l.locale, l, category, brands);
}

Waste finding(std::string locale, std::string kind, std::string detail, std::int64_t chars) {
    // For a finding about a word, chars is the word's length plus one for its comma: "games" costs
    // 6.
    return Waste{std::move(locale), std::move(kind), std::move(detail), chars};
}

// Findings other than the unused-room one.
std::vector<Waste> withoutRoom(std::vector<Waste> all) {
    // Short keyword fields leave plenty of room and would add this finding to nearly every
    // expected list: "game,games" uses 10 characters and leaves 90.
    std::erase_if(all, [](const Waste& w) { return w.kind == "Unused keyword characters"; });
    return all;
}

TEST_F(CoverageWaste, EmptyListingAndEmptyField) {
    EXPECT_TRUE(waste(listing("en-US", std::nullopt)).empty());
    EXPECT_EQ(waste(listing("en-US", std::nullopt, std::nullopt, "")),
              std::vector<Waste>{finding("en-US", "Unused keyword characters", "100 left", 100)});
}

TEST_F(CoverageWaste, PluralsAndDuplicates) {
    // Order decides the kind. A plural after its singular is a folded plural; a singular after its
    // plural, as below, is a duplicate. In German neither is reported, since no plural folding
    // applies there.
    EXPECT_EQ(withoutRoom(waste(listing("en-US", std::nullopt, std::nullopt, "game,games"))),
              std::vector<Waste>{finding("en-US", "Plural Apple already folds", "games", 6)});
    EXPECT_EQ(withoutRoom(waste(listing("en-US", std::nullopt, std::nullopt, "games,game"))),
              std::vector<Waste>{finding("en-US", "Duplicate in keyword field", "game", 5)});
    EXPECT_TRUE(withoutRoom(waste(listing("de-DE", std::nullopt, std::nullopt, "game,games"))).empty());
    EXPECT_TRUE(withoutRoom(waste(listing("de-DE", std::nullopt, std::nullopt, "games,game"))).empty());
}

TEST_F(CoverageWaste, RepeatsOfTheNameAreReportedEveryTime) {
    // "photo" matches "Photos" in the name by its stem. The second "photo" is again a repeat of
    // the name, not a duplicate within the field.
    EXPECT_EQ(withoutRoom(waste(listing("en-US", "Photos", std::nullopt, "photo,x,photo"))),
              (std::vector<Waste>{finding("en-US", "Repeated from name or subtitle", "photo", 6),
                                  finding("en-US", "Repeated from name or subtitle", "photo", 6)}));
}

TEST_F(CoverageWaste, IgnoredWords) {
    EXPECT_EQ(withoutRoom(waste(listing("en-US", std::nullopt, std::nullopt, "app,photo"))),
              std::vector<Waste>{finding("en-US", "Word Apple ignores or adds anyway", "app", 4)});
    // The checks do not exclude each other: one "app" gives two findings once the name holds it
    // too.
    EXPECT_EQ(withoutRoom(waste(listing("en-US", "Cool App", std::nullopt, "app,photo"))),
              (std::vector<Waste>{finding("en-US", "Repeated from name or subtitle", "app", 4),
                                  finding("en-US", "Word Apple ignores or adds anyway", "app", 4)}));
}

TEST_F(CoverageWaste, NameAndSubtitleShareWords) {
    // "for" is in both fields and goes unreported, while "you" is reported. The cost again
    // includes one separator, so "editor" is 7.
    EXPECT_EQ(withoutRoom(waste(listing("en-US", "You Photo Editor for", "Editor for you"))),
              (std::vector<Waste>{finding("en-US", "In both name and subtitle", "editor", 7),
                                  finding("en-US", "In both name and subtitle", "you", 4)}));
    // Function words of the locale's language are skipped.
    EXPECT_EQ(withoutRoom(waste(listing("fr-FR", "Photo de nuit", "de photo"))),
              (std::vector<Waste>{finding("fr-FR", "In both name and subtitle", "photo", 6)}));
}

TEST_F(CoverageWaste, CategoryWords) {
    // "photo" stands twice in the field, but the category finding comes once; the second copy is
    // the duplicate.
    EXPECT_EQ(withoutRoom(
                  waste(listing("en-US", std::nullopt, std::nullopt, "photo,frame,photo"), "Photo & Video")),
              (std::vector<Waste>{finding("en-US", "Duplicate in keyword field", "photo", 6),
                                  finding("en-US", "Category name (already indexed)", "photo", 6)}));
    EXPECT_TRUE(withoutRoom(waste(listing("en-US", std::nullopt, std::nullopt, "fun"), "Fun")).empty());
}

TEST_F(CoverageWaste, SpacesAfterCommas) {
    // The cost is the number of spaces, with no comma added. A space before a comma, as in the
    // last case, is not counted.
    EXPECT_EQ(withoutRoom(waste(listing("en-US", std::nullopt, std::nullopt, "a, b, c"))),
              std::vector<Waste>{finding("en-US", "Spaces after commas", "2 spaces", 2)});
    EXPECT_EQ(withoutRoom(waste(listing("en-US", std::nullopt, std::nullopt, "a,b, c"))),
              std::vector<Waste>{finding("en-US", "Spaces after commas", "1 space", 1)});
    EXPECT_TRUE(withoutRoom(waste(listing("en-US", std::nullopt, std::nullopt, "a ,b"))).empty());
}

TEST_F(CoverageWaste, Brands) {
    const auto l = listing("en-US", "Spark", std::nullopt, "tinder app,zorblax,river,headspace");
    // "bumble" is in no field and gives no finding. The others follow the order of the brand list
    // and keep its spelling, which also sets the cost: "head space" is 10 characters plus one,
    // although the field has the shorter "headspace".
    EXPECT_EQ(withoutRoom(waste(l, std::nullopt, {"Tinder", "Zorblax", "river", "head space", "bumble"})),
              (std::vector<Waste>{
                  finding("en-US", "Word Apple ignores or adds anyway", "app", 4),
                  finding("en-US", "Another app's brand (rejection risk)", "Tinder", 7),
                  finding("en-US", "Another app's brand (rejection risk)", "Zorblax", 8),
                  finding("en-US", "Another app's brand, also an ordinary word (check it)", "river", 6),
                  finding("en-US", "Another app's brand (rejection risk)", "head space", 11)}));
    // The word on its own with a non-generic word is only a warning.
    EXPECT_EQ(withoutRoom(waste(listing("en-US", std::nullopt, std::nullopt, "tinder wood"), std::nullopt,
                                {"tinder"})),
              (std::vector<Waste>{
                  finding("en-US", "Another app's brand, also an ordinary word (check it)", "tinder", 7)}));
}

TEST_F(CoverageWaste, UnusedRoom) {
    // The field holds 100 characters, and up to 8 left over are tolerated: 92 used gives no
    // finding, 91 used reports 9.
    const std::string f92(92, 'a');
    const std::string f91(91, 'a');
    EXPECT_TRUE(waste(listing("en-US", std::nullopt, std::nullopt, f92)).empty());
    EXPECT_EQ(waste(listing("en-US", std::nullopt, std::nullopt, f91)),
              std::vector<Waste>{finding("en-US", "Unused keyword characters", "9 left", 9)});
    // Characters outside the Basic Multilingual Plane count by their UTF-16 units.
    EXPECT_EQ(waste(listing("en-US", std::nullopt, std::nullopt, "\U0001F600\U0001F600")),
              std::vector<Waste>{finding("en-US", "Unused keyword characters", "96 left", 96)});
}

TEST_F(CoverageWaste, OrderFollowsTheSteps) {
    // Built to trigger several checks at once: "photo" repeats the name, "apps" folds into "app",
    // "lab" is in name and subtitle, "app" and "apps" are both ignored words, one space follows a
    // comma, and 15 of 100 characters are used.
    const auto all = waste(listing("en-US", "Photo Lab", "Lab tools", "photo, app,apps"), "Photography");
    std::vector<std::string> kinds;
    for (const auto& w : all) kinds.push_back(w.kind);
    EXPECT_EQ(kinds, (Words{"Repeated from name or subtitle", "Plural Apple already folds",
                            "In both name and subtitle", "Word Apple ignores or adds anyway",
                            "Word Apple ignores or adds anyway", "Spaces after commas",
                            "Unused keyword characters"}));
    // The id joins locale, kind and detail without separators; the character count is not part of
    // it.
    EXPECT_EQ(all.front().id(), "en-USRepeated from name or subtitlephoto");
}

TEST_F(CoverageWaste, WordsCompareByCanonicalEquivalence) {
    // The detail keeps the keyword's own spelling. The combining accent adds nothing to the cost,
    // so "café" is 4 plus 1 here, unlike the unused room, which counts UTF-16 units.
    EXPECT_EQ(
        withoutRoom(waste(listing("fr-FR", "Caf\u00e9 Plus", std::nullopt, "cafe\u0301,th\u00e9,the\u0301"))),
        (std::vector<Waste>{finding("fr-FR", "Repeated from name or subtitle", "cafe\u0301", 5),
                            finding("fr-FR", "Duplicate in keyword field", "the\u0301", 4)}));
}

TEST(CoverageWasteJson, RoundTrip) {
    const Waste w{"en-US", "Spaces after commas", "2 spaces", 2};
    EXPECT_EQ(w.toJson().dump(),
              R"({"chars":2,"detail":"2 spaces","kind":"Spaces after commas","locale":"en-US"})");
    EXPECT_EQ(Waste::fromJson(w.toJson()), w);
    EXPECT_EQ(Waste::fromJson(nlohmann::json::parse(R"({"chars":"2","detail":"","kind":"","locale":""})")),
              std::nullopt);
    // A JSON float is accepted when it is a whole number: 2.0 reads as 2, while 2.5 and the string
    // "2" are refused.
    EXPECT_EQ(Waste::fromJson(nlohmann::json::parse(
                  R"({"chars":2.0,"detail":"2 spaces","kind":"Spaces after commas","locale":"en-US"})")),
              w);
    EXPECT_EQ(Waste::fromJson(nlohmann::json::parse(R"({"chars":2.5,"detail":"","kind":"","locale":""})")),
              std::nullopt);
}

}  // namespace
