/*
 * Checks how board rows become the phrases offered for captions, split into a winning and a close
 * tier, and how those tiers are then dealt out to a number of slots. The boards are built in
 * memory, and results are compared in order, so a change in sorting shows up as well as a change
 * in filtering.
 */
#include <gtest/gtest.h>

#include "BoardRows.h"
#include "Readings.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/captions/CaptionPhrases.h"

using namespace stillbrook;

namespace {

using captionfixtures::boardRow;

std::vector<std::string> phrases(const std::vector<CaptionPhrase>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p.phrase);
    return out;
}

// Rows 1 to 6 each break one condition and must vanish: rank 16, no rank, hidden, no check,
// negative resultsSeen, and a cell for another market only. Their demand of 90 is the highest
// here, so a row let through by mistake would come first in its tier.
TEST(Phrases, TiersSkipWhatCannotBeOfferedAndSortByDemandThenRank) {
    Board board;
    board.rows.push_back(boardRow(1, "rank sixteen", 16, 90));
    board.rows.push_back(boardRow(2, "unranked", std::nullopt, 90));
    board.rows.push_back(boardRow(3, "hidden one", 2, 90, "us", true));
    BoardRow noCheck = boardRow(4, "no reading", 2, 90);
    noCheck.cells["us"].check.reset();
    board.rows.push_back(noCheck);
    BoardRow blanked = boardRow(5, "blanked", 2, 90);
    blanked.cells["us"].check->resultsSeen = -1;
    board.rows.push_back(blanked);
    board.rows.push_back(boardRow(6, "other market", 2, 90, "de"));
    board.rows.push_back(boardRow(7, "rank seven", 7, 40));
    board.rows.push_back(boardRow(8, "rank five", 5, 40));
    board.rows.push_back(boardRow(9, "unmeasured", 4, std::nullopt));
    board.rows.push_back(boardRow(10, "zero demand", 15, 0));
    board.rows.push_back(boardRow(11, "rank three", 3, 10));
    board.rows.push_back(boardRow(12, "rank one", 1, 10));

    auto tiers = CaptionPhrases::from(board, "us", 6);
    // Demand is 10 for both, so the better rank decides: 1 before 3. Rank 3 still wins, while rank
    // 4 is already close.
    EXPECT_EQ(phrases(tiers.winning), (std::vector<std::string>{"rank one", "rank three"}));
    // Demand 40 comes first, with rank 5 before 7. A measured demand of 0 still beats an
    // unmeasured one, although the unmeasured row has the better rank, 4 against 15.
    EXPECT_EQ(phrases(tiers.close),
              (std::vector<std::string>{"rank five", "rank seven", "zero demand", "unmeasured"}));
    EXPECT_EQ(tiers.close[0].tier, CaptionPhrase::Tier::close);
    EXPECT_EQ(tiers.winning[0].keywordId, 12);

    // The last argument caps a tier: four close phrases are cut to two.
    EXPECT_EQ(CaptionPhrases::from(board, "us", 2).close.size(), 2u);
}

TEST(Phrases, NameAndSubtitleAreMatchedUnderTheListingLocale) {
    Board board;
    board.rows.push_back(boardRow(1, "habit tracker", 2, 50));
    board.rows.push_back(boardRow(2, "mood journal", 3, 40));
    board.rows.push_back(boardRow(3, "streaks", 4, 40));
    ListingRow listing;
    listing.storefront = "us";
    listing.locale = "en-US";
    listing.name = "Habit-Tracker: Streaks";
    listing.subtitle = "A mood journal and habit tracker";
    board.listingRows.push_back(listing);
    // Demand 50 puts "habit tracker" ahead of "mood journal", which fixes the indexes used below.
    // The hyphen in the name does not stop the match.
    auto tiers = CaptionPhrases::from(board, "us", 6);
    ASSERT_EQ(tiers.winning.size(), 2u);
    EXPECT_TRUE(tiers.winning[0].inName);
    EXPECT_TRUE(tiers.winning[0].inSubtitle);
    EXPECT_FALSE(tiers.winning[1].inName);
    EXPECT_TRUE(tiers.winning[1].inSubtitle);
    EXPECT_TRUE(tiers.close[0].inName);

    // No listing row for a market the table does not know: nothing is in a name.
    board.rows.push_back(boardRow(4, "streaks", 1, 40, "zz"));
    auto unknown = CaptionPhrases::from(board, "zz", 6);
    ASSERT_EQ(unknown.winning.size(), 1u);
    EXPECT_FALSE(unknown.winning[0].inName);
    EXPECT_FALSE(unknown.winning[0].inSubtitle);
}

CaptionPhrase phrase(const std::string& text) {
    return testsupport::captionPhrase(text);
}

// Slots take turns between the tiers, starting with close. With one close and three winning
// phrases the third slot would be close's turn again, but unused winners go first: c1, w1, w2, w3.
// Phrases repeat once the list runs out, and with no phrases at all the slots exist but stay
// empty.
TEST(Phrases, AssignAlternatesCloseFirstAndRepeats) {
    auto names = [](const std::vector<std::optional<CaptionPhrase>>& slots) {
        std::vector<std::string> out;
        for (const auto& s : slots) out.push_back(s ? s->phrase : "-");
        return out;
    };
    EXPECT_EQ(names(CaptionPhrases::assign({}, {phrase("c1"), phrase("c2")}, 5)),
              (std::vector<std::string>{"c1", "c2", "c1", "c2", "c1"}));
    EXPECT_EQ(names(CaptionPhrases::assign({phrase("w1"), phrase("w2"), phrase("w3")}, {phrase("c1")}, 4)),
              (std::vector<std::string>{"c1", "w1", "w2", "w3"}));
    EXPECT_EQ(names(CaptionPhrases::assign({}, {}, 4)), (std::vector<std::string>{"-", "-", "-", "-"}));
    EXPECT_TRUE(CaptionPhrases::assign({phrase("w1")}, {}, 0).empty());
}

}  // namespace
