/*
 * Pins the captions that fixed sentence patterns produce from a phrase, an optional second phrase,
 * a screen label, a figure with its own label, a start index and a locale. The inputs decide which
 * patterns can be used, the start index decides which of those comes first, and the locale picks
 * the wording. Captions and sublines are compared letter by letter, so any edit to a pattern text
 * that is covered here must be made in both places. The helpers for capitals and for the stored
 * pattern names are checked at the end.
 */
#include <gtest/gtest.h>

#include "Readings.h"
#include "stillbrook/captions/CaptionRules.h"

using namespace stillbrook;

namespace {

CaptionPhrase phrase(const std::string& text) {
    return testsupport::captionPhrase(text);
}

// The third idea is built on the second phrase, and its phrase field says so; the first two use
// the main one. The label is lower-cased in the middle of an English sentence, so "Today" turns
// into "your today".
TEST(Rules, LabelPhraseAndAlternativeGiveThreeIdeasInPatternOrder) {
    auto ideas =
        CaptionRules::ideas(phrase("habit tracker"), phrase("mood journal"), "Today", "", "", 0, "en-US");
    ASSERT_EQ(ideas.size(), 3u);
    EXPECT_EQ(ideas[0].caption, "Today **at a glance**");
    EXPECT_EQ(ideas[0].subline, "The habit tracker that keeps it simple");
    EXPECT_EQ(ideas[0].phrase, "habit tracker");
    EXPECT_EQ(ideas[0].pattern, CaptionPattern::outcome);
    EXPECT_EQ(ideas[1].caption, "Finally, a **habit tracker** that works");
    EXPECT_EQ(ideas[1].subline, "Today, without the fuss");
    EXPECT_EQ(ideas[1].pattern, CaptionPattern::finally);
    EXPECT_EQ(ideas[2].caption, "Never lose **your today**");
    EXPECT_EQ(ideas[2].subline, "A mood journal that keeps you on track");
    EXPECT_EQ(ideas[2].phrase, "mood journal");
    EXPECT_EQ(ideas[2].pattern, CaptionPattern::neverAgain);
    for (const auto& idea : ideas) EXPECT_EQ(idea.source, CaptionIdea::Source::rules);

    // The start index moves the first pattern along: 1 begins at the second one. It wraps, so 4 is
    // back at the first and needs no bounds check by the caller.
    auto second = CaptionRules::ideas(phrase("habit tracker"), std::nullopt, "Today", "", "", 1, "en-US");
    EXPECT_EQ(second.at(0).pattern, CaptionPattern::finally);
    auto fifth = CaptionRules::ideas(phrase("habit tracker"), std::nullopt, "Today", "", "", 4, "en-US");
    EXPECT_EQ(fifth.at(0).pattern, CaptionPattern::outcome);
}

// A label of blanks counts as empty. Patterns that put the label in the caption drop out, which
// leaves two, and in their sublines the capitalised phrase stands in for the label.
TEST(Rules, EmptyLabelGivesTwoIdeasWithThePhraseAsLabel) {
    auto ideas = CaptionRules::ideas(phrase("habit tracker"), std::nullopt, " \t", "", "", 0, "en-US");
    ASSERT_EQ(ideas.size(), 2u);
    EXPECT_EQ(ideas[0].pattern, CaptionPattern::finally);
    EXPECT_EQ(ideas[0].subline, "Habit tracker, without the fuss");
    EXPECT_EQ(ideas[1].pattern, CaptionPattern::verbPair);
    EXPECT_EQ(ideas[1].caption, "Open it. **Keep going.**");
    EXPECT_EQ(ideas[1].subline, "Habit tracker, all in one place");
}

// With label, figure and figure label all present, the number pattern comes first at start index
// 0. Japanese joins the figure and its label without a space. A blank figure label rules the
// pattern out.
TEST(Rules, NumberPatternNeedsLabelFigureAndFigureLabel) {
    auto en = CaptionRules::ideas(phrase("workout log"), std::nullopt, "Log", "500+", "workouts", 0, "en-US");
    ASSERT_FALSE(en.empty());
    EXPECT_EQ(en[0].pattern, CaptionPattern::number);
    EXPECT_EQ(en[0].caption, "**500+ workouts**, and counting");
    auto ja = CaptionRules::ideas(phrase("workout log"), std::nullopt, "Log", "500+", "\u56DE", 0, "ja-JP");
    EXPECT_EQ(ja.at(0).caption, "**500+\u56DE**\u9054\u6210");
    auto noLabel = CaptionRules::ideas(phrase("workout log"), std::nullopt, "Log", "500+", " ", 0, "en-US");
    EXPECT_NE(noLabel.at(0).pattern, CaptionPattern::number);
}

// German writes nouns with a capital, so each word of the phrase gets one and the label is not
// lower-cased in mid-sentence as it is in English.
TEST(Rules, GermanCapitalisesEveryWordOfThePhraseAndKeepsTheLabel) {
    auto ideas =
        CaptionRules::ideas(phrase("fitness tracker"), std::nullopt, "Wochenplan", "", "", 1, "de-DE");
    ASSERT_GE(ideas.size(), 2u);
    EXPECT_EQ(ideas[0].caption, "**Fitness Tracker**, endlich einfach");
    EXPECT_EQ(ideas[0].subline, "Wochenplan ohne Aufwand");
    EXPECT_EQ(ideas[1].caption, "Nie mehr **Wochenplan** verpassen");
}

// Replacing one placeholder after the other would go wrong here: the label would bring in a {p}
// that the next step then fills, giving "notes {L} board" in the caption.
TEST(Rules, PlaceholdersAreFilledInOnePass) {
    // A phrase or label that itself holds a placeholder stays as typed.
    auto ideas = CaptionRules::ideas(phrase("notes {L}"), std::nullopt, "{p} board", "", "", 0, "en-US");
    ASSERT_FALSE(ideas.empty());
    EXPECT_EQ(ideas[0].caption, "{p} board **at a glance**");
    EXPECT_EQ(ideas[0].subline, "The notes {L} that keeps it simple");
}

// Region does not matter, so fr-CA is covered through fr. A language without patterns gives no
// ideas rather than English ones.
TEST(Rules, CoverageFollowsTheLanguage) {
    for (const char* locale : {"en-GB", "pt-BR", "it", "ja", "fr-CA", "es-MX", "de-DE"}) {
        EXPECT_TRUE(CaptionRules::covers(locale)) << locale;
    }
    for (const char* locale : {"zh-Hans", "ko", "nl-NL"}) {
        EXPECT_FALSE(CaptionRules::covers(locale)) << locale;
        EXPECT_TRUE(CaptionRules::ideas(phrase("x"), std::nullopt, "Today", "", "", 0, locale).empty());
    }
    // The second phrase does not take the place of a missing main phrase.
    EXPECT_TRUE(CaptionRules::ideas(std::nullopt, phrase("x"), "Today", "", "", 0, "en-US").empty());
}

// The first character may be longer than one byte in UTF-8, as the accented letter here is. With
// the flag set every word is capitalised, and outer and doubled spaces go as well.
TEST(Rules, CapitalUpperCasesTheFirstCharacter) {
    EXPECT_EQ(CaptionRules::capital("\u00E9t\u00E9 plan"), "\u00C9t\u00E9 plan");
    EXPECT_EQ(CaptionRules::capital("  fitness  tracker ", true), "Fitness Tracker");
    EXPECT_EQ(CaptionRules::capital(""), "");
}

// Raw texts must map back to the same pattern; an unknown text gives no value instead of a default
// pattern.
TEST(Rules, PatternTextsRoundTrip) {
    for (CaptionPattern p : CaptionPatterns::allCases) {
        EXPECT_EQ(CaptionPatterns::fromRaw(CaptionPatterns::toRaw(p)), p);
    }
    EXPECT_EQ(CaptionPatterns::fromRaw("slogan"), std::nullopt);
    EXPECT_EQ(CaptionPatterns::title(CaptionPattern::verbPair), "Verb pair");
}

}  // namespace
