/*
 * Checks how an edited field's name and its former text are turned into one tactic word, and that
 * the list of such words keeps its order. A table of cases drives the first test, and the second
 * reads the list by position.
 */
#include "stillbrook/scoring/Tactics.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace stillbrook;

namespace {

struct TacticCase {
    std::string field;
    // Both nullopt and an empty string mean there was no old text.
    std::optional<std::string> old;
    std::string tactic;
};

TEST(Tactics, FieldWordAndOldTextGiveTheTactic) {
    // Missing old text turns name, title, subtitle and keywords into "new locale"; description,
    // promo and unknown fields keep their own word. Case and extra spaces do not matter.
    const TacticCase cases[] = {
        {"Subtitle", "old", "subtitle"},
        {"Name", std::nullopt, "new locale"},
        {"Name", "Old name", "title"},
        {"keywords", std::nullopt, "new locale"},
        {"keywords", "", "new locale"},
        {"keywords", "a,b", "keywords"},
        {"title", "", "new locale"},
        {"subtitle", std::nullopt, "new locale"},
        {"description", std::nullopt, "description"},
        {"fullDescription", "x", "description"},
        {"promotionaltext", std::nullopt, "promo"},
        {"screenshot captions", "x", "other"},
        {"App Store Promo", "x", "promo"},
        {"whatsNew", "x", "release notes"},
        {"shortDescription", "x", "subtitle"},
        {"", std::nullopt, "other"},
        {"   ", std::nullopt, "other"},
        {"App  Name", std::nullopt, "new locale"},
        {"icon", std::nullopt, "other"},
    };
    for (const auto& c : cases) {
        std::optional<std::string_view> old;
        // The view points into the table row, which outlives the call.
        if (c.old) old = *c.old;
        EXPECT_EQ(Tactics::of(c.field, old), c.tactic) << "field '" << c.field << "'";
    }
}

TEST(Tactics, AllListsTheEightWordsInOrder) {
    ASSERT_EQ(Tactics::all.size(), 8u);
    EXPECT_EQ(Tactics::all.front(), "keywords");
    EXPECT_EQ(Tactics::all[3], "new locale");
    EXPECT_EQ(Tactics::all.back(), "other");
}

}  // namespace
