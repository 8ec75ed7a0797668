/*
 * Checks how rank readings around a listing change become a verdict, and how many verdicts become
 * a success rate per tactic. The small helpers build dates, readings and changes relative to one
 * fixed day, so the tests speak in day offsets instead of dates. Most tests go through judge,
 * which sets "today" by the days elapsed and passes in one series per cell. The later tests cover
 * which verdicts stay open, the comparison of treated and control cells, and the smoothed tactic
 * records built from judged changes.
 */
#include "stillbrook/scoring/Verdicts.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "stillbrook/model/ChangeEntry.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Clock.h"

using namespace stillbrook;
using Verdicts::Reading;
using Verdicts::SearchInstalls;
using Verdicts::Series;

namespace {

const std::string changeDay = "2026-03-01";

// Negative offsets lie before the change and 0 is the change day itself.
std::string day(std::int64_t offset) {
    return Clock::addDays(changeDay, offset);
}

// A rank of nullopt means the check ran but the app was not ranked, which is different from having
// no reading for that day.
CheckRecord reading(std::int64_t offset, std::optional<int> rank) {
    CheckRecord r;
    r.day = day(offset);
    r.rank = rank;
    return r;
}

ChangeEntry change(std::string date = changeDay) {
    ChangeEntry c;
    c.date = std::move(date);
    return c;
}

// Only "today" moves with elapsed; the change stays on changeDay. Readings are passed in whatever
// today is, so a test must keep its offsets within the elapsed days to be realistic.
Reading judge(std::int64_t elapsed, const std::vector<Series>& cells,
              std::optional<SearchInstalls> installs = std::nullopt) {
    return Verdicts::judge(change(), day(elapsed), cells, installs);
}

TEST(VerdictsJudge, WaitsTwentyOneDays) {
    EXPECT_EQ(judge(20, {}),
              (Reading{"measuring", "Judged 21 days after the change (1 to go).", {}, {}, {}}));
    EXPECT_EQ(judge(0, {}).reason, "Judged 21 days after the change (21 to go).");
    // Day 21 itself ends the wait, even with nothing to judge.
    EXPECT_EQ(judge(21, {}).verdict, "no cells");
    // An unreadable change date counts as 0 days.
    EXPECT_EQ(Verdicts::judge(change("soon"), "2026-12-01", {}, std::nullopt).reason,
              "Judged 21 days after the change (21 to go).");
}

TEST(VerdictsJudge, BaselineWindow) {
    // 15 days old: skipped, no baseline at all.
    EXPECT_EQ(judge(30, {{reading(-15, 20), reading(21, 10)}}).verdict, "no cells");
    // Day -14 is still inside the baseline window. Gain is old rank minus new rank, so climbing
    // from 20 to 10 is +10.
    const Reading r = judge(30, {{reading(-14, 20), reading(21, 10)}});
    EXPECT_EQ(r.verdict, "worked");
    EXPECT_EQ(r.reason, "Mean rank change +10.0 places over 1 cells.");
    EXPECT_EQ(r.rankGain, 10.0);
    // A reading on the change day itself is a baseline.
    EXPECT_EQ(judge(30, {{reading(-3, 50), reading(0, 20), reading(21, 19)}}).reason,
              "Mean rank change +1.0 places over 1 cells.");
}

TEST(VerdictsJudge, OutcomeWindowAndTarget) {
    // Days 13 and 46 lie just outside the outcome window. The next two cases show that 14 and 45
    // are inside it.
    EXPECT_EQ(judge(60, {{reading(-1, 20), reading(13, 1), reading(46, 1)}}).verdict, "no cells");
    EXPECT_EQ(judge(60, {{reading(-1, 20), reading(14, 15)}}).rankGain, 5.0);
    EXPECT_EQ(judge(60, {{reading(-1, 20), reading(45, 15)}}).rankGain, 5.0);
    EXPECT_EQ(judge(60, {{reading(-1, 20), reading(19, 10), reading(23, 1)}}).rankGain, 10.0);
    // The outcome is the reading nearest to day 21, not the first or the best one: day 24 is 3
    // days off and day 16 is 5, so the gain is 20 - 1 = 19.
    EXPECT_EQ(judge(60, {{reading(-1, 20), reading(16, 10), reading(24, 1)}}).rankGain, 19.0);
    // Equally near: the earlier reading.
    EXPECT_EQ(judge(60, {{reading(-1, 20), reading(19, 10), reading(23, 1)}}).rankGain, 10.0);
    EXPECT_EQ(judge(60, {{reading(-1, 20), reading(20, 10), reading(22, 1)}}).rankGain, 10.0);
}

TEST(VerdictsJudge, UnrankedCountsAs201) {
    // An unranked check stands in as place 201, so entering at 150 is a gain of 201 - 150 = 51 and
    // not a missing cell.
    EXPECT_EQ(judge(30, {{reading(-1, std::nullopt), reading(21, 150)}}).rankGain, 51.0);
    EXPECT_EQ(judge(30, {{reading(-1, 12), reading(21, 5)}}).rankGain, 7.0);
}

TEST(VerdictsJudge, Thresholds) {
    auto gainOf = [](int before, int after) { return Series{reading(-1, before), reading(21, after)}; };
    // Exactly 3 places is enough in either direction: 23 to 20 has worked, 20 to 23 is worse.
    EXPECT_EQ(judge(30, {gainOf(23, 20)}).verdict, "worked");
    EXPECT_EQ(judge(30, {gainOf(20, 23)}).verdict, "worse");
    EXPECT_EQ(judge(30, {gainOf(20, 23)}).reason, "Mean rank change -3.0 places over 1 cells.");
    // Mean 2.9 over ten cells.
    std::vector<Series> ten;
    // Nine gains of 3 and one of 2 sum to 29, a mean of 2.9. It must stay flat: the threshold is
    // applied to the unrounded mean over all cells.
    for (int k = 0; k < 9; ++k) ten.push_back(gainOf(23, 20));
    ten.push_back(gainOf(20, 18));
    const Reading flat = judge(30, ten);
    EXPECT_EQ(flat.verdict, "flat");
    EXPECT_EQ(flat.reason, "Mean rank change +2.9 places over 10 cells.");
}

TEST(VerdictsJudge, SearchInstalls) {
    struct Case {
        std::int64_t before;
        std::int64_t after;
        bool up;
    };
    // A rise has to be large enough both in count and in proportion. 20 to 22 is a tenth more but
    // only 2 installs, and 50 to 54 is 4 installs but only 8%. Starting from 0, 3 installs
    // suffice.
    const Case cases[] = {{30, 33, true},  {20, 22, false},   {0, 3, true},
                          {50, 54, false}, {100, 110, false}, {100, 111, true}};
    for (const auto& c : cases) {
        // The rank slips by one place, which is flat by itself, so the installs alone decide the
        // verdict.
        const Reading r = judge(30, {{reading(-1, 20), reading(21, 21)}}, SearchInstalls{c.before, c.after});
        EXPECT_EQ(r.verdict, c.up ? "worked" : "flat") << c.before << " " << c.after;
    }
    const Reading up = judge(30, {{reading(-1, 20), reading(21, 21)}}, SearchInstalls{30, 33});
    EXPECT_EQ(up.reason,
              "Mean rank change -1.0 places over 1 cells. Search installs 30 \u2192 33 (21 days each side).");
    EXPECT_EQ(up.searchInstallsBefore, 30);
    EXPECT_EQ(up.searchInstallsAfter, 33);

    // The ranks carry this verdict with +4, while installs that did not rise enough only add the
    // closing remark. Without install figures, as in the last check, that remark must not appear.
    const Reading moved = judge(30, {{reading(-1, 24), reading(21, 20)}}, SearchInstalls{50, 54});
    EXPECT_EQ(moved.verdict, "worked");
    EXPECT_EQ(moved.reason,
              "Mean rank change +4.0 places over 1 cells. Search installs 50 \u2192 54 (21 days each side). "
              "Moved, but no "
              "search demand reached.");
    EXPECT_EQ(judge(30, {{reading(-1, 24), reading(21, 20)}}).reason,
              "Mean rank change +4.0 places over 1 cells.");
}

TEST(VerdictsJudge, WaitingAndInstallsOnly) {
    const std::vector<Series> baselineOnly{{reading(-1, 20)}};
    // The outcome window closes on day 45, so on day 30 there are 45 - 30 = 15 days left. On day
    // 45 nothing remains to wait for and the same cells read "no cells".
    EXPECT_EQ(judge(30, baselineOnly),
              (Reading{"measuring",
                       "Waiting for a check 14 or more days after the change (15 days left to get one).",
                       {},
                       {},
                       {}}));
    EXPECT_EQ(judge(45, baselineOnly).verdict, "no cells");
    const Reading installs = judge(45, baselineOnly, SearchInstalls{10, 20});
    // rankGain stays empty because no cell has both a baseline and an outcome; zero would claim a
    // measured standstill.
    EXPECT_EQ(installs, (Reading{"installs up",
                                 "Installs only: no tracked phrase was checked before and after this change, "
                                 "so ranks say nothing. "
                                 "Search installs 10 \u2192 20 (21 days each side).",
                                 {},
                                 10,
                                 20}));
    EXPECT_EQ(judge(45, baselineOnly, SearchInstalls{10, 10}).verdict, "installs flat");
    // Zero installs on both sides count as no data: the verdict is not "installs flat", and the
    // install fields stay empty.
    EXPECT_EQ(
        judge(45, {}, SearchInstalls{0, 0}),
        (Reading{
            "no cells",
            "Not measured: no tracked phrase was checked in the 14 days before this change and again between "
            "day 14 and day 45 after it.",
            {},
            {},
            {}}));
}

TEST(VerdictsJudge, ReadingJson) {
    const Reading full{"worked", "x", 2.5, 3, 4};
    // The keys appear in alphabetical order because nlohmann::json sorts object keys by default,
    // which keeps the dumped text stable.
    EXPECT_EQ(
        full.toJson().dump(),
        R"({"rankGain":2.5,"reason":"x","searchInstallsAfter":4,"searchInstallsBefore":3,"verdict":"worked"})");
    EXPECT_EQ(Reading::fromJson(full.toJson()), full);
    const Reading bare{"no cells", "y", {}, {}, {}};
    // Empty optionals are left out and not written as null; reading the object back must restore
    // them as empty.
    EXPECT_EQ(bare.toJson().dump(), R"({"reason":"y","verdict":"no cells"})");
    EXPECT_EQ(Reading::fromJson(bare.toJson()), bare);
    // A reading without a reason is rejected as a whole, with nullopt and no exception.
    EXPECT_EQ(Reading::fromJson(nlohmann::json::parse(R"({"verdict":"x"})")), std::nullopt);
}

TEST(VerdictsOpen, OpenWords) {
    for (const char* open : {"measuring", "no cells", "installs up", "installs flat"}) {
        EXPECT_TRUE(Verdicts::isOpen(std::string(open))) << open;
    }
    // No verdict yet counts as open, but an empty string does not, nor does an unknown word.
    EXPECT_TRUE(Verdicts::isOpen(std::nullopt));
    for (const char* closed : {"worked", "flat", "worse", "other", ""}) {
        EXPECT_FALSE(Verdicts::isOpen(std::string(closed))) << closed;
    }
    EXPECT_EQ(Verdicts::installsOnly().size(), 2u);
}

TEST(VerdictsHoldout, TreatedAgainstControl) {
    const std::string from = day(0);
    const std::string to = day(30);
    // Treated gains 20 - 15 = 5 and control 20 - 18 = 2, so 3 places remain. Day 10 is accepted as
    // an outcome here, although judge would wait until day 14.
    EXPECT_EQ(Verdicts::holdoutReading({{reading(-2, 20), reading(10, 15)}},
                                       {{reading(-5, 20), reading(29, 18)}}, from, to),
              "Treated +5.0, control +2.0: the change is worth +3.0 places beyond the weather.");
    // The control's single reading falls on day 31, after the end date, and it has no baseline
    // either, so that side has no cell.
    EXPECT_EQ(Verdicts::holdoutReading({{reading(-2, 20), reading(10, 15)}}, {{reading(31, 18)}}, from, to),
              "Not enough cells on both sides yet.");
    EXPECT_EQ(Verdicts::holdoutReading({}, {}, from, to), "Not enough cells on both sides yet.");
    // The newest readings on each side count.
    EXPECT_EQ(Verdicts::holdoutReading({{reading(-9, 50), reading(-2, 20), reading(5, 1), reading(10, 25)}},
                                       {{reading(0, std::nullopt), reading(20, 190)}}, from, to),
              "Treated -5.0, control +11.0: the change is worth -16.0 places beyond the weather.");
}

// ---- Tactic records ----

ChangeEntry judged(std::string tactic, std::optional<std::string> verdict, bool heldOut = false) {
    ChangeEntry c = change();
    // An empty argument leaves the change without a tactic, which is not the same as storing an
    // empty word.
    if (!tactic.empty()) c.tactic = std::move(tactic);
    c.verdict = std::move(verdict);
    c.heldOut = heldOut;
    return c;
}

TEST(VerdictsTactics, EmptyList) {
    // The 4.0 is the weight of the overall rate in each tactic's smoothed rate, and 3 is the
    // number of judged changes below which a tactic is still marked explore.
    const auto records = Verdicts::tactics({}, 4.0, 3);
    ASSERT_EQ(records.size(), 8u);
    // With nothing judged at all, the overall rate falls back to 0.3, and each smoothed rate
    // starts there.
    EXPECT_EQ(records[0], (Verdicts::TacticRecord{"keywords", 0, 0, 0.3, 0.0, true}));
    EXPECT_EQ(records[7].tactic, "other");
}

TEST(VerdictsTactics, SmoothedRates) {
    // Overall 0.5: one of two judged changes worked.
    const auto a = Verdicts::tactics({judged("subtitle", "worked"), judged("title", "flat")}, 4.0, 3);
    // One success in one try is pulled towards the overall 0.5: (4 x 0.5 + 1) / (4 + 1) = 0.6.
    EXPECT_DOUBLE_EQ(a[1].rate, 0.6);
    EXPECT_DOUBLE_EQ(a[1].rawRate, 1.0);
    EXPECT_TRUE(a[1].explore);

    // Overall 0.25: 3 of 12 worked, all three in "keywords" (4 judged).
    std::vector<ChangeEntry> changes{judged("keywords", "worked"), judged("keywords", "worked"),
                                     judged("keywords", "worked"), judged("keywords", "worse")};
    // Adds four "promo" and four changes without a tactic, all flat, bringing the judged total to
    // 12.
    for (int k = 0; k < 8; ++k) changes.push_back(judged(k % 2 ? "promo" : "", "flat"));
    // This change and the next two must not count: one is held out, one is still measuring and one
    // has no verdict.
    changes.push_back(judged("keywords", "worked", true));
    changes.push_back(judged("keywords", "measuring"));
    changes.push_back(judged("keywords", std::nullopt));
    changes.push_back(judged("screenshots", "worked"));  // outside the list: counts only overall
    const auto b = Verdicts::tactics(changes, 4.0, 3);
    EXPECT_EQ(b[0].judged, 4);
    EXPECT_EQ(b[0].worked, 3);
    EXPECT_DOUBLE_EQ(b[0].rawRate, 0.75);
    EXPECT_FALSE(b[0].explore);
    // Overall is 4 of 13 with the outside word; without it the case reads 0.5.
    EXPECT_DOUBLE_EQ(b[0].rate, (4.0 * (4.0 / 13.0) + 3.0) / 8.0);
    EXPECT_EQ(b[5].judged, 4);  // promo
    EXPECT_EQ(b[7].judged, 4);  // no tactic counts as other
    // Leaving out the last change makes the overall rate 3 of 12, so the result is (4 x 0.25 + 3)
    // / 8 = 0.5.
    EXPECT_EQ(Verdicts::tactics(std::vector<ChangeEntry>(changes.begin(), changes.end() - 1), 4.0, 3)[0].rate,
              0.5);
}

TEST(VerdictsTactics, HeldOutChangesCountNowhere) {
    const auto records = Verdicts::tactics({judged("keywords", "worked", true)}, 4.0, 1);
    EXPECT_EQ(records[0].judged, 0);
    // Had the held-out success counted in the overall rate, this would not be the 0.3 fallback.
    EXPECT_DOUBLE_EQ(records[0].rate, 0.3);
    EXPECT_EQ(Verdicts::TacticRecord::fromJson(records[0].toJson()), records[0]);
    EXPECT_EQ(records[0].toJson().dump(),
              R"({"explore":true,"judged":0,"rate":0.3,"rawRate":0.0,"tactic":"keywords","worked":0})");
}

}  // namespace
