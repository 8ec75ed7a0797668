/*
 * Drives the captions model without any widgets, through ideas, fits, AI requests and marks in the
 * history. Each test builds a host, hands the model a set and reads the outcome from the model or
 * from what the fixture collected. Work started by a call shows its busy state at once and its
 * result only after settle(), so the checks before and after that call test different things.
 */
#include "CaptionsFixture.h"

#include "stillbrook/captions/CaptionFit.h"

namespace captionstest {
namespace {

std::vector<std::string> captions(const std::vector<CaptionIdea>& ideas) {
    std::vector<std::string> out;
    for (const auto& idea : ideas) out.push_back(idea.caption);
    return out;
}

TEST_F(CaptionsTest, BuiltInIdeasFollowTheSlotsAndTurns) {
    CaptionsModel model(host());
    // The test keeps its own copy of the set. The model works on the one it was given, so an edit
    // here counts only after another setSet.
    ShotSet set = habitSet();
    model.setSet(set);
    EXPECT_EQ(model.storefront("en-US"), "us");
    // Close first: mood journal, habit tracker, daily planner, streak app.
    auto first = model.ideas(0, set.shots[0]);
    ASSERT_EQ(first.size(), 3u);
    // The label of shot 1, "Today", is built into the caption, and the first slot's phrase goes
    // into the line below it.
    EXPECT_EQ(first[0].caption, "Today **at a glance**");
    EXPECT_EQ(first[0].subline, "The mood journal that keeps it simple");
    EXPECT_EQ(first[2].phrase, "habit tracker");  // the next slot with another phrase

    // More ideas for the shot at index 2: the main phrase moves one slot on,
    // and the patterns start two further on.
    auto before = model.ideas(2, set.shots[2]);
    model.moreIdeas(set.shots[2], 2);
    auto after = model.ideas(2, set.shots[2]);
    EXPECT_NE(captions(before), captions(after));
    // The expected ideas are worked out from the rules themselves: with 11 slots, index 2 moves on
    // to slot 3, slot 4 gives the second phrase, and the patterns start at 2 + 2 = 4. The empty
    // texts match a shot that has no label.
    EXPECT_EQ(after,
              CaptionRules::ideas(
                  CaptionPhrases::assign(model.tiers("en-US").winning, model.tiers("en-US").close, 11)[3],
                  CaptionPhrases::assign(model.tiers("en-US").winning, model.tiers("en-US").close, 11)[4], "",
                  "", "", 4, "en-US"));
}

TEST_F(CaptionsTest, OneShotSetsUseSevenSlotsAndNoBoardGivesNoPhrase) {
    auto h = host();
    h.board.reset();
    CaptionsModel model(h);
    ShotSet set = habitSet(1);
    // A set of one shot comes without texts, so the label is added here. It shows that a label
    // alone is not enough for an idea.
    set.shots[0].texts["en-US"].label = "Today";
    model.setSet(set);
    auto ideas = model.ideas(0, set.shots[0]);
    EXPECT_TRUE(ideas.empty());  // no main phrase, no ideas
    EXPECT_EQ(model.carried(set.shots[0]), std::nullopt);
}

TEST_F(CaptionsTest, OneMeasurementPerKeyAndNewOnesForANewTemplate) {
    CaptionsModel model(host());
    ShotSet set = habitSet();
    model.setSet(set);
    auto idea = model.ideas(0, set.shots[0])[0];
    // The first question starts the measurement and the second finds it under way. Both answer
    // "checking", yet only one measurement is counted below.
    EXPECT_EQ(model.fit(set.shots[0], idea), CaptionFit::checking());
    EXPECT_EQ(model.fit(set.shots[0], idea), CaptionFit::checking());
    ASSERT_TRUE(settle());
    EXPECT_EQ(*measured_, 1);
    // "Today **at a glance**" is 21 characters long with its asterisks, just over 20, so the
    // verdict is fits(2).
    EXPECT_EQ(model.fit(set.shots[0], idea), verdict_(idea.caption));

    // A colour changes nothing; another template measures again.
    set.shots[0].options.colors["--bg"] = "#000000";
    model.setSet(set);
    EXPECT_EQ(model.fit(set.shots[0], idea), verdict_(idea.caption));
    // The template is part of what a measurement is kept under, so the old verdict no longer
    // applies and the count rises to 2.
    set.shots[0].template_ = "panorama";
    model.setSet(set);
    EXPECT_EQ(model.fit(set.shots[0], idea), CaptionFit::checking());
    ASSERT_TRUE(settle());
    EXPECT_EQ(*measured_, 2);
}

TEST_F(CaptionsTest, ApplyingAnIdeaWritesCaptionAndSublineOfTheLanguageOnly) {
    CaptionsModel model(host());
    ShotSet set = habitSet();
    model.setSet(set);
    auto ideas = model.ideas(1, set.shots[1]);
    ASSERT_FALSE(ideas.empty());
    // The model publishes a changed copy through the host. The test's own set stays as it was,
    // which the two isCurrent checks below use as the after and the before.
    model.apply(ideas[0], set.shots[1]);
    ASSERT_EQ(published_.size(), 1u);
    const Shot& written = published_[0].shots[1];
    EXPECT_EQ(written.texts.at("en-US").caption, ideas[0].caption);
    EXPECT_EQ(written.texts.at("en-US").subcaption, ideas[0].subline);
    EXPECT_EQ(written.texts.at("de-DE").caption, "Dein Habit Tracker");
    EXPECT_TRUE(model.isCurrent(ideas[0], written));
    EXPECT_FALSE(model.isCurrent(ideas[0], set.shots[1]));

    // Id 101 is the shot at index 1.
    model.setLabel(101, "Streak");
    EXPECT_EQ(model.set()->shots[1].texts.at("en-US").label, "Streak");
    // An empty label is stored as no label, not as an empty text.
    model.setLabel(101, "");
    EXPECT_EQ(model.set()->shots[1].texts.at("en-US").label, std::nullopt);
}

TEST_F(CaptionsTest, AIIdeasReplaceTheBuiltInOnesForTheirLanguage) {
    // Shots are numbered from 1 in the answer, so this one is for index 0.
    aiAnswer_ = {{"shots",
                  {{{"shot", 1},
                    {"ideas", {{{"caption", "Habits that **stick**"}, {"subline", "The habit tracker"}}}}}}}};
    CaptionsModel model(host());
    ShotSet set = habitSet();
    model.setSet(set);
    model.askAI();
    EXPECT_TRUE(model.aiBusy());
    // The single prompt counted after settle() shows that this call was dropped and not queued.
    model.askAI();  // a second request while one runs does nothing
    // Switching language meanwhile: the answer still belongs to English.
    model.setLocale("de-DE");
    ASSERT_TRUE(settle());
    EXPECT_EQ(prompts_.size(), 1u);
    // The prompt names the phrase planned for the shot, "mood journal", not the one its text
    // carries now, and gives the caption without its asterisks.
    EXPECT_NE(prompts_[0].find(
                  "- shot 1: screen \"Today\"; carry \"mood journal\"; caption now \"Plan your week\""),
              std::string::npos);
    EXPECT_FALSE(model.usingAI());
    model.setLocale("en-US");
    EXPECT_TRUE(model.usingAI());
    EXPECT_EQ(model.ideas(0, set.shots[0]).at(0).caption, "Habits that **stick**");
    // The phrase is found in the idea's own words, here the line "The habit tracker", although the
    // prompt asked for "mood journal".
    EXPECT_EQ(model.ideas(0, set.shots[0]).at(0).phrase, "habit tracker");
    EXPECT_EQ(model.aiNote(), std::nullopt);

    // More ideas drops only that shot's AI ideas.
    model.moreIdeas(set.shots[0], 0);
    EXPECT_EQ(model.ideas(0, set.shots[0]).at(0).source, CaptionIdea::Source::rules);

    // The host throws this on the worker. The model turns it into a note that begins with the
    // tool's name, and is free for another request afterwards.
    aiError_ = "Claude Code is not signed in.";
    model.askAI();
    ASSERT_TRUE(settle());
    EXPECT_EQ(model.aiNote(), "Claude Code could not write ideas: Claude Code is not signed in.");
    EXPECT_FALSE(model.aiBusy());
}

TEST_F(CaptionsTest, EachRequestGoesThroughTheAIChosenWhenItIsMade) {
    // An answer with no shots is well formed, so it ends in a note and not in an error.
    aiAnswer_ = {{"shots", nlohmann::json::array()}};
    CaptionsModel model(host());
    model.setSet(habitSet());
    model.askAI();
    ASSERT_TRUE(settle());
    // Settings changed while the page stays: provider, model and name follow.
    ai_ = {"codex", std::string("gpt-5-mini"), true};
    model.askAI();
    ASSERT_TRUE(settle());
    ASSERT_EQ(routes_.size(), 2u);
    EXPECT_EQ(routes_[0].provider, "claude");
    EXPECT_EQ(routes_[0].model, std::nullopt);
    EXPECT_EQ(routes_[1].provider, "codex");
    EXPECT_EQ(routes_[1].model, std::optional<std::string>("gpt-5-mini"));
    EXPECT_EQ(model.aiNote(), "Codex gave no usable ideas. The built-in ideas stay.");
    // A provider that is no longer ready reads as not ready at once.
    ai_.ready = false;
    // No request and no settle() in between: readiness is read from the host at the moment of the
    // question.
    EXPECT_FALSE(model.aiReady());
}

TEST_F(CaptionsTest, AnAnswerWithoutUsableIdeasSaysSo) {
    aiAnswer_ = {{"shots", nlohmann::json::array()}};
    CaptionsModel model(host());
    model.setSet(habitSet());
    model.askAI();
    ASSERT_TRUE(settle());
    EXPECT_EQ(model.aiNote(), "Claude Code gave no usable ideas. The built-in ideas stay.");
    EXPECT_FALSE(model.usingAI());
}

TEST_F(CaptionsTest, MarkingLiveWritesOneRowPerDayOfUnchangedCaptions) {
    CaptionsModel model(host());
    // The switch and the last mark are read on a worker when the model is made. A mark pressed
    // before they are back is ignored, so the test waits first.
    ASSERT_TRUE(settle());
    EXPECT_TRUE(model.tracking());
    ShotSet set = habitSet();
    // Shot 2 now has no English caption. The mark leaves it out but keeps the numbers of the
    // others, hence "1." followed by "3." below.
    set.shots[1].texts.erase("en-US");
    model.setSet(set);
    model.markLive();
    // Written on a worker: a second press meanwhile is not a second mark.
    EXPECT_TRUE(model.storing());
    model.markLive();
    // Counted before settle(): the save is asked for at the press, and the ignored second press
    // adds none.
    EXPECT_EQ(saves_, 1);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(model.storing());
    ASSERT_TRUE(model.lastMarked());
    EXPECT_EQ(model.lastMarked()->new_, "1. Plan your week | 3. Stay on track");
    EXPECT_EQ(model.lastMarked()->date, "2026-12-18");
    ASSERT_EQ(toasts_.size(), 1u);
    EXPECT_EQ(toasts_[0], "Marked in History. Rank for the carried phrases will show before and after.");
    // Same day and same captions, so this complete third press adds no row.
    model.markLive();
    ASSERT_TRUE(settle());
    EXPECT_EQ(rows_->audits.changes(app_.id).size(), 1u);

    model.setTracking(false);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(model.tracking());
    // A new model on the same store shows that switch and mark were written down and not merely
    // held in memory.
    CaptionsModel again(host());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(again.tracking());
    ASSERT_TRUE(again.lastMarked());
    EXPECT_EQ(again.lastMarked()->new_, "1. Plan your week | 3. Stay on track");
}

// A refused write is said in a sentence; the switch and the last mark stay
// as they were stored.
TEST_F(CaptionsTest, ARefusedMarkOrSwitchIsSaidAndChangesNothing) {
    CaptionsModel model(host());
    model.setSet(habitSet());
    ASSERT_TRUE(settle());
    // Installed after the first read has settled. The settings table refuses inserts and updates
    // alike, so the switch fails whether or not its row exists yet. RAISE(ABORT) undoes the
    // statement and passes on its message, which the toasts must contain.
    db_->exec(
        "CREATE TRIGGER refuse_marks BEFORE INSERT ON changelog BEGIN SELECT RAISE(ABORT, 'disk is full'); "
        "END;"
        "CREATE TRIGGER refuse_switch BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'disk is full'); "
        "END;"
        "CREATE TRIGGER refuse_switch_update BEFORE UPDATE ON settings BEGIN SELECT RAISE(ABORT, 'disk is "
        "full'); END;");
    model.markLive();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(model.storing());
    // The mark is taken over only once it is stored, so after the refusal there is still none.
    EXPECT_FALSE(model.lastMarked());
    ASSERT_EQ(toasts_.size(), 1u);
    EXPECT_NE(toasts_.back().toStdString().find("disk is full"), std::string::npos)
        << toasts_.back().toStdString();
    model.setTracking(false);
    ASSERT_TRUE(settle());
    // The switch reads on again after the failed write, in line with what the store holds.
    EXPECT_TRUE(model.tracking());
    ASSERT_EQ(toasts_.size(), 2u);
    EXPECT_NE(toasts_.back().toStdString().find("disk is full"), std::string::npos)
        << toasts_.back().toStdString();
}

TEST_F(CaptionsTest, CarriedPhraseUsesTheCurrentLanguage) {
    CaptionsModel model(host());
    ShotSet set = habitSet();
    model.setSet(set);
    // The phrase comes from the line below the caption, as "Plan your week" itself contains none.
    EXPECT_EQ(model.carried(set.shots[0]), "habit tracker");
    // Shot 2 has "Habit Tracker" in its German caption, but the current language is English and
    // the shot has no text there.
    EXPECT_EQ(model.carried(set.shots[1]), std::nullopt);
}

}  // namespace
}  // namespace captionstest
