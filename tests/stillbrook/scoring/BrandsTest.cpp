/*
 * Pins down how Brands tells ordinary words from brand names, pulls brand words out of an app
 * name, and grades a brand against a listing's name, subtitle and keywords. Results depend on a
 * dictionary shared by the whole process: the fixture installs a fixed list before each of its
 * tests, and some tests swap it midway. The later tests cover reading a list from disk, the
 * failure path of loading one, phrase lookup in a listing, and the words and JSON of
 * ListingFields.
 */
#include "stillbrook/scoring/Brands.h"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "stillbrook/audit/ListingFields.h"
#include "stillbrook/log/Log.h"

using namespace stillbrook;
using Words = std::vector<std::string>;
using testsupport::TempDir;

namespace {

// Leaves promo and description unset, which is why the JSON expected further down has three keys.
ListingFields fields(std::string name, std::string subtitle, std::string keywords) {
    ListingFields f;
    f.name = std::move(name);
    f.subtitle = std::move(subtitle);
    f.keywords = std::move(keywords);
    return f;
}

class BrandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Replaces the shared list before each fixture test, so a test can install its own list
        // without changing the outcome of the next one in this fixture.
        Brands::useDictionary(
            {"bake", "river", "head", "space", "tinder", "wood", "dating", "hinge", "sky", "photo"});
    }
};

TEST_F(BrandsTest, CommonWords) {
    EXPECT_TRUE(Brands::isCommonWord(""));
    EXPECT_TRUE(Brands::isCommonWord("  "));
    EXPECT_TRUE(Brands::isCommonWord("Apps"));
    EXPECT_TRUE(Brands::isCommonWord("The"));
    EXPECT_TRUE(Brands::isCommonWord("river"));
    EXPECT_TRUE(Brands::isCommonWord("baking"));  // "bak" is not listed, "bake" is
    EXPECT_TRUE(Brands::isCommonWord("rivers"));
    EXPECT_TRUE(Brands::isCommonWord("photoed"));
    // Taking off "ing" leaves "xyz"; neither that nor "xyze" is listed.
    EXPECT_FALSE(Brands::isCommonWord("xyzing"));
    EXPECT_FALSE(Brands::isCommonWord("zorblax"));
    // A stem of two characters or fewer is never tried.
    Brands::useDictionary({"s"});
    // "sing" without "ing" is "s", which is listed at this point, so a lookup without the length
    // limit would answer true.
    EXPECT_FALSE(Brands::isCommonWord("sing"));
}

TEST_F(BrandsTest, WithoutAWordListOnlyBuiltInListsCount) {
    Brands::useDictionary({});
    EXPECT_TRUE(Brands::isCommonWord(""));
    EXPECT_TRUE(Brands::isCommonWord("tracker"));
    EXPECT_TRUE(Brands::isCommonWord("with"));
    EXPECT_FALSE(Brands::isCommonWord("river"));
}

TEST_F(BrandsTest, Distinctive) {
    EXPECT_FALSE(Brands::isDistinctive("go pro"));
    EXPECT_FALSE(Brands::isDistinctive("Zor"));
    EXPECT_TRUE(Brands::isDistinctive("zorblax"));
    // One distinctive word is enough, even beside a listed one.
    EXPECT_TRUE(Brands::isDistinctive("river Zorblax"));
}

TEST_F(BrandsTest, UsedAsBrand) {
    // Keyword terms are judged one at a time between commas. "tinder" next to the generic "app" is
    // brand use, and "wood" in the following term changes nothing. On the next line "wood" sits in
    // the same term, so the pair reads as ordinary words.
    EXPECT_TRUE(Brands::usedAsBrand("tinder", fields("", "", "tinder app,wood")));
    EXPECT_FALSE(Brands::usedAsBrand("tinder", fields("", "", "tinder wood")));
    // In a name or subtitle the word has to open a part that follows a separator: the colon here,
    // the middle dot below. "Spark Tinder" has no separator, so it does not count.
    EXPECT_TRUE(Brands::usedAsBrand("tinder", fields("Spark: Tinder Pro", "", "")));
    EXPECT_TRUE(Brands::usedAsBrand("tinder", fields("Spark", "Dating \u00b7 Tinder", "")));
    EXPECT_FALSE(Brands::usedAsBrand("tinder", fields("Spark Tinder", "", "")));
}

TEST_F(BrandsTest, Level) {
    // "tinder" is a listed word, so its grade turns on how the listing uses it: "block" beside
    // "app", "warn" beside "wood".
    EXPECT_EQ(Brands::level("tinder", fields("", "", "tinder app")), "block");
    EXPECT_EQ(Brands::level("tinder", fields("", "", "tinder wood")), "warn");
    EXPECT_EQ(Brands::level("river", fields("River", "", "river")), "warn");
    // Both halves are listed words, yet the solid spelling "headspace" blocks, while the spaced
    // form in a name warns.
    EXPECT_EQ(Brands::level("head space", fields("", "", "headspace")), "block");
    EXPECT_EQ(Brands::level("head space", fields("Head Space", "", "")), "warn");
    // An unlisted word blocks even when the listing is empty. A brand without any letters, as
    // below, falls back to "warn".
    EXPECT_EQ(Brands::level("zorblax", fields("", "", "")), "block");
    EXPECT_EQ(Brands::level("...", fields("", "", "")), "warn");
}

TEST_F(BrandsTest, FromAppName) {
    EXPECT_EQ(Brands::fromAppName("Hinge: Dating & Relationships"), Words{"hinge"});
    EXPECT_EQ(Brands::fromAppName("Tinder Dating App"), (Words{"tinder dating app", "tinder"}));
    // From here on "dating" is the whole dictionary, so the results below for "sky" and "hinge"
    // are those of unlisted words.
    Brands::useDictionary({"dating"});
    EXPECT_EQ(Brands::fromAppName("Tinder Dating App"), (Words{"tinder dating app", "tinder"}));
    EXPECT_EQ(Brands::fromAppName("Go Pro"), Words{});
    EXPECT_EQ(Brands::fromAppName("Sky"), Words{});
    EXPECT_EQ(Brands::fromAppName("Calculator"), Words{"calculator"});
    EXPECT_EQ(Brands::fromAppName("Daily planner with hinge"), Words{});
    // The dash ends the head, so "puzzle" is dropped. The whole head comes first, then its single
    // words.
    EXPECT_EQ(Brands::fromAppName("Zorblax Quest - Puzzle"), (Words{"zorblax quest", "zorblax", "quest"}));
    EXPECT_EQ(Brands::fromAppName(" : - "), Words{});
    // This five-word head gives single names in their order of appearance and not the phrase
    // itself.
    EXPECT_EQ(Brands::fromAppName("Meet Bumble and Flo now"), (Words{"bumble", "flo"}));
}

TEST_F(BrandsTest, SeparatorsAreWholeCharacters) {
    // A hyphen that carries a combining mark is another character: no cut.
    EXPECT_EQ(Brands::fromAppName("Hinge-\u0301Dating"), (Words{"hinge dating", "hinge"}));
    // A bare hyphen cuts without spaces around it.
    EXPECT_EQ(Brands::fromAppName("Hinge-Dating"), Words{"hinge"});
    EXPECT_EQ(Brands::fromAppName("Quiz \u2013 Noom"), Words{"quiz"});  // the head ends at the dash
    EXPECT_TRUE(Brands::usedAsBrand("tinder", fields("Spark | Tinder", "", "")));
    EXPECT_FALSE(Brands::usedAsBrand("tinder", fields("Spark |\u0301 Tinder", "", "")));
}

TEST(BrandsWordList, ReadsLowerCaseLinesUnchanged) {
    TempDir dir;
    const auto path = dir.path() / "words";
    {
        std::ofstream out(path, std::ios::binary);
        // One line for each case: a capital, a digit, an apostrophe or nothing at the start drops
        // the line, while a lower-case letter outside ASCII keeps it. The trailing space of "zebra
        // " survives, so lines are not trimmed.
        out << "apple\nBanana\n\n\xc3\xa7"
               "ava\n1st\n'tis\nzebra \nO'Neil\n";
    }
    const auto words = Brands::readWordList(path);
    ASSERT_TRUE(words);
    EXPECT_EQ(*words, (Brands::WordSet{"apple",
                                       "\xc3\xa7"
                                       "ava",
                                       "zebra "}));
    EXPECT_EQ(Brands::readWordList(dir.path() / "missing"), std::nullopt);
    // A list that is not UTF-8 text (here Latin-1) is not read at all.
    const auto latin1 = dir.path() / "latin1";
    {
        std::ofstream out(latin1, std::ios::binary);
        out << "apple\n\xe9"
               "clair\n";  // split, or the hex escape would swallow the "c"
    }
    EXPECT_EQ(Brands::readWordList(latin1), std::nullopt);
}

TEST(BrandsWordList, UnreadableListWarnsOnceAndLeavesBuiltInLists) {
    TempDir dir;
    Log::shared().configure(dir.path(), "cli");
    EXPECT_FALSE(Brands::loadDictionary(dir.path() / "no-such-list"));
    // The fixture's list may still be in place from earlier tests and holds "river", so a failed
    // load has to leave no listed words behind.
    EXPECT_FALSE(Brands::isCommonWord("river"));
    EXPECT_TRUE(Brands::isCommonWord("tracker"));
    // Counted after the two lookups above, so a lookup that warned again would show up here.
    std::size_t warnings = 0;
    for (const auto& line : Log::shared().tail(20)) {
        if (line.find("WARN") != std::string::npos && line.find("word list") != std::string::npos) ++warnings;
    }
    EXPECT_EQ(warnings, 1u);
}

TEST(BrandsWordList, SystemWordList) {
    const auto words = Brands::readWordList(std::string(Brands::wordListPath));
    if (!words) GTEST_SKIP() << "no system word list";
    EXPECT_GT(words->size(), 1000u);
    EXPECT_TRUE(words->contains("river"));
    // Capitalised entries must be gone, or proper names would pass as common words.
    for (const auto& w : *words) ASSERT_FALSE(w.empty() || (w[0] >= 'A' && w[0] <= 'Z')) << w;
}

// ---- The publish plan's brand test and the listing's indexed words ----

TEST(BrandsContain, OneAndSeveralWords) {
    const auto f = fields("Spark: Head Space", "calm sleep", "zen timer,sleep sounds,head,space");
    EXPECT_TRUE(Brands::contains(f, "Spark"));
    EXPECT_TRUE(Brands::contains(f, "zen"));
    EXPECT_FALSE(Brands::contains(f, "sparks"));
    EXPECT_TRUE(Brands::contains(f, "head space"));                            // in a row in the name
    EXPECT_TRUE(Brands::contains(f, "calm sleep"));                            // in the subtitle
    EXPECT_TRUE(Brands::contains(f, "sounds head space"));                     // across the keyword terms
    EXPECT_TRUE(Brands::contains(fields("", "", "headspace"), "Head Space"));  // written as one word
    EXPECT_FALSE(Brands::contains(f, "space head"));
    // The keyword words run zen, timer, sleep, sounds, head, space. Both "sleep" and "zen" occur,
    // but not next to each other in this order.
    EXPECT_FALSE(Brands::contains(f, "sleep zen"));
    EXPECT_FALSE(Brands::contains(f, ""));
    EXPECT_FALSE(Brands::contains(f, " - "));
    // Name and subtitle never join into one run.
    EXPECT_FALSE(Brands::contains(fields("Calm", "Sleep", ""), "calm sleep"));
}

TEST(ListingFieldsTest, IndexedWordsAndJson) {
    const auto f = fields("Photo Editor", "Fast & fun", " filters , Photo,,");
    // Words come in the order name, subtitle, keywords, in lower case; "&" and empty terms give
    // none, and the second "photo" is kept.
    EXPECT_EQ(f.indexedWords(), (Words{"photo", "editor", "fast", "fun", "filters", "photo"}));
    EXPECT_EQ(fields("Photo Editor: Pro", "Crop & Filters", "collage,  selfie cam,,retouch").indexedWords(),
              (Words{"photo", "editor", "pro", "crop", "filters", "collage", "selfie", "cam", "retouch"}));
    // Keywords are written exactly as typed, with their spaces and empty terms; unset fields get
    // no key.
    EXPECT_EQ(f.toJson().dump(),
              R"({"keywords":" filters , Photo,,","name":"Photo Editor","subtitle":"Fast & fun"})");
    ListingFields full = f;
    full.promo = "New";
    full.description = "Long text";
    EXPECT_EQ(ListingFields::fromJson(full.toJson()), full);
    EXPECT_EQ(ListingFields::fromJson(f.toJson()), f);
    EXPECT_EQ(ListingFields::fromJson(nlohmann::json::parse(R"({"name":"a","subtitle":"b"})")), std::nullopt);
}

}  // namespace
