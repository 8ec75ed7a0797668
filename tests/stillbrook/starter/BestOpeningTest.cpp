// The best opening of a market: the sweet cells first, else the closest, and
// the sentence that says why.
#include <gtest/gtest.h>

#include "stillbrook/starter/BestOpening.h"

using namespace stillbrook::BestOpening;

namespace {

Cell cell(std::int64_t id, std::string phrase, std::optional<int> demand, std::optional<int> difficulty,
          std::optional<int> rank = std::nullopt) {
    return Cell{id, std::move(phrase), "us", demand, difficulty, rank};
}

TEST(BestOpening, NothingToChoose) {
    EXPECT_FALSE(choose({}, 40, 30));
    EXPECT_FALSE(choose({cell(1, "a", std::nullopt, 20), cell(2, "b", 50, std::nullopt)}, 40, 30));
    EXPECT_FALSE(choose({cell(1, "a", 50, 20, 1), cell(2, "b", 60, 10, 3)}, 40, 30));
    EXPECT_FALSE(choose({cell(1, "a", 0, 10)}, 40, 30));  // no demand is never the closest either
}

TEST(BestOpening, TheBestSweetCell) {
    auto pick = choose({cell(1, "a", 50, 20), cell(2, "b", 50, 10, 12), cell(3, "c", 90, 10, 2)}, 40, 30);
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->cell.keywordId, 2);
    EXPECT_TRUE(pick->inReach);
    EXPECT_EQ(
        pick->line,
        "People search for it and your ratings can reach it. You sit #12 now, so a place in your name or "
        "subtitle could move you up.");
    auto edge = choose({cell(4, "edge", 40, 30)}, 40, 30);
    ASSERT_TRUE(edge);
    EXPECT_TRUE(edge->inReach);
    EXPECT_EQ(
        edge->line,
        "People search for it and your ratings can reach it. You are not in the results yet, so it is room "
        "to take.");
    EXPECT_EQ(choose({cell(5, "apple", 50, 20), cell(6, "Zen", 50, 20)}, 40, 30)->cell.keywordId, 6);
    EXPECT_EQ(choose({cell(7, "four", 50, 20, 4)}, 40, 30)->cell.keywordId, 7);
}

TEST(BestOpening, TheClosestWhenNothingIsSweet) {
    auto pick = choose({cell(1, "far", 45, 36), cell(2, "near", 35, 20)}, 40, 30);
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->cell.keywordId, 2);
    EXPECT_FALSE(pick->inReach);
    EXPECT_EQ(
        pick->line,
        "Nothing sits in your sweet spot yet. This is the closest. Demand 35 is under the 40 the sweet spot "
        "asks for.");
    // Equal distance: more demand wins, whatever its difficulty.
    EXPECT_EQ(choose({cell(3, "a", 35, 20), cell(4, "b", 45, 35)}, 40, 30)->cell.keywordId, 4);
    EXPECT_EQ(
        choose({cell(5, "hard", 30, 36)}, 40, 30)->line,
        "Nothing sits in your sweet spot yet. This is the closest. Difficulty 36 is above your reach of 30; "
        "more ratings bring it closer.");
}

}  // namespace
