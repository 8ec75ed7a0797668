// The preview's choices: phrase rows of a storefront, the opening phrase and
// storefront, the picture loading order, the wall's window, the languages of
// the new set, the user's own app and the phone's scale.
#include <gtest/gtest.h>

#include "stillbrook/preview/PreviewChoices.h"

using namespace stillbrook;

namespace {

// One keyword in one storefront, in short form. The defaults describe a visible, checked phrase,
// so a test spells out only what differs.
struct Cell {
    std::int64_t id;
    std::optional<std::string> phrase;
    std::optional<int> rank;
    std::optional<int> demand;
    int resultsSeen = 10;
    bool hidden = false;
    bool checked = true;
};

// Turns each cell into a row of its own that knows a single storefront; asking the board for
// another country finds no cell.
Board board(const std::vector<Cell>& cells, const std::string& country = "us") {
    Board b;
    for (const auto& c : cells) {
        BoardRow row;
        row.keyword.id = c.id;
        row.keyword.hidden = c.hidden;
        BoardCell cell;
        cell.storefront = country;
        cell.phrase = c.phrase;
        // An unchecked keyword keeps its cell and phrase but has no check record, which is
        // different from a check that found no rank.
        if (c.checked) {
            CheckRecord check;
            check.keywordId = c.id;
            check.rank = c.rank;
            check.demand = c.demand;
            check.resultsSeen = c.resultsSeen;
            cell.check = check;
        }
        row.cells[country] = cell;
        b.rows.push_back(row);
    }
    return b;
}

std::vector<std::int64_t> ids(const std::vector<PhraseRow>& rows) {
    std::vector<std::int64_t> out;
    for (const auto& r : rows) out.push_back(r.keywordId);
    return out;
}

// The id is the rank as text, so two slots made for the same rank compare equal.
PreviewSlot app(int rank) {
    return PreviewSlot::app(std::to_string(rank), rank);
}

}  // namespace

TEST(PhraseRows, ListOnlyVisibleCheckedPhrasesByRankThenDemand) {
    const Board b = board({
        {1, "a", 3, 40},
        {2, "b", 3, 70},
        {3, "c", std::nullopt, 90},
        {4, std::nullopt, 1, 99},           // no phrase in this storefront
        {5, "e", 1, 99, 10, true},          // hidden keyword
        {6, "f", 1, 99, -1},                // blanked reading
        {7, "g", 1, 99, 10, false, false},  // never checked
        {8, "h", 5, std::nullopt},
        {9, "i", 5, std::nullopt},
    });
    const auto rows = PreviewChoices::phraseRows(&b, "us");
    // Rank 3 is shared by 1 and 2, and the higher demand, 70 against 40, goes first. 8 and 9 tie
    // at rank 5 without any demand and stay in board order. 3 has no rank and comes last in spite
    // of its demand of 90.
    EXPECT_EQ(ids(rows), (std::vector<std::int64_t>{2, 1, 8, 9, 3}));
    EXPECT_EQ(rows[0].phrase, "b");
    ASSERT_TRUE(rows[0].check);
    EXPECT_EQ(rows[0].check->keywordId, 2);
    EXPECT_TRUE(PreviewChoices::phraseRows(&b, "de").empty());
    // A missing board is valid input and gives no rows.
    EXPECT_TRUE(PreviewChoices::phraseRows(nullptr, "us").empty());
}

TEST(PhraseRows, StartPhrasePrefersTheMostDemandedTopFifteen) {
    // Runs the rows through phraseRows first, as startPhrase relies on their order for ties and
    // for its fallback. The result is a keyword id, while the optional index is a position in the
    // sorted rows.
    const auto pick = [](const std::vector<Cell>& cells, std::optional<int> index = std::nullopt) {
        const Board b = board(cells);
        return PreviewChoices::startPhrase(PreviewChoices::phraseRows(&b, "us"), index);
    };
    // Keyword 3 has the highest demand but stands at rank 20, outside the top 15. Of the other
    // two, a known demand of 55 beats an unknown one.
    EXPECT_EQ(pick({{1, "a", 2, std::nullopt}, {2, "b", 9, 55}, {3, "c", 20, 80}}), 2);
    EXPECT_EQ(pick({{1, "a", 16, 10}, {2, "b", 30, 80}}), 1);  // none in the top 15: the first listed
    EXPECT_EQ(pick({{1, "a", 4, 50}, {2, "b", 6, 50}}), 1);    // equal demand: the earlier row
    // Rank 15 still counts as top 15: it wins without a demand over rank 16 with 99.
    EXPECT_EQ(pick({{1, "a", 15, std::nullopt}, {2, "b", 16, 99}}), 1);
    // A valid index overrides the demand rule, which would have picked 2.
    EXPECT_EQ(pick({{1, "a", 2, 10}, {2, "b", 9, 55}}, 0), 1);  // the snapshot's index
    EXPECT_EQ(pick({{1, "a", 2, 10}, {2, "b", 9, 55}}, 5), 2);  // outside the rows: ignored
    EXPECT_EQ(pick({{1, "a", 2, 10}, {2, "b", 9, 55}}, -1), 2);
    EXPECT_EQ(pick({}), std::nullopt);
}

TEST(PreviewChoices, StartCountry) {
    EXPECT_EQ(PreviewChoices::startCountry({}, std::nullopt), "us");
    EXPECT_EQ(PreviewChoices::startCountry({"de", "fr"}, std::nullopt), "de");
    EXPECT_EQ(PreviewChoices::startCountry({"de", "fr"}, "fr"), "fr");
    // A wanted storefront that is not in the list is dropped in favour of the first one listed;
    // "us" is used only when the list is empty.
    EXPECT_EQ(PreviewChoices::startCountry({"de", "fr"}, "jp"), "de");
}

TEST(PreviewChoices, PicturesLoadNearestTheUserFirst) {
    std::vector<PreviewSlot> slots;
    for (int r = 1; r <= 9; ++r) slots.push_back(r == 5 ? PreviewSlot::me("me", 5) : app(r));
    // These are positions in the list, not ranks. The user sits at 4, and the others follow by
    // distance; at equal distance the one above comes first, so 3 before 5 and 2 before 6.
    std::vector<std::size_t> expected{4, 3, 5, 2, 6, 1, 7, 0, 8};
    EXPECT_EQ(PreviewChoices::loadOrder(slots), expected);

    slots[4] = app(5);  // no user's slot: from the top down
    expected = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(PreviewChoices::loadOrder(slots), expected);
}

TEST(PreviewChoices, PictureAddressesTakeThumbnailsAndSkipTheUsersIcon) {
    SearchPreviewResult r;
    // Slots that must add nothing are mixed in: a gap, app 6 with neither icon nor screenshots,
    // and "ghost", which has no entry in apps.
    r.slots = {app(1), PreviewSlot::gap({2, 4}), PreviewSlot::me("me", 5), app(6),
               PreviewSlot::app("ghost", 7)};
    const std::string art = "https://is1-ssl.mzstatic.com/image/thumb/a/";
    r.apps["1"] = {"1",
                   "One",
                   {},
                   {},
                   0,
                   {},
                   "https://icon/1",
                   {art + "1.png/392x696bb.png", art + "2.png/392x696bb.png", art + "3.png/392x696bb.png",
                    art + "4.png/392x696bb.png"}};
    r.apps["me"] = {"me", "Me", {}, {}, 0, {}, "https://icon/me", {"screen://a.png"}};
    r.apps["6"] = {"6", "Six", {}, {}, 0, {}, std::nullopt, {}};
    // The user's own screenshot leads, its address untouched. App 1 gives only the first three of
    // its four, with the size and format at the end of each address replaced, and then its icon.
    const std::vector<std::string> expected{
        "screen://a.png",         art + "1.png/300x0w.jpg", art + "2.png/300x0w.jpg",
        art + "3.png/300x0w.jpg", "https://icon/1",
    };
    EXPECT_EQ(PreviewChoices::pictureAddresses(r), expected);
}

TEST(PreviewChoices, WallWindowKeepsTheUserThird) {
    // Builds n slots with the user at mePos, counted from 0, or with no user for -1, and returns
    // the positions shown. Every slot made here has a rank, so reading it is valid.
    const auto window = [](int n, int mePos) {
        std::vector<PreviewSlot> slots;
        for (int i = 0; i < n; ++i) slots.push_back(i == mePos ? PreviewSlot::me("me", i + 1) : app(i + 1));
        std::vector<int> ranks;
        for (const auto& s : PreviewChoices::wallWindow(&slots)) ranks.push_back(*s.rank - 1);
        return ranks;
    };
    EXPECT_EQ(window(10, 0), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(window(10, 2), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // The window is six slots long and starts two before the user: position 3 gives a start of 1.
    EXPECT_EQ(window(10, 3), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // A start of 7 would leave only three slots, so the window moves back to 4 and stays full, and
    // the user is no longer third.
    EXPECT_EQ(window(10, 9), (std::vector<int>{4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(window(4, 3), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(window(9, -1), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(window(6, -1), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(PreviewChoices::wallWindow(nullptr).empty());

    // Gaps go before counting.
    std::vector<PreviewSlot> slots{
        app(1),  app(2), PreviewSlot::gap({3, 9}), PreviewSlot::me("me", 10), app(11), app(12),
        app(13), app(14)};
    // Without the gap the user is at position 2, so the window starts at 0 and app 14 falls off
    // the end. Had the gap counted, the user would be at 3 and app 1 would be lost.
    std::vector<PreviewSlot> expected{app(1), app(2), PreviewSlot::me("me", 10), app(11), app(12), app(13)};
    EXPECT_EQ(PreviewChoices::wallWindow(&slots), expected);
}

TEST(PreviewChoices, LanguagesOfTheNewSet) {
    EXPECT_EQ(PreviewChoices::setLocale({"en-US", "de-DE"}, "de"), "de-DE");
    // No language of the list fits the storefront, so there is no answer; the first one is not
    // used as a stand-by here, as it is in displayLocale.
    EXPECT_EQ(PreviewChoices::setLocale({"en-US"}, "de"), std::nullopt);
    EXPECT_EQ(PreviewChoices::setLocale({"en-US"}, "zz"), std::nullopt);
    EXPECT_EQ(PreviewChoices::setLocale({}, "us"), std::nullopt);
    // The order of preference is the set's own language, then the first of the list, then the last
    // argument.
    EXPECT_EQ(PreviewChoices::displayLocale("de-DE", {"en-US"}, "fr-FR"), "de-DE");
    EXPECT_EQ(PreviewChoices::displayLocale(std::nullopt, {"en-US"}, "fr-FR"), "en-US");
    EXPECT_EQ(PreviewChoices::displayLocale(std::nullopt, {}, "fr-FR"), "fr-FR");
}

TEST(PreviewChoices, MyAppTakesTheListingBeforeTheAppsOwnTexts) {
    TrackedApp a;
    a.storeId = "123";
    a.name = "Habits";
    a.subtitle = "Old subtitle";
    a.ratingCount = 40;
    a.iconURL = "https://icon";
    // Only the name is filled in, so the subtitle, rating count and icon expected below must come
    // from the tracked app, field by field.
    ListingRow listing;
    listing.storefront = "us";
    listing.name = "Habits: Daily";
    Board b;
    b.listingRows = {listing};
    // The board has a listing for "us" alone; a storefront without one gives null, which myApp
    // accepts.
    EXPECT_EQ(PreviewChoices::listingFor(&b, "de"), nullptr);
    const PreviewApp me = PreviewChoices::myApp(a, PreviewChoices::listingFor(&b, "us"), {});
    EXPECT_EQ(me.id, "123");
    EXPECT_EQ(me.name, "Habits: Daily");
    EXPECT_EQ(me.subtitle, "Old subtitle");
    EXPECT_EQ(me.ratingCount, 40);
    EXPECT_EQ(me.iconURL, "https://icon");
    EXPECT_EQ(PreviewChoices::myApp(a, nullptr, {}).name, "Habits");
}

TEST(PreviewChoices, PhoneScale) {
    EXPECT_DOUBLE_EQ(PreviewChoices::phoneScale(900), 0.84);
    // The scale does not shrink in proportion: two thirds of 900 would give 0.56.
    EXPECT_NEAR(PreviewChoices::phoneScale(600), 0.6577, 0.0001);
}
