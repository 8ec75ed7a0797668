// Where the phrase stands in the listing and in the new set's captions. The
// phrase test stands in for the caption tagger: a case-blind word-run match.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "stillbrook/model/TextTools.h"
#include "stillbrook/preview/PreviewFacts.h"

using namespace stillbrook;

namespace {

// Whole words only: "habit" is not in "habits".
bool carries(std::string_view text, std::string_view phrase, std::string_view) {
    if (phrase.empty()) return false;
    const std::string t = " " + TextTools::asciiLower(text) + " ",
                      p = " " + TextTools::asciiLower(phrase) + " ";
    return t.find(p) != std::string::npos;
}

std::optional<ShotText> shot(std::string caption, std::string sub = "") {
    ShotText t;
    t.caption = std::move(caption);
    t.subcaption = std::move(sub);
    return t;
}

}  // namespace

TEST(PreviewFacts, ListingNameBeforeSubtitle) {
    const auto inListing = [](std::optional<std::string> name, std::optional<std::string> subtitle) {
        return PreviewFacts::compute("habit tracker", name, subtitle, {}, "en-US", true, carries).inListing;
    };
    EXPECT_EQ(inListing("Habit Tracker Pro", "Habit tracker"), "Name");
    EXPECT_EQ(inListing("Streaks", "The habit tracker"), "Subtitle");
    EXPECT_EQ(inListing("Streaks", "Habit trackers"), std::nullopt);
    EXPECT_EQ(inListing(std::nullopt, std::nullopt), std::nullopt);
}

TEST(PreviewFacts, CaptionsCountedInTheLanguage) {
    const std::vector<std::optional<ShotText>> texts{shot("Build **better** days"), std::nullopt,
                                                     shot("Your **habit** tracker", "every day"),
                                                     shot("  \t "), shot("Habit", "tracker for teams")};
    const auto facts =
        PreviewFacts::compute("habit tracker", "Streaks", std::nullopt, texts, "en-US", true, carries);
    EXPECT_EQ(facts.captionShot, 3);  // accent markers removed before the test
    EXPECT_EQ(facts.captioned, 3);    // blank captions and missing texts do not count
    EXPECT_EQ(facts.shots, 5);
    EXPECT_TRUE(facts.hasLanguage);

    // The sub-caption joins the caption with one space.
    const auto joined = PreviewFacts::compute("habit tracker", std::nullopt, std::nullopt,
                                              {shot("Habit", "tracker")}, "en-US", true, carries);
    EXPECT_EQ(joined.captionShot, 1);
}

TEST(PreviewFacts, WithoutTheLanguageNoCaptionFacts) {
    const auto facts = PreviewFacts::compute("habit tracker", "Habit Tracker", std::nullopt,
                                             {shot("Habit tracker")}, "en-US", false, carries);
    EXPECT_EQ(facts, (PreviewFacts{"Name", std::nullopt, 0, 1, false}));
    const auto none =
        PreviewFacts::compute("habit tracker", std::nullopt, std::nullopt, {}, "en-US", true, carries);
    EXPECT_EQ(none, (PreviewFacts{std::nullopt, std::nullopt, 0, 0, true}));
}
