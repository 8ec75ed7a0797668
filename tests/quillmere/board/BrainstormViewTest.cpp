// The brainstorm screen over a real database: its empty forms, the pill while
// a brainstorm or another job runs, More ideas starting a brainstorm through
// the fake AI tool whose ideas are then checked against the loopback stores,
// the best card and runners-up that follow, opening a phrase, and the
// Board/Map switch.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>

#include "BrainstormRoad.h"
#include "FacadeStorage.h"
#include "quillmere/board/BrainstormView.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/parts/CardText.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Panels.h"

using namespace quillmere;
using brainstormroad::BrainstormRoad;

namespace {

// Each test settles the model before building the screen, then acts on the view and settles or
// polls again before reading it, because the model's work finishes later than the call that starts
// it.
class BrainstormScreen : public BrainstormRoad {
protected:
    // The screen for the entry, with panes that name themselves.
    std::unique_ptr<BrainstormView> screen(AppModel& model, std::int64_t entry) {
        auto view = std::make_unique<BrainstormView>(model.shown(), model.checks(), model, model, entry,
                                                     [](const QString& which, QWidget* parent) {
                                                         // The pane is named after the key the view asks for,
                                                         // "board" giving "boardPane", so a test can tell
                                                         // which pane is in place without building the real
                                                         // one. The parent widget owns it.
                                                         auto* pane = new QWidget(parent);
                                                         pane->setObjectName(which + QStringLiteral("Pane"));
                                                         return pane;
                                                     });
        // The view needs a size and must be shown so that its children are laid out: mouseClick
        // aims at the middle of the widget it is given unless told otherwise.
        view->resize(1180, 420);
        view->show();
        return view;
    }
    // Collects from the whole subtree in the order findChildren returns, so asserts by position,
    // such as best[1], depend on how a card arranges its texts.
    static std::vector<std::string> texts(QWidget* widget) {
        std::vector<std::string> out;
        for (CardText* text : widget->findChildren<CardText*>()) out.push_back(text->text().toStdString());
        return out;
    }
    static bool has(const std::vector<std::string>& list, const std::string& text) {
        return std::find(list.begin(), list.end(), text) != list.end();
    }
    // Polls until the model's published jobs satisfy the test.
    template <typename Test>
    bool pollUntil(AppModel& model, Test test) {
        // The test is tried before any poll, so a state already reached returns at once. A new
        // poll starts only while the model is idle, which keeps polls from piling up, and qWaitFor
        // runs the event loop between tries so that results can arrive. After 20 seconds it gives
        // up and returns false.
        return QTest::qWaitFor(
            [&] {
                if (test()) return true;
                if (!model.busy()) model.checks().poll();
                return false;
            },
            20000);
    }
};

// The best card is compared as a whole list, so an extra or reordered text fails; the runners-up
// panel only has to contain its two lines.
TEST_F(BrainstormScreen, EmptyEntryShowsBothEmptyForms) {
    std::int64_t entry = addEntry();
    auto model = this->model(entry);
    ASSERT_TRUE(settle(*model));
    auto view = screen(*model, entry);
    auto best = texts(view->bestCard());
    EXPECT_EQ(best, (std::vector<std::string>{
                        "BEST STARTING POINT", "The strongest idea shows here once ideas are checked.",
                        "High demand, low difficulty and few apps with 10,000+ ratings in the top 10."}));
    auto runners = texts(view->runnersUpPanel());
    EXPECT_TRUE(has(runners, "Next best"));
    EXPECT_TRUE(has(runners, "More ideas rank here after a check."));
    EXPECT_EQ(view->moreIdeas()->title(), "More ideas");
    EXPECT_EQ(view->moreIdeas()->busy(), std::nullopt);
    EXPECT_EQ(view->lowerPane()->objectName(), "boardPane");
    shoot(*view, "brainstorm-empty");
}

TEST_F(BrainstormScreen, PillFollowsTheBrainstormJobAndIgnoresClicksWhileItRuns) {
    std::int64_t entry = addEntry();
    // The row is written directly instead of being started by a click, so the job keeps these
    // numbers until the test changes them.
    std::int64_t job = rowsOf(*core).jobs.createJob(entry, "brainstorm", 0, std::string("Asking for ideas"));
    auto model = this->model(entry);
    ASSERT_TRUE(settle(*model));
    auto view = screen(*model, entry);
    ASSERT_TRUE(pollUntil(
        *model, [&] { return model->checks().activeJob(entry, std::string("brainstorm")).has_value(); }));
    EXPECT_EQ(view->moreIdeas()->title(), "Thinking");
    EXPECT_EQ(view->moreIdeas()->busy(), 0.3);  // not counted yet
    EXPECT_TRUE(has(texts(view->bestCard()), "Checking ideas\u2026"));

    // Once a model is live, direct store calls in these tests go through fixture(); rows set up
    // before that use core as it is.
    fixture([&] { rowsOf(*core).jobs.updateJob(job, 10, 40); });
    // Waits for the new total because the model still publishes the old job until a poll brings
    // the update. The dereference relies on the job still being active, which holds as only its
    // progress has changed.
    ASSERT_TRUE(pollUntil(*model, [&] { return model->checks().activeJob(entry)->total == 40; }));
    EXPECT_EQ(view->moreIdeas()->title(), "Thinking");
    EXPECT_EQ(view->moreIdeas()->busy(), 0.25);
    shoot(*view, "brainstorm-thinking");

    // The click must add no row. Settling before the second count gives a wrongly started job time
    // to be written, so that it would be seen.
    const int before = count("SELECT COUNT(*) FROM jobs");
    QTest::mouseClick(view->moreIdeas(), Qt::LeftButton);
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), before);
}

// A job of another kind makes the entry busy, which changes the status line, but the pill only
// reacts to a brainstorm and so stays clickable.
TEST_F(BrainstormScreen, AnotherJobOfTheEntryReadsCheckingButLeavesMoreIdeasOn) {
    std::int64_t entry = addEntry({});
    rowsOf(*core).jobs.createJob(entry, "check", 0, std::string("Checking"));
    auto model = this->model(entry);
    ASSERT_TRUE(settle(*model));
    auto view = screen(*model, entry);
    ASSERT_TRUE(pollUntil(*model, [&] { return model->checks().activeJob(entry).has_value(); }));
    EXPECT_TRUE(has(texts(view->bestCard()), "Checking ideas\u2026"));
    EXPECT_EQ(view->moreIdeas()->title(), "More ideas");
    EXPECT_EQ(view->moreIdeas()->busy(), std::nullopt);

    // An answer without ideas is enough, as the assert counts the row of the started job and not
    // its outcome.
    answer({{"ideas", nlohmann::json::array()}});
    QTest::mouseClick(view->moreIdeas(), Qt::LeftButton);
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs WHERE kind='brainstorm' AND app_id=?", {entry}), 1);
}

// Follows one click through every stage: the job row, the tool's eight phrases, their checks, and
// the ranked list the view then draws. Eight is more than the six places on screen, so the limit
// of five runners-up is exercised too.
TEST_F(BrainstormScreen, MoreIdeasBrainstormsChecksAndRanksTheIdeas) {
    std::int64_t entry = addEntry();
    nlohmann::json ideas = nlohmann::json::array();
    for (const char* phrase : {"rain sounds", "white noise", "sleep sounds", "ocean waves", "sleep timer",
                               "baby sleep", "fan noise", "thunder sounds"})
        ideas.push_back({{"phrase", phrase}});
    answer({{"ideas", ideas}});
    auto model = this->model(entry);
    ASSERT_TRUE(settle(*model));
    auto view = screen(*model, entry);

    QTest::mouseClick(view->moreIdeas(), Qt::LeftButton);
    ASSERT_TRUE(settle(*model));
    auto started = fixture([&] { return rowsOf(*core).jobs.jobs(entry, false, 5); });
    // Exactly one job must exist before started[0] is read; a click that started two would fail
    // here.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].kind, "brainstorm");
    EXPECT_EQ(waitJob(started[0].id).message, "8 ideas checked");
    // The ideas may reach the window on a poll made while the job was still
    // writing its end: the button reads again once a poll has seen it end.
    ASSERT_TRUE(pollUntil(*model, [&] {
        return model->shown().opportunities().size() == 8 && !model->checks().activeJob(entry).has_value();
    }));
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(view->moreIdeas()->title(), "More ideas");

    // Expected texts are taken from the model's own order, so the test does not fix which phrase
    // wins the ranking.
    const auto& all = model->shown().opportunities();
    auto best = texts(view->bestCard());
    EXPECT_EQ(best[0], "BEST STARTING POINT");
    EXPECT_EQ(best[1], all[0].phrase);
    // A brainstorm is no app in the store: it has no rank to show.
    EXPECT_TRUE(has(best, "Demand") && has(best, "Difficulty"));
    for (const char* word : {"Your rank", "Not ranked"}) EXPECT_FALSE(has(best, word)) << word;
    EXPECT_EQ(view->bestCard()->accessibleName().toStdString(),
              "Best starting point: " + all[0].phrase + " in United States");
    auto rows = view->runnersUpPanel()->findChildren<QAbstractButton*>();
    ASSERT_EQ(rows.size(), 5u);
    // The best card holds place 1, so row i shows number i + 2 and the phrase at index i + 1: the
    // first row reads "2" with all[1], the last "6" with all[5].
    for (int i = 0; i < 5; ++i) {
        auto row = texts(rows[i]);
        EXPECT_EQ(row[0], std::to_string(i + 2));
        EXPECT_EQ(row[1], all[std::size_t(i) + 1].phrase);
        EXPECT_EQ(row[2], "US");
    }
    shoot(*view, "brainstorm-ranked");

    // The third row holds all[3], by the same offset. A click on a row or on the best card selects
    // that phrase's cell in its own market.
    QTest::mouseClick(rows[2], Qt::LeftButton);
    EXPECT_EQ(model->shown().selectedCell(), (CellRef{all[3].keywordId, "us"}));
    QTest::mouseClick(view->bestCard(), Qt::LeftButton);
    EXPECT_EQ(model->shown().selectedCell(), (CellRef{all[0].keywordId, "us"}));
}

TEST_F(BrainstormScreen, ABrainstormThatCannotStartIsToastedAndStartsNothing) {
    std::int64_t entry = addEntry();
    // The trigger makes every insert into jobs fail, so the start breaks in the database itself
    // and not in a faked error path.
    dbOf(*core).run(
        "CREATE TRIGGER no_jobs BEFORE INSERT ON jobs BEGIN SELECT RAISE(ABORT, 'disk is full'); END", {});
    auto model = this->model(entry);
    ASSERT_TRUE(settle(*model));
    auto view = screen(*model, entry);
    QTest::mouseClick(view->moreIdeas(), Qt::LeftButton);
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), 0);
    ASSERT_TRUE(model->toast());
    // Searches for the trigger's text instead of comparing the whole toast, so other words around
    // the reason do not matter.
    EXPECT_NE(model->toast()->find("disk is full"), std::string::npos) << *model->toast();
    // A failed start must not leave the pill on "Thinking", or the user could not try again.
    EXPECT_EQ(view->moreIdeas()->title(), "More ideas");

    // The next click tries again.
    fixture([&] { dbOf(*core).run("DROP TRIGGER no_jobs", {}); });
    answer({{"ideas", nlohmann::json::array()}});
    QTest::mouseClick(view->moreIdeas(), Qt::LeftButton);
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs WHERE kind='brainstorm'"), 1);
}

TEST_F(BrainstormScreen, SwitchShowsTheMapAndAFreshScreenStartsOnTheBoard) {
    std::int64_t entry = addEntry();
    auto model = this->model(entry);
    ASSERT_TRUE(settle(*model));
    auto view = screen(*model, entry);
    // The click is aimed at the middle of item 1, the map, because the default spot is the middle
    // of the whole switch.
    QTest::mouseClick(view->viewSwitch(), Qt::LeftButton, {},
                      view->viewSwitch()->itemRect(1).center().toPoint());
    EXPECT_EQ(view->view(), "map");
    EXPECT_EQ(view->lowerPane()->objectName(), "mapPane");
    // A second screen over the same model and entry opens on the board, which shows that the
    // choice lives in the view and not in the model.
    auto again = screen(*model, entry);
    EXPECT_EQ(again->view(), "board");

    // Without a screen for a pane, the pane says so.
    BrainstormView bare(model->shown(), model->checks(), *model, *model, entry, nullptr);
    // This view was given no pane factory, so switching to the map has to fall back to a sentence
    // of its own.
    bare.setView(QStringLiteral("map"));
    EXPECT_EQ(texts(bare.lowerPane()),
              (std::vector<std::string>{"The opportunity map is not available in this build."}));
}

}  // namespace
