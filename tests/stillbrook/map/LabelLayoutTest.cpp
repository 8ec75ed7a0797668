// Label placement and arrow-key travel on plain geometry.
#include <gtest/gtest.h>

#include "stillbrook/map/LabelLayout.h"

using namespace stillbrook;
using namespace stillbrook::LabelLayout;

namespace {

const MapRect wide{0, 0, 800, 500};

Item item(std::int64_t id, MapPoint c, double priority = 1, MapSize size = {60, 14}) {
    return Item{id, c, 11, size, priority};
}

TEST(LabelLayout, OneLabelSitsRightOfItsNode) {
    EXPECT_TRUE(place({}, wide, {}, 6).empty());
    auto placed = place({item(1, {100, 100})}, wide, {}, 6);
    ASSERT_EQ(placed.size(), 1u);
    const Placed& p = placed.at(1);
    EXPECT_EQ(p.rect, (MapRect{100 + 11 + 7, 93, 60, 14}));
    EXPECT_FALSE(p.leader);
    EXPECT_TRUE(p.joined.empty());
    EXPECT_FALSE(p.badge);
}

TEST(LabelLayout, CloseNodesShareOneLabelWithABadge) {
    auto placed = place({item(2, {100, 100}), item(1, {103, 100})}, wide, {}, 6);
    ASSERT_EQ(placed.size(), 1u);  // equal priority: the lower id heads the stack
    const Placed& p = placed.at(1);
    EXPECT_EQ(p.joined, (std::vector<std::int64_t>{2}));
    ASSERT_TRUE(p.badge);
    EXPECT_EQ(p.badge->width, defaultBadgeSize(1).width);
    EXPECT_DOUBLE_EQ(p.badge->minX(), p.rect.maxX() + 4);
    // Exactly the stack distance apart: two labels.
    EXPECT_EQ(place({item(1, {100, 100}), item(2, {106, 100})}, wide, {}, 6).size(), 2u);
}

TEST(LabelLayout, NoRoomPlacesNothing) {
    EXPECT_TRUE(place({item(1, {10, 10}), item(2, {30, 30})}, MapRect{0, 0, 40, 40}, {}, 6).empty());
}

TEST(LabelLayout, CrowdedLabelsGetLeadersThatKeepOffBoxes) {
    std::vector<MapRect> reserved{{300, 40, 80, 18}};
    std::vector<Item> items;
    for (int i = 0; i < 12; ++i)
        items.push_back(item(i, {double(330 + (i % 4) * 24), double(90 + (i / 4) * 24)}));
    auto placed = place(items, wide, reserved, 6);
    int leaders = 0;
    for (const auto& [id, p] : placed) {
        EXPECT_FALSE(p.rect.intersects(reserved[0]));
        if (!p.leader) continue;
        ++leaders;
        ASSERT_EQ(p.leader->size(), 2u);
        EXPECT_FALSE(segmentHits(p.leader->at(0), p.leader->at(1), reserved[0]));
        for (const auto& [other, q] : placed)
            if (other != id) {
                EXPECT_FALSE(segmentHits(p.leader->at(0), p.leader->at(1), q.rect)) << id << " " << other;
            }
    }
    EXPECT_GT(leaders, 0);
}

TEST(LabelLayout, ManyNodesNeverOverlap) {
    std::vector<Item> items;
    for (int i = 0; i < 60; ++i)
        items.push_back(item(i, {double(60 + (i * 97) % 680), double(40 + (i * 53) % 400)}, i % 7));
    auto placed = place(items, wide, {}, 6);
    std::vector<MapRect> boxes;
    for (const auto& [id, p] : placed) {
        EXPECT_TRUE(wide.contains(p.rect));
        boxes.push_back(p.rect);
        if (p.badge) boxes.push_back(*p.badge);
    }
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(boxes[i].intersects(boxes[j]));
    // Every node is labelled or joined into a label.
    std::size_t named = 0;
    for (const auto& [id, p] : placed) named += 1 + p.joined.size();
    EXPECT_EQ(named, items.size());
}

TEST(LabelLayout, Neighbour) {
    std::vector<std::pair<std::int64_t, MapPoint>> among{
        {1, {0, 0}}, {2, {2, 0}}, {3, {50, 40}}, {4, {30, 0}}, {5, {-40, 0}}};
    EXPECT_EQ(neighbour({0, 0}, 1, 0, among, 1), 4);  // 2 points ahead is not ahead
    EXPECT_EQ(neighbour({0, 0}, -1, 0, among, 1), 5);
    EXPECT_EQ(neighbour({0, 0}, 0, -1, among, 1), std::nullopt);
    // Outside the cone only when nothing lies inside it.
    EXPECT_EQ(neighbour({0, 0}, 0, 1, among, 1), 3);
    EXPECT_EQ(neighbour({0, 0}, 1, 0, {{4, {30, 0}}}, 4), std::nullopt);
}

}  // namespace
