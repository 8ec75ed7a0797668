/*
 * Checks how keyword text is matched to the writing systems a locale uses, and how misplaced words
 * become warnings. The tests climb from letters to messages: script detection, the locale's own
 * scripts, Russian and Ukrainian spelling hints, the grouped word lists, then the finished gates.
 * Expected values are literal, so a change to a word list, label or sentence has to be made here
 * as well.
 */
#include "stillbrook/scoring/LanguageGate.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "stillbrook/audit/Gate.h"
#include "stillbrook/audit/ListingFields.h"

using namespace stillbrook;
using namespace stillbrook::LanguageGate;
using Entries = std::vector<ForeignWords>;

namespace {

TEST(LanguageGateScript, DominantScript) {
    EXPECT_EQ(script("coffee"), Script::latin);
    EXPECT_EQ(script("кофе"), Script::cyrillic);
    EXPECT_EQ(script("ελληνικά"), Script::greek);
    EXPECT_EQ(script("写真"), Script::han);
    EXPECT_EQ(script("しゃしん"), Script::kana);
    EXPECT_EQ(script("사진"), Script::hangul);
    EXPECT_EQ(script("ภาพ"), Script::thai);
    EXPECT_EQ(script("फोटो"), Script::devanagari);
    EXPECT_EQ(script("صور"), Script::arabic);
    EXPECT_EQ(script("תמונה"), Script::hebrew);
    // Four Cyrillic letters outvote one Latin letter, so a stray character does not change the
    // result.
    EXPECT_EQ(script("кофеa"), Script::cyrillic);
    // Digits and punctuation belong to no script, which gives no value rather than a default.
    EXPECT_EQ(script("123-!"), std::nullopt);
    EXPECT_EQ(script(""), std::nullopt);
    EXPECT_EQ(toRaw(Script::devanagari), "devanagari");
}

TEST(LanguageGateScript, OwnScripts) {
    EXPECT_EQ(ownScripts("pt-BR"), std::set<Script>{Script::latin});
    EXPECT_EQ(ownScripts("ja"), (std::set<Script>{Script::kana, Script::han}));
    EXPECT_EQ(ownScripts("ko"), (std::set<Script>{Script::hangul, Script::han}));
    // The language code is matched without regard to case; an empty locale has no answer at all.
    EXPECT_EQ(ownScripts("UK"), std::set<Script>{Script::cyrillic});
    EXPECT_EQ(ownScripts(""), std::nullopt);
}

TEST(LanguageGateWords, RussianAndUkrainianLetters) {
    EXPECT_TRUE(looksRussian("ёлка"));
    EXPECT_TRUE(looksRussian("привычка"));
    EXPECT_TRUE(looksRussian("радость"));
    // The ending ость is there, but one letter stands before it and two are required, so this
    // ordinary word is not flagged.
    EXPECT_FALSE(looksRussian("кость"));
    EXPECT_FALSE(looksRussian("кіт"));
    EXPECT_TRUE(looksUkrainian("їжак"));
    EXPECT_FALSE(looksUkrainian("мышь"));
}

TEST(LanguageGateWords, ForeignWords) {
    EXPECT_EQ(foreignWords("en-GB", "кофе, 写真"), Entries{});
    EXPECT_EQ(foreignWords("en-US", "coffee, кофе"), (Entries{{"Cyrillic", {"кофе"}}}));
    EXPECT_EQ(foreignWords("de-DE", "кофе coffee, ελληνικά"),
              (Entries{{"Cyrillic", {"кофе"}}, {"Greek", {"ελληνικά"}}}));
    // Commas and runs of spaces both separate words. Words are lowercased before duplicates are
    // dropped, so three spellings of one word leave a single entry.
    EXPECT_EQ(foreignWords("de-DE", "Кофе,кофе  чай,КОФЕ"), (Entries{{"Cyrillic", {"кофе", "чай"}}}));
    EXPECT_EQ(foreignWords("ja", "写真,しゃしん,사진,photo"), (Entries{{"Korean", {"사진"}}}));
    EXPECT_EQ(foreignWords("ko", "写真,사진"), Entries{});
    EXPECT_EQ(foreignWords("uk", "ёлка,привычка,радость,кость,кава"),
              (Entries{{"Russian", {"ёлка", "привычка", "радость"}}}));
    EXPECT_EQ(foreignWords("ru", "їжак,мышь,кофе"), (Entries{{"Ukrainian", {"їжак"}}}));
    // Bulgarian shares the Cyrillic script but gets no Russian or Ukrainian letter check, unlike
    // uk and ru above.
    EXPECT_EQ(foreignWords("bg", "їжак,ёлка,кофе"), Entries{});
    // Latin words and bare numbers pass in an Arabic field; the next case shows that Cyrillic does
    // not.
    EXPECT_EQ(foreignWords("ar-SA", "coffee,12:30,قهوة"), Entries{});
    EXPECT_EQ(foreignWords("ar-SA", "قهوة, café, кофе"), (Entries{{"Cyrillic", {"кофе"}}}));
    EXPECT_EQ(foreignWords("xx", "写真"), (Entries{{"Chinese", {"写真"}}}));
    EXPECT_EQ(foreignWords("", "写真"), Entries{});
    EXPECT_EQ(foreignWords("de-DE", ""), Entries{});
}

TEST(LanguageGateWords, ConstantSets) {
    EXPECT_EQ(exemptLocales(), (std::set<std::string, std::less<>>{"en-GB"}));
    EXPECT_EQ(russianOnly().size(), 4u);
    EXPECT_EQ(ukrainianOnly().size(), 4u);
    EXPECT_EQ(russianStoplist().size(), 21u);
    EXPECT_TRUE(russianStoplist().contains("трезвость"));
    EXPECT_EQ(russianEndings(), (std::vector<std::string>{"ость", "ание", "ение", "арь"}));
    // Exempt is exact: another English locale is examined.
    EXPECT_EQ(foreignWords("en-gb", "кофе"), (Entries{{"Cyrillic", {"кофе"}}}));
}

TEST(LanguageGateWords, LettersCompareByCanonicalEquivalence) {
    // \u0435\u0308 is \u0451 written in two scalars; \u0456\u0308 is \u0457.
    EXPECT_TRUE(looksRussian("\u0435\u0308\u043b\u043a\u0430"));
    EXPECT_TRUE(looksUkrainian("\u0456\u0308\u0436\u0430\u043a"));
    // The endings count characters before them: two are needed.
    EXPECT_FALSE(looksRussian("ость"));
    // Two letters precede арь here and one in the next case, which puts the limit exactly between
    // them.
    EXPECT_TRUE(looksRussian("ккарь"));
    EXPECT_FALSE(looksRussian("карь"));
    EXPECT_TRUE(looksRussian("чтение"));
    EXPECT_TRUE(looksRussian("знание"));
    EXPECT_EQ(foreignWords("uk", "\u0435\u0308\u043b\u043a\u0430"),
              (Entries{{"Russian", {"\u0435\u0308\u043b\u043a\u0430"}}}));
}

TEST(LanguageGateWords, OneWordInTwoCanonicalForms) {
    // Both spellings are the same word under canonical equivalence, so one entry remains, in the
    // spelling that came first.
    EXPECT_EQ(foreignWords("uk", "\u0451\u043b\u043a\u0430,\u0435\u0308\u043b\u043a\u0430"),
              (Entries{{"Russian", {"\u0451\u043b\u043a\u0430"}}}));
}

TEST(LanguageGateGates, Messages) {
    ListingFields f;
    f.keywords = "ёлка,привычка,кава";
    const auto gates = LanguageGate::gates("uk", f);
    ASSERT_EQ(gates.size(), 1u);
    EXPECT_EQ(gates[0].level, "warn");
    EXPECT_EQ(gates[0].message,
              "uk: Russian words in the Ukrainian keyword field: ёлка, привычка. Use Ukrainian words.");
    f.keywords = "кофе,ελληνικά";
    // An unknown locale has no language name, so its code fills both places in the message. Each
    // foreign language gets its own gate, here Cyrillic and then Greek.
    const auto unknown = LanguageGate::gates("xx-YY", f);
    ASSERT_EQ(unknown.size(), 2u);
    EXPECT_EQ(unknown[1].message,
              "xx-YY: Greek words in the xx-YY keyword field: ελληνικά. Use xx-YY words.");
    EXPECT_TRUE(LanguageGate::gates("en-GB", f).empty());
    // The gate must survive a trip through JSON with its fields equal.
    EXPECT_EQ(Gate::fromJson(gates[0].toJson()), gates[0]);
}

}  // namespace
