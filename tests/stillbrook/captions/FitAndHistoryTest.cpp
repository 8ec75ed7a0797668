/*
 * Covers how a caption is judged to fit its page and how captions marked live are recorded. A
 * table first feeds measures and issues straight into the verdict; the Fitter tests then reach it
 * through a callback that stands in for the renderer. The History tests run on a database in a
 * temporary directory, where each new mark becomes a changelog row that later lookups read back.
 * The set from threeShots() serves both the Fitter and the History tests.
 */
#include <gtest/gtest.h>

#include <memory>

#include "FacadeStorage.h"
#include "TempDir.h"
#include "stillbrook/captions/CaptionFit.h"
#include "stillbrook/composer/ComposerError.h"
#include "stillbrook/model/Records.h"

using namespace stillbrook;

namespace {

// Builds a measure with a single slot. Passing another slot name gives a page that was measured
// but holds no caption.
PageMeasure measured(std::int64_t lines, double fit, const std::string& slot = "caption") {
    PageMeasure m;
    PageMeasure::Slot s;
    s.slot = slot;
    s.lineCount = lines;
    s.fit = fit;
    m.slots.push_back(s);
    return m;
}

struct FromCase {
    std::optional<PageMeasure> measure;
    std::vector<ComposerIssue> issues;
    CaptionFit expected;
};

class FitFrom : public ::testing::TestWithParam<FromCase> {};
// Names the case in the test list by its measure and issues, not by its bytes.
void PrintTo(const FromCase& c, std::ostream* os) {
    if (!c.measure) *os << "unmeasured";
    // The loop must not reach through an absent measure, so it runs over an empty vector then. The
    // conditional yields a vector of its own, which the range-for keeps alive until the loop ends.
    for (const auto& s : c.measure ? c.measure->slots : std::vector<PageMeasure::Slot>{})
        *os << s.slot << " " << s.lineCount << " lines at " << s.fit;
    for (const auto& issue : c.issues)
        *os << " " << issue.code << "@" << issue.slot.value_or("")
            << (issue.level == ComposerIssue::Level::fail ? " fail" : " warn");
}

TEST_P(FitFrom, JudgesTheCaptionSlot) {
    // The 2 is the highest line count allowed: two lines fit, three are too long. The verdict also
    // carries the count, so a wrong number fails the case even when the judgement is right.
    EXPECT_EQ(CaptionFit::from(GetParam().measure, GetParam().issues, 2), GetParam().expected);
}

const auto fail = ComposerIssue::Level::fail;
const auto warn = ComposerIssue::Level::warn;

// Scale matters as well as lines: one line at 0.72 is too long, at 0.73 it fits. A count of 0 is
// reported as 1. An issue overrides the measure only when code, level and slot all match, that is
// a failing "clip" on the caption; changing one of the three leaves the caption fitting. A page
// without a caption slot is judged like no measure at all.
INSTANTIATE_TEST_SUITE_P(
    Captions, FitFrom,
    ::testing::Values(
        FromCase{measured(2, 0.80), {}, CaptionFit::fits(2)},
        FromCase{measured(3, 1), {}, CaptionFit::tooLong(3)},
        FromCase{measured(1, 0.72), {}, CaptionFit::tooLong(1)},
        FromCase{measured(1, 0.73), {}, CaptionFit::fits(1)},
        FromCase{measured(0, 1), {}, CaptionFit::fits(1)},
        FromCase{
            measured(1, 1), {ComposerIssue(fail, "clip", "Clipped.", "caption")}, CaptionFit::tooLong(1)},
        FromCase{measured(1, 1), {ComposerIssue(warn, "clip", "Clipped.", "caption")}, CaptionFit::fits(1)},
        FromCase{
            measured(1, 1), {ComposerIssue(fail, "clip", "Clipped.", "subcaption")}, CaptionFit::fits(1)},
        FromCase{measured(1, 1),
                 {ComposerIssue(fail, "contrast", "Hard to read.", "caption")},
                 CaptionFit::fits(1)},
        FromCase{measured(2, 1, "subcaption"), {}, CaptionFit::unknown("not measured")},
        FromCase{std::nullopt, {}, CaptionFit::unknown("not measured")}));

// Each shot carries a different trait for the summary: markers in the first, only blanks in the
// second, leading spaces and a subcaption in the third. German has text on the first shot alone.
ShotSet threeShots() {
    ShotSet set;
    set.id = 1;
    set.locales = {"en-US", "de-DE"};
    for (int i = 0; i < 3; ++i) {
        Shot shot;
        shot.id = 10 + i;
        shot.position = i;
        set.shots.push_back(shot);
    }
    set.shots[0].texts["en-US"].caption = "**Plan** your week";
    set.shots[1].texts["en-US"].caption = " \t ";
    set.shots[2].texts["en-US"].caption = "  Stay on **track**";
    set.shots[2].texts["en-US"].subcaption = "not in the summary";
    set.shots[0].texts["de-DE"].caption = "Woche planen";
    return set;
}

TEST(Fitter, RendersTheCandidateAtTheRequiredSizeAndWidth) {
    ShotSet set = threeShots();
    ComposerContext ctx{"Streaks", std::nullopt, ScreenFiles(std::filesystem::temp_directory_path())};
    std::optional<ComposerRenderer::Job> seen;
    // The shot's stored caption is blank, so the texts found in the job below can only be the
    // candidate passed in here.
    auto fit = CaptionFitter::measure(set, set.shots[1], "en-US", "A **new** caption", "Its subline", ctx,
                                      [&](const ComposerRenderer::Job& job) {
                                          seen = job;
                                          ComposerRenderer::Output out;
                                          // Two lines at 0.9 lie within both limits, which is why
                                          // the call answers fits(2).
                                          out.measure = measured(2, 0.9);
                                          return out;
                                      });
    EXPECT_EQ(fit, CaptionFit::fits(2));
    ASSERT_TRUE(seen);
    // Line breaks depend on size and width, so a change to either could alter verdicts without a
    // failure elsewhere in these tests.
    EXPECT_EQ(seen->size.id, "iphone-63");
    EXPECT_EQ(seen->pixelWidth, 402);
    EXPECT_TRUE(seen->runChecks);
    EXPECT_EQ(seen->fill.caption, "A **new** caption");
    EXPECT_EQ(seen->fill.subcaption, "Its subline");
}

TEST(Fitter, ARenderFailureIsUnknownWithItsSentence) {
    ShotSet set = threeShots();
    ComposerContext ctx{"Streaks", std::nullopt, ScreenFiles(std::filesystem::temp_directory_path())};
    auto fit = CaptionFitter::measure(set, set.shots[0], "en-US", "Caption", "", ctx,
                                      [](const ComposerRenderer::Job&) -> ComposerRenderer::Output {
                                          // The exception must not leave measure(): its message
                                          // becomes the reason of an unknown verdict, so a failed
                                          // drawing is never taken for a caption that is too long.
                                          throw ComposerRenderer::RenderError("The page could not be drawn.");
                                      });
    EXPECT_EQ(fit, CaptionFit::unknown("The page could not be drawn."));
}

// SetUp gives every test its own database with one app. Members are destroyed in reverse order, so
// core_ goes before dir_, the directory its file lies in. db_ and rows_ point into core_ and are
// valid only while it lives.
class History : public ::testing::Test {
protected:
    void SetUp() override {
        core_ = std::make_unique<Wrenlow>((dir_.path() / "wrenlow.sqlite").string(), nullptr, nullptr,
                                          nullptr, nullptr);
        db_ = &dbOf(*core_);
        rows_ = &rowsOf(*core_);
        app_ = rows_->apps.insertApp("Streaks", std::nullopt, AppKind::mine, {"us"}, "");
    }
    testsupport::TempHome dir_;
    std::unique_ptr<Wrenlow> core_;
    Database* db_ = nullptr;
    RowStores* rows_ = nullptr;
    std::int64_t app_ = 0;
};

TEST_F(History, TrackingIsOnUntilSwitchedOff) {
    EXPECT_TRUE(CaptionHistory::isTracking(*core_, app_));
    CaptionHistory::setTracking(*core_, app_, false);
    EXPECT_FALSE(CaptionHistory::isTracking(*core_, app_));
    // Only "off" is stored, under a key ending in the app's id. Switching on again leaves no
    // value, the same state as an app that was never switched.
    EXPECT_EQ(rows_->settings.kv("captions.track." + std::to_string(app_)), "off");
    CaptionHistory::setTracking(*core_, app_, true);
    EXPECT_EQ(rows_->settings.kv("captions.track." + std::to_string(app_)), std::nullopt);
    EXPECT_TRUE(CaptionHistory::isTracking(*core_, app_));
}

TEST_F(History, SummaryNumbersShotsByPlaceAndDropsMarkers) {
    // The blank second shot is left out but the third keeps its number, so a number names the
    // shot's place and not its rank among the filled captions. A locale without captions gives an
    // empty text.
    EXPECT_EQ(CaptionHistory::summary(threeShots(), "en-US"), "1. Plan your week | 3. Stay on track");
    EXPECT_EQ(CaptionHistory::summary(threeShots(), "fr-FR"), "");
}

TEST_F(History, MarkLiveWritesOneRowAndSkipsAnUnchangedSecondMarkThatDay) {
    ShotSet set = threeShots();
    EXPECT_EQ(CaptionHistory::lastMarked(*core_, app_, "en-US"), std::nullopt);
    // The fifth argument is the summary marked before, which the row keeps as its old value.
    // Nothing has been marked yet, so old stays empty.
    std::int64_t first = CaptionHistory::markLive(*core_, app_, set, "en-US", std::nullopt, "2026-12-01");
    auto row = db_->one(
        "SELECT store, locale, field, old, new, tactic, source, experiment_id, held_out, cells, "
        "verdict FROM changelog WHERE id = ?",
        {first});
    ASSERT_TRUE(row);
    auto mark = CaptionHistory::lastMarked(*core_, app_, "en-US");
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->id, first);
    EXPECT_EQ(mark->new_, "1. Plan your week | 3. Stay on track");
    EXPECT_EQ(mark->old, std::nullopt);
    EXPECT_EQ(mark->field, "screenshot captions");
    EXPECT_EQ(mark->store, "ios");
    EXPECT_EQ(mark->source, "app");
    EXPECT_EQ(mark->date, "2026-12-01");
    EXPECT_FALSE(mark->heldOut);
    EXPECT_EQ(mark->verdict, std::nullopt);

    // Twice on one day with the same captions: still one row.
    EXPECT_EQ(CaptionHistory::markLive(*core_, app_, set, "en-US", mark->new_, "2026-12-01"), first);
    EXPECT_EQ(rows_->audits.changes(app_).size(), 1u);

    // Changed captions the same day, and the same captions on a later day, are new marks.
    set.shots[1].texts["en-US"].caption = "Share with **friends**";
    // Filling the second shot closes the gap in the numbering. The date is unchanged, so the new
    // row is owed to the text alone.
    std::int64_t second = CaptionHistory::markLive(*core_, app_, set, "en-US", mark->new_, "2026-12-01");
    EXPECT_NE(second, first);
    auto changed = CaptionHistory::lastMarked(*core_, app_, "en-US");
    EXPECT_EQ(changed->old, "1. Plan your week | 3. Stay on track");
    EXPECT_EQ(changed->new_, "1. Plan your week | 2. Share with friends | 3. Stay on track");
    // Here the text is the same and only the day differs, and a row is still written. Skipping
    // therefore needs both to match; with the two earlier marks this makes three rows.
    EXPECT_NE(CaptionHistory::markLive(*core_, app_, set, "en-US", changed->new_, "2026-12-02"), second);
    EXPECT_EQ(rows_->audits.changes(app_).size(), 3u);
}

TEST_F(History, LastMarkedIgnoresOtherLocalesAndFields) {
    ShotSet set = threeShots();
    std::int64_t en = CaptionHistory::markLive(*core_, app_, set, "en-US", std::nullopt, "2026-12-01");
    CaptionHistory::markLive(*core_, app_, set, "de-DE", std::nullopt, "2026-12-02");
    // The German mark and this subtitle row are both dated after the English mark, so taking
    // simply the app's newest row would return the wrong one. The row is written by SQL because
    // markLive records only its own field.
    db_->run(
        "INSERT INTO changelog(app_id, date, locale, field, new) VALUES(?, '2026-12-03', 'en-US', "
        "'subtitle', 'x')",
        {app_});
    auto mark = CaptionHistory::lastMarked(*core_, app_, "en-US");
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->id, en);
    EXPECT_EQ(CaptionHistory::lastMarked(*core_, app_, "de-DE")->new_, "1. Woche planen");
    // An app id without changelog rows gives no mark, not an error.
    EXPECT_EQ(CaptionHistory::lastMarked(*core_, app_ + 99, "en-US"), std::nullopt);
}

}  // namespace
