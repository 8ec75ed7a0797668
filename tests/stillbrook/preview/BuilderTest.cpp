// Building one preview from a source that answers, fails or is cancelled.
#include <gtest/gtest.h>

#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/preview/SearchPreview.h"
#include "stillbrook/store/StoreError.h"

using namespace stillbrook;

namespace {

StoreApp storeApp(const std::string& id) {
    StoreApp a;
    a.id = id;
    a.name = "App " + id;
    return a;
}

// Makes n apps with the ids "1" to "n" in rank order. skipAt counts from 1 and puts the user's id
// "me" in that place, so order(6, 5) gives 1, 2, 3, 4, me, 6; the default 0 matches no place.
std::vector<StoreApp> order(int n, int skipAt = 0) {
    std::vector<StoreApp> out;
    for (int i = 1; i <= n; ++i) out.push_back(storeApp(i == skipAt ? "me" : std::to_string(i)));
    return out;
}

// A source with canned answers; the store fake is unreachable here.
class FakeSource : public SearchPreviewSource {
public:
    // While this is empty, order() fails as if the network were down.
    std::optional<std::vector<StoreApp>> live;
    bool lookupFails = false;
    bool cancelled = false;
    // The ids of every lookup, one entry per call, noted before a failure is thrown so that failed
    // calls count too.
    std::vector<std::vector<std::string>> asked;

    std::vector<StoreApp> order(const std::string&, const std::string&, std::stop_token) override {
        // Cancellation is tested first, so it wins even when there is no live order to give.
        if (cancelled) throw CancellationError();
        if (!live) throw StoreError::offline();
        return *live;
    }
    PreviewLookup::Result lookup(const std::vector<std::string>& ids, const std::string&,
                                 std::stop_token) override {
        asked.push_back(ids);
        if (lookupFails) throw StoreError::offline();
        PreviewLookup::Result out;
        // Each address is made from the id, so a test can tell that an app got its own
        // screenshots.
        for (const auto& id : ids)
            out[id] = {id, "App " + id, std::nullopt, 0, std::nullopt, std::nullopt, {"https://s/" + id}};
        return out;
    }
    std::string image(const std::string&, std::stop_token) override { return {}; }
};

const PreviewApp me{"me", "Mine",       std::nullopt, std::nullopt,
                    0,    std::nullopt, std::nullopt, {"https://mine/1"}};

// Built by the same calls that word the error, so the expected notes stay right if the sentence
// changes.
std::string offlineSentence() {
    return PlainError::describe(StoreError::offline());
}

}  // namespace

TEST(SearchPreviewBuilder, LiveOrderDrawsTheUserAtTheCheckRank) {
    FakeSource source;
    // The live order has the user fifth while the check passed below says 9. The slot must follow
    // the check, at index 8, and the list ends two ranks after it, at 11.
    source.live = order(30, 5);
    const auto r = SearchPreviewBuilder::build(source, "habit tracker", "us", me, 9, {}, std::nullopt);
    EXPECT_TRUE(r.liveOrder);
    EXPECT_EQ(r.myRank, 9);
    EXPECT_TRUE(r.notes.empty());
    ASSERT_EQ(r.slots.size(), 11u);
    EXPECT_EQ(r.slots[8], PreviewSlot::me("me", 9));
    EXPECT_EQ(r.slots[10].rank, 11);
    // All apps are asked for in one lookup, not one call each.
    ASSERT_EQ(source.asked.size(), 1u);
    EXPECT_EQ(source.asked[0].size(), 11u);
    EXPECT_EQ(r.apps.at("1").screenshots, std::vector<std::string>{"https://s/1"});
}

TEST(SearchPreviewBuilder, FailuresBecomeNotes) {
    FakeSource source;
    const auto top = order(6);
    // With no live order the apps of the last check are used, and the user is set in at rank 3.
    // The lookup still works, so there is one note only.
    auto r = SearchPreviewBuilder::build(source, "p", "us", me, 3, top, std::string("2024-03-01"));
    EXPECT_FALSE(r.liveOrder);
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0], "Today's results could not be read (" + offlineSentence() +
                              "). The order is from your check on 2024-03-01.");
    EXPECT_EQ(r.slots[2], PreviewSlot::me("me", 3));
    EXPECT_EQ(r.slots[0].appId, "1");

    source.lookupFails = true;
    // Now nothing is left to draw from: no live order, no earlier apps, no rank and no date. The
    // user's slot remains, without a rank, the note drops its date, and the screenshots passed in
    // with the user's app survive the failed lookup.
    r = SearchPreviewBuilder::build(source, "p", "us", me, std::nullopt, {}, std::nullopt);
    ASSERT_EQ(r.notes.size(), 2u);
    EXPECT_TRUE(r.notes[0].ends_with("). The order is from your check."));
    EXPECT_EQ(r.notes[1], "Screenshots could not be read from Apple (" + offlineSentence() + ").");
    EXPECT_EQ(r.slots, (std::vector<PreviewSlot>{PreviewSlot::me("me", std::nullopt)}));
    EXPECT_EQ(r.apps.at("me").screenshots, me.screenshots);

    // Cancelling is not a failure to report: although lookupFails is still set, the result has no
    // notes, slots or apps, only the phrase, the storefront and the rank it was given.
    source.cancelled = true;
    r = SearchPreviewBuilder::build(source, "p", "us", me, 4, top, std::nullopt);
    EXPECT_EQ(r, (SearchPreviewResult{"p", "us", {}, {}, 4, {}, false}));
}

TEST(SearchPreviewResult, Neighbours) {
    FakeSource source;
    source.live = order(10);
    auto ids = [](const std::vector<PreviewApp>& apps) {
        std::vector<std::string> out;
        for (const auto& a : apps) out.push_back(a.id);
        return out;
    };
    // Unranked: apps 1-5, a gap, the user: only rank 5 is near.
    EXPECT_EQ(
        ids(SearchPreviewBuilder::build(source, "p", "us", me, std::nullopt, {}, std::nullopt).neighbours()),
        std::vector<std::string>{"5"});
    // Neighbours are the apps within two places of the user. At rank 1 there is nobody above, and
    // the live apps move down one place to make room.
    EXPECT_EQ(ids(SearchPreviewBuilder::build(source, "p", "us", me, 1, {}, std::nullopt).neighbours()),
              (std::vector<std::string>{"1", "2"}));  // the apps at ranks 2 and 3
    // Two on each side: apps 4 and 5 keep their ranks, while apps 6 and 7 are drawn at 7 and 8,
    // below the user.
    EXPECT_EQ(ids(SearchPreviewBuilder::build(source, "p", "us", me, 6, {}, std::nullopt).neighbours()),
              (std::vector<std::string>{"4", "5", "6", "7"}));
}
