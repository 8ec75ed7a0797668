#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stillbrook/preview/PreviewPlacement.h"

using namespace stillbrook;

namespace {

std::vector<StoreApp> apps(int n, int firstId = 100) {
    std::vector<StoreApp> out;
    for (int i = 0; i < n; ++i) {
        StoreApp a;
        a.id = std::to_string(firstId + i);
        a.name = "App " + std::to_string(i);
        out.push_back(a);
    }
    return out;
}

// "a1 a2 g4-10 m13" style summary of the rows.
std::string shape(const std::vector<PreviewSlot>& rows) {
    std::string out;
    for (const auto& r : rows) {
        if (!out.empty()) out += ' ';
        switch (r.kind) {
            case PreviewSlot::Kind::app:
                out += "a" + std::to_string(*r.rank);
                break;
            case PreviewSlot::Kind::me:
                out += "m" + (r.rank ? std::to_string(*r.rank) : std::string("-"));
                break;
            case PreviewSlot::Kind::gap:
                out += "g" + std::to_string(r.skipped->first) + "-" + std::to_string(r.skipped->second);
                break;
        }
    }
    return out;
}

}  // namespace

TEST(PreviewPlacement, LayoutsByRank) {
    struct Case {
        std::optional<int> rank;
        int others;
        const char* rows;
    } cases[] = {
        {1, 40, "m1 a2 a3 a4 a5"},
        {7, 40, "a1 a2 a3 a4 a5 a6 m7 a8 a9"},
        {12, 40, "a1 a2 a3 a4 a5 a6 a7 a8 a9 a10 a11 m12 a13 a14"},
        {13, 40, "a1 a2 a3 g4-10 a11 a12 m13 a14 a15"},
        {40, 25, "a1 a2 a3 g4-39 m40"},
        {8, 3, "a1 a2 a3 g4-7 m8"},
        {std::nullopt, 30, "a1 a2 a3 a4 a5 g6-30 m-"},
        {0, 30, "a1 a2 a3 a4 a5 g6-30 m-"},
        {-3, 2, "a1 a2 m-"},
        {std::nullopt, 0, "m-"},
        {1, 0, "m1"},
        {2147483647, 3, "a1 a2 a3 g4-2147483646 m2147483647"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shape(PreviewPlacement::rows(apps(c.others), std::string("me"), c.rank)), c.rows)
            << "rank " << c.rank.value_or(-99) << ", " << c.others << " others";
}

TEST(PreviewPlacement, NeighboursShiftAroundTheUsersRow) {
    // The user's app is at position 2 of the order but ranked 4 by the
    // reading: it leaves the others, and the app below it moves down one.
    auto order = apps(6);
    order[1].id = "me";
    const auto rows = PreviewPlacement::rows(order, std::string("me"), 4);
    ASSERT_EQ(shape(rows), "a1 a2 a3 m4 a5 a6");
    EXPECT_EQ(rows[1].appId, "102");
    EXPECT_EQ(rows[3].appId, "me");
    EXPECT_EQ(rows[4].appId, "104");

    // Not in the order with a rank: the store's app at that rank is drawn one lower.
    const auto plain = PreviewPlacement::rows(apps(6), std::string("me"), 2);
    EXPECT_EQ(plain[2].appId, "101");
    EXPECT_EQ(plain[2].rank, 3);

    // No rank given: the position in the order is the rank; every copy goes.
    auto twice = apps(8);
    twice[2].id = "me";
    twice[5].id = "me";
    EXPECT_EQ(shape(PreviewPlacement::rows(twice, std::string("me"), std::nullopt)), "a1 a2 m3 a4 a5");

    // A rank without an id leaves every app among the others.
    const auto anon = PreviewPlacement::rows(apps(6), std::nullopt, 1);
    EXPECT_EQ(anon[0], PreviewSlot::me(std::nullopt, 1));
    EXPECT_EQ(anon[1].appId, "100");
}

TEST(PreviewPlacement, SlotIdentitiesAndAbove) {
    EXPECT_EQ(PreviewSlot::app("42", 3).id(), "app-42-3");
    EXPECT_EQ(PreviewSlot::me(std::nullopt, std::nullopt).id(), "me--0");
    EXPECT_EQ(PreviewSlot::gap({4, 10}).id(), "gap-4");
    EXPECT_EQ(previewSlotKind("gap"), PreviewSlot::Kind::gap);
    EXPECT_EQ(previewSlotKind("ad"), std::nullopt);

    EXPECT_EQ(PreviewPlacement::above(1, true), 1);
    EXPECT_EQ(PreviewPlacement::above(1, false), 0);
    EXPECT_EQ(PreviewPlacement::above(9, true), 9);
    EXPECT_EQ(PreviewPlacement::above(std::nullopt, true), std::nullopt);
}

TEST(PreviewApp, FromAStoreAppHasNoScreenshots) {
    StoreApp s;
    s.id = "7";
    s.name = "Heron";
    s.subtitle = "Birds";
    s.developer = "Ann";
    s.ratingCount = 12;
    s.rating = 4.5;
    s.iconURL = "https://x/icon.png";
    s.genre = "Travel";
    EXPECT_EQ(PreviewApp::from(s),
              (PreviewApp{"7", "Heron", "Birds", "Ann", 12, 4.5, "https://x/icon.png", {}}));
}
