// The What-changed strip's counters and change icons, and its pictures.
#include <gtest/gtest.h>

#include "SettingsFixture.h"
#include "quillmere/model/BoardModel.h"
#include "quillmere/parts/WhatChangedStrip.h"

namespace {

using namespace settingstest;
using namespace quillmere;
using Kind = RankChange::Kind;

// The kind is stored as given and not worked out from the ranks, so a caller must pass ranks that
// fit it. A smaller number is a better rank: 30 to 12 is a move up.
RankChange change(Kind kind, std::int64_t keyword, const std::string& phrase, std::optional<int> before,
                  std::optional<int> after) {
    RankChange c;
    c.kind = kind;
    c.keywordId = keyword;
    c.keyword = phrase;
    c.phrase = phrase;
    c.storefront = "de";
    c.store = "ios";
    c.day = "2026-12-17";
    c.before = before;
    c.after = after;
    // The tags in the competitor's name make a difference visible between a label that shows plain
    // text and one that reads rich text.
    if (kind == Kind::overtaken) {
        c.competitorId = "555";
        c.competitor = "Rival <b>Sleep</b>";
    }
    return c;
}

class StripTest : public ModelTest {};

TEST_F(StripTest, CountersShowOnlyTheKindsPresent) {
    auto& m = model();
    struct Case {
        std::vector<RankChange> changes;
        int good, bad, counters;
    };
    // The counters go by side, not by change: two good changes and no bad one give good 2, bad 0
    // and one counter, while one of each gives two.
    const Case cases[] = {
        {{change(Kind::movedUp, 1, "sleep", 30, 12), change(Kind::enteredTop10, 2, "nap", 14, 8)}, 2, 0, 1},
        {{change(Kind::leftTop10, 1, "sleep", 8, 14)}, 0, 1, 1},
        {{change(Kind::movedUp, 1, "sleep", 30, 12), change(Kind::overtaken, 3, "rest", 3, 4)}, 1, 1, 2},
    };
    for (const auto& c : cases) {
        ChangeDigest digest{1, "Sleep Lab", "ios", "2026-12-17T09:00:00Z", 10, c.changes};
        WhatChangedStrip strip(m.shown(), m.boardModel(), digest);
        EXPECT_EQ(strip.good(), c.good);
        EXPECT_EQ(strip.bad(), c.bad);
        int counters = 0;
        // A counter is recognised by an accessible name that parses as a whole number together
        // with a height of 24. An empty name fails toInt, so unnamed children drop out. A new
        // counter height in the strip has to be matched here.
        for (auto* child : strip.findChildren<QWidget*>()) {
            bool number = false;
            child->accessibleName().toInt(&number);
            if (number && child->height() == 24) ++counters;
        }
        EXPECT_EQ(counters, c.counters);
    }
}

TEST_F(StripTest, StripAndGlyphsInBothLooks) {
    auto& m = model();
    ChangeDigest digest{
        1,
        "Sleep Lab",
        "ios",
        "2026-12-17T09:00:00Z",
        10,
        {change(Kind::enteredTop10, 1, "sleep sounds", 14, 8),
         change(Kind::movedUp, 2, "white noise", 40, 22), change(Kind::leftTop10, 3, "rain sounds", 7, 15),
         change(Kind::movedDown, 4, "nap timer", 20, 45), change(Kind::overtaken, 5, "sleep tracker", 3, 4)}};
    // The open state lives in the board model, not in the digest, so it is set before the factory
    // builds a strip from that model.
    m.boardModel().setChangesOpen(true);
    drawBothLooks([&] { return new WhatChangedStrip(m.shown(), m.boardModel(), digest); },
                  QStringLiteral("strip-open"), 900);
    m.boardModel().setChangesOpen(false);
    drawBothLooks([&] { return new WhatChangedStrip(m.shown(), m.boardModel(), digest); },
                  QStringLiteral("strip-closed"), 900);
}

}  // namespace
