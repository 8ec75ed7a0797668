// The app model's first-run actions over a real database: the problem
// sentence of the newest first run, "Keep all" moving exactly the suggested
// phrases (and saying so only when every one moved), and removing a
// suggestion with the selection on it.
#include <gtest/gtest.h>
#include <QTest>

#include "BrainstormRoad.h"
#include "FacadeStorage.h"
#include "quillmere/model/BoardModel.h"
#include "quillmere/model/ChecksModel.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/model/PlainError.h"

using namespace quillmere;
using brainstormroad::BrainstormRoad;
using stillbrook::AppKind;
using stillbrook::KeywordWork;
using stillbrook::Wrenlow;

namespace {

class FirstRunActions : public BrainstormRoad {
protected:
    // The model must go before the base tears down what it works on. Members outlive TearDown, so
    // without the reset model_ would still be alive at that point. Tests with a local model need
    // no such step, as it goes out of scope when the test body ends.
    void TearDown() override {
        model_.reset();
        BrainstormRoad::TearDown();
    }
    // Publishes the jobs as they stand now.
    void publish(AppModel& model) {
        // A poll only starts the reading, so the model must settle before the new jobs can be
        // seen. A failed ASSERT here leaves this helper only; the calling test goes on.
        model.checks().poll();
        ASSERT_TRUE(settle(model));
    }
    // Reads the stored section with SQL instead of asking the model, so it proves what was written
    // and not just what is shown. A value that is not text comes back as an empty string, which
    // matches no section.
    std::string sectionOf(std::int64_t keyword) {
        return fixture(
                   [&] { return dbOf(*core).scalar("SELECT section FROM keywords WHERE id=?", {keyword}); })
            .string()
            .value_or("");
    }

    std::unique_ptr<AppModel> model_;
};

// Each step adds a newer first run and checks that it alone decides: another app's failure is
// ignored, an own failure shows its message, and a later success clears it.
TEST_F(FirstRunActions, ProblemIsTheNewestFirstRunsFailure) {
    std::int64_t app = addApp({"us"});
    std::int64_t other = addApp({"us"}, AppKind::mine, "Other");
    auto model = this->model(app);
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(model->boardModel().firstRunProblem(), std::nullopt);

    // Creates a new job and then sets its end state directly, so the last call always leaves the
    // newest row of its app. The message may be null, which the case of a failure without words
    // needs.
    auto finish = [&](std::int64_t appId, const std::string& status, std::optional<std::string> message) {
        fixture([&] {
            std::int64_t id =
                rowsOf(*core).jobs.createJob(appId, "firstrun", 0, std::string("Reading your listing"));
            dbOf(*core).run("UPDATE jobs SET status=?, message=? WHERE id=?", {status, message, id});
        });
    };
    finish(other, "failed", std::string("Other failure"));
    publish(*model);
    EXPECT_EQ(model->boardModel().firstRunProblem(), std::nullopt);  // another app's

    finish(app, "failed", std::string("Apple's store did not answer."));
    publish(*model);
    EXPECT_EQ(model->boardModel().firstRunProblem(), "Apple's store did not answer.");

    // A failure without a message falls back to a standard sentence, so the user is never shown an
    // empty problem.
    finish(app, "failed", std::nullopt);
    publish(*model);
    EXPECT_EQ(model->boardModel().firstRunProblem(), std::string(stillbrook::firstRunNothingFound));

    finish(app, "done", std::string("Found 3 phrases"));  // newest wins over the failures
    publish(*model);
    EXPECT_EQ(model->boardModel().firstRunProblem(), std::nullopt);

    // With nothing selected there is no app whose first run could be looked up.
    model->select(Selection::none());
    EXPECT_EQ(model->boardModel().firstRunProblem(), std::nullopt);
}

// One phrase from the listing, three suggested ones and one existing idea share the app, so moving
// too many is caught as well as moving too few.
TEST_F(FirstRunActions, KeepAllMovesExactlyTheSuggestedPhrases) {
    std::int64_t app = addApp({"us"});
    std::int64_t listing = rowsOf(*core).keywords.addKeyword(app, "photo editor", "all", "listing");
    std::vector<std::int64_t> suggested;
    for (const char* label : {"photo filters", "retouch", "collage"})
        suggested.push_back(rowsOf(*core).keywords.addKeyword(app, label, "all", "suggested"));
    rowsOf(*core).keywords.updateKeyword(suggested[1], std::nullopt, true);  // hidden rows are kept too
    // This phrase is already an idea and has scope "local", unlike the others, so the later scope
    // check notices if keeping rewrites rows that were not suggested.
    std::int64_t idea = rowsOf(*core).keywords.addKeyword(app, "selfie", "local", "idea");
    model_ = model(app);
    // With hidden rows shown, the loop over the board further down covers the hidden phrase too.
    model_->setShowHidden(true);
    ASSERT_TRUE(settle(*model_));

    model_->boardModel().keepSuggested();
    ASSERT_TRUE(settle(*model_));
    for (auto id : suggested) EXPECT_EQ(sectionOf(id), "idea");
    EXPECT_EQ(sectionOf(listing), "listing");
    // Keeping changes the section only: the hidden phrase becomes an idea and is still hidden.
    EXPECT_EQ(fixture([&] {
                  return dbOf(*core).scalar("SELECT hidden FROM keywords WHERE id=?", {suggested[1]});
              }).int_(),
              1);
    EXPECT_EQ(
        fixture([&] { return dbOf(*core).scalar("SELECT scope FROM keywords WHERE id=?", {idea}); }).string(),
        std::string("local"));
    EXPECT_EQ(model_->toast(), "Kept every suggested phrase");
    for (const auto& row : model_->shown().board()->rows) EXPECT_NE(row.keyword.section, "suggested");

    // Nothing suggested: still reloads and says so.
    model_->boardModel().keepSuggested();
    ASSERT_TRUE(settle(*model_));
    EXPECT_EQ(model_->toast(), "Kept every suggested phrase");
}

// One refused phrase neither stops nor undoes the other: "collage" still moves, and the toast
// gives the reason in place of the sentence that all were kept.
TEST_F(FirstRunActions, KeepAllThatCannotMoveAPhraseSaysWhy) {
    std::int64_t app = addApp({"us"});
    std::int64_t refused = rowsOf(*core).keywords.addKeyword(app, "photo filters", "all", "suggested");
    std::int64_t moved = rowsOf(*core).keywords.addKeyword(app, "collage", "all", "suggested");
    // The trigger fires only for the refused id and only when its section is updated, so both
    // outcomes happen in a single run.
    dbOf(*core).run("CREATE TRIGGER keep_refused BEFORE UPDATE OF section ON keywords WHEN OLD.id = " +
                        std::to_string(refused) + " BEGIN SELECT RAISE(ABORT, 'disk is full'); END",
                    {});
    model_ = model(app);
    ASSERT_TRUE(settle(*model_));
    model_->boardModel().keepSuggested();
    ASSERT_TRUE(settle(*model_));
    EXPECT_EQ(sectionOf(refused), "suggested");
    EXPECT_EQ(sectionOf(moved), "idea");
    ASSERT_TRUE(model_->toast());
    EXPECT_NE(model_->toast()->find("disk is full"), std::string::npos) << *model_->toast();
}

// Without an app there is no board, and the call stays silent. That differs from a board with
// nothing suggested, which still gets the toast.
TEST_F(FirstRunActions, KeepAllWithoutABoardDoesNothing) {
    model_ = model();
    ASSERT_TRUE(settle(*model_));
    ASSERT_FALSE(model_->shown().board());
    model_->boardModel().keepSuggested();
    ASSERT_TRUE(settle(*model_));
    EXPECT_EQ(model_->toast(), std::nullopt);
}

TEST_F(FirstRunActions, RemoveSuggestionClearsOnlyItsOwnSelection) {
    std::int64_t app = addApp({"us"});
    std::int64_t first = rowsOf(*core).keywords.addKeyword(app, "photo filters", "all", "suggested");
    std::int64_t second = rowsOf(*core).keywords.addKeyword(app, "collage", "all", "suggested");
    model_ = model(app);
    ASSERT_TRUE(settle(*model_));

    // The selection sits on the second phrase while the first is removed, so it has to survive.
    // Removing the second then clears it, or the selection would point at a row that is gone.
    model_->shown().setSelectedCell(CellRef{second, "us"});
    model_->boardModel().removeSuggested(first);
    ASSERT_TRUE(settle(*model_));
    EXPECT_EQ(model_->shown().selectedCell(), (CellRef{second, "us"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE id=?", {first}), 0);

    model_->boardModel().removeSuggested(second);
    ASSERT_TRUE(settle(*model_));
    EXPECT_EQ(model_->shown().selectedCell(), std::nullopt);
    EXPECT_TRUE(model_->shown().board()->rows.empty());
    // A successful removal is silent; only a failed one raises a toast.
    EXPECT_EQ(model_->toast(), std::nullopt);
}

// The delete is refused by the database, so the phrase has to remain both in the table and on the
// board, and the toast has to carry the reason.
TEST_F(FirstRunActions, RemoveSuggestionThatFailsSaysWhyAndKeepsTheRow) {
    std::int64_t app = addApp({"us"});
    std::int64_t kept = rowsOf(*core).keywords.addKeyword(app, "photo filters", "all", "suggested");
    dbOf(*core).run(
        "CREATE TRIGGER no_remove BEFORE DELETE ON keywords BEGIN SELECT RAISE(ABORT, 'disk is full'); END",
        {});
    model_ = model(app);
    ASSERT_TRUE(settle(*model_));
    model_->boardModel().removeSuggested(kept);
    ASSERT_TRUE(settle(*model_));
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE id=?", {kept}), 1);
    // Checked on the shown board as well as in the table, since a row dropped from view before the
    // delete succeeded would leave the two disagreeing.
    ASSERT_EQ(model_->shown().board()->rows.size(), 1u);
    ASSERT_TRUE(model_->toast());
    EXPECT_NE(model_->toast()->find("disk is full"), std::string::npos) << *model_->toast();
}

}  // namespace
