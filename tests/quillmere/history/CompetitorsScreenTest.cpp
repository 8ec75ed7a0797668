// The Competitors tab's empty states and long lists, and the funnel card's
// pill and job line, over real temporary databases on Qt's off-screen
// platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <map>

#include "FacadeStorage.h"
#include "FixtureWork.h"
#include "StoreApps.h"
#include "TempDir.h"
#include "quillmere/history/CompetitorsView.h"
#include "quillmere/history/FunnelCard.h"
#include "quillmere/history/HistoryView.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/parts/EmptyHint.h"
#include "quillmere/theme/Panels.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/demo/DemoSeed.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/Clock.h"

using namespace quillmere;
using namespace stillbrook;

namespace {

using historytest::storeApp;

// Each test gets a fresh fixture, so each one starts from an empty database holding a single app
// of the user's. Tests write rows straight into storage through rowsOf() and then make the model
// read them, because the widgets show only what the model has last read or polled.
class RivalsScreen : public ::testing::Test {
protected:
    // Declared before core on purpose: members are destroyed in reverse order, so the fixture lets
    // go of the database object while its directory object still exists.
    testsupport::TempDir dir;
    std::shared_ptr<Wrenlow> core;
    std::int64_t app = 0;

    void SetUp() override {
        core =
            std::make_shared<Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr, nullptr, nullptr);
        // The store id "1000" is how readings refer to this app; a topApps entry with that id is
        // the user's own app, not a rival.
        app = rowsOf(*core).apps.insertApp("Lumen Photo Editor", "1000", AppKind::mine, {"us", "gb"}, "");
    }
    // One unranked reading per ten rivals (the last one holds the rest), each
    // with its rivals in the top 10.
    void seedRivals(int rivals, std::optional<int> ourRank = std::nullopt) {
        // For 41 rivals k runs from 0 to 4: phrases 0 to 3 get ten rivals each and "phrase 4" gets
        // only rival 40. With 0 rivals nothing is written.
        for (int k = 0; k * 10 < rivals; ++k) {
            const auto keyword =
                rowsOf(*core).keywords.addKeyword(app, "phrase " + std::to_string(k), "all", "idea");
            CheckRecord r;
            r.keywordId = keyword;
            r.storefront = "us";
            r.day = Clock::today();
            r.term = "phrase " + std::to_string(k);
            r.rank = ourRank;
            for (int j = 0; j < 10 && k * 10 + j < rivals; ++j) {
                StoreApp rival =
                    storeApp(std::to_string(2000 + k * 10 + j), "Rival " + std::to_string(k * 10 + j));
                // Counts fall by one per rival, from 900 for rival 0 to 860 for rival 40. The
                // long-list test relies on rival 40 ending up last in losing().
                rival.ratingCount = 900 - (k * 10 + j);
                r.topApps.push_back(rival);
            }
            if (ourRank == 1) r.topApps.insert(r.topApps.begin(), storeApp("1000", "Lumen Photo Editor"));
            rowsOf(*core).readings.saveCheck(r, "check");
        }
    }
    // Returns only after the first load has finished and a board exists, so a view built on the
    // result starts from read data.
    std::unique_ptr<AppModel> model(bool snapshot = true) {
        auto m = std::make_unique<AppModel>(core, snapshot, app, std::nullopt);
        m->select(Selection::app(app));
        // EXPECT rather than ASSERT, since a fatal gtest assertion can't be used in a function
        // that returns a value. After a timeout the test is marked failed but still receives the
        // model.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m->busy() && m->shown().board().has_value(); }, 20000));
        return m;
    }
    // Hands the result back instead of asserting, so that callers can wrap it in ASSERT_TRUE and
    // stop at the step that hung.
    static bool settle(AppModel& m) {
        return QTest::qWaitFor([&] { return !m.busy(); }, 20000);
    }
};

}  // namespace

TEST_F(RivalsScreen, EmptyStatesFollowTheJobAndTheReadings) {
    auto m = model();
    // The view works on objects owned by m, so it is declared after m and therefore destroyed
    // first. The other tests keep the same order.
    CompetitorsView view(m->shown(), m->checks(), *m, *m, *m, *m);
    ASSERT_FALSE(view.showsList());
    EXPECT_EQ(view.emptyHint()->title(), "See who ranks above you");
    EXPECT_EQ(view.emptyHint()->text(),
              "Check your keywords. Every app above you on your phrases shows here.");
    ASSERT_NE(view.emptyHint()->action(), nullptr);
    EXPECT_EQ(view.emptyHint()->action()->title(), "Check now");

    // A queued job of any kind of this app: "Starting", then its progress.
    const auto job = rowsOf(*core).jobs.createJob(app, "fetch", 0);
    // The job row was written behind the model's back; the poll is what makes it notice, and
    // settling afterwards lets the result arrive before the hint is read.
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(view.emptyHint()->title(), "Checking your keywords");
    EXPECT_EQ(view.emptyHint()->action()->title(), "Starting");
    // 0.2 is what the pill shows while the job has reported no progress; once 12 of 40 is stored,
    // the share becomes 12 / 40 = 0.3.
    EXPECT_EQ(view.emptyHint()->action()->busy(), 0.2);
    rowsOf(*core).jobs.updateJob(job, 12, 40);
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(view.emptyHint()->action()->title(), "12 of 40");
    EXPECT_EQ(view.emptyHint()->action()->busy(), 0.3);

    // A job of another app does not count; a reading with nobody above does.
    const auto other = rowsOf(*core).apps.insertApp("Other", "1001", AppKind::mine, {"us"}, "");
    // Finishing this job matters: while it was open the hint would keep the "Checking your
    // keywords" title, whatever the readings say.
    rowsOf(*core).jobs.updateJob(job, std::nullopt, std::nullopt, std::string("Done"), std::string("done"));
    rowsOf(*core).jobs.createJob(other, "check", 0);
    const auto keyword = rowsOf(*core).keywords.addKeyword(app, "top phrase", "all", "idea");
    CheckRecord top;
    top.keywordId = keyword;
    top.storefront = "us";
    top.day = Clock::today();
    top.term = "top phrase";
    top.rank = 1;
    // The user's app comes first and "Below" second, matching rank 1, so the reading exists but
    // adds no rival.
    top.topApps = {storeApp("1000", "Lumen Photo Editor"), storeApp("3000", "Below")};
    rowsOf(*core).readings.saveCheck(top, "check");
    // Readings and jobs are refreshed separately: reloadAll() picks up the new reading, and the
    // poll after it picks up the job changes.
    m->reloadAll();
    ASSERT_TRUE(settle(*m));
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(view.emptyHint()->title(), "Nobody ranks above you");
    EXPECT_EQ(view.emptyHint()->action(), nullptr);
}

TEST_F(RivalsScreen, FortyOneRivalsShowFortyRowsAndCountTheRest) {
    seedRivals(41);
    auto m = model();
    // The model keeps all 41 rivals; the limit of 40 belongs to the view, which reports the
    // remaining 41 - 40 = 1 in moreText().
    ASSERT_EQ(m->shown().losing().size(), 41u);
    CompetitorsView view(m->shown(), m->checks(), *m, *m, *m, *m);
    view.resize(1280, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.loading(); }, 20000));
    ASSERT_TRUE(view.showsList());
    EXPECT_EQ(view.rowCount(), 40);
    EXPECT_EQ(view.moreText(), "1 more apps beat you on fewer phrases.");
    // The 41st can be chosen from elsewhere: its phrases show, the keys are ignored.
    view.choose(m->shown().losing().back().app.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.loading(); }, 20000));
    // Each seeded rival sits in exactly one reading, hence one gap. The 41st has index 40, and 40
    // / 10 gives "phrase 4".
    EXPECT_EQ(view.gaps().size(), 1u);
    EXPECT_EQ(view.gaps().front().phrase, "phrase 4");
    EXPECT_EQ(view.gaps().front().ourRank, std::nullopt);
    EXPECT_FALSE(view.step(1));
    // Index 39 is the last row on screen. Stepping down from it returns true, yet the focus stays
    // put: the result tells that the key was taken, not that the selection moved.
    view.choose(m->shown().losing()[39].app.id);
    EXPECT_TRUE(view.step(1));
    EXPECT_EQ(view.focus(), m->shown().losing()[39].app.id);
    EXPECT_TRUE(view.listFocused());
}

TEST_F(RivalsScreen, TheUsersOwnAppsAreNotOfferedAsRivalsAndTrackingNeverDemotesOne) {
    seedRivals(3);
    // Shares store id "2002" with the seeded Rival 2 and is added before the model loads, so the
    // first list already leaves it out: 3 - 1 = 2 rows.
    rowsOf(*core).apps.insertApp("Rival 2", "2002", AppKind::mine, {"us"}, "");
    // The one test here that runs with the snapshot flag off; it presses a pill and waits for the
    // model's answer.
    auto m = model(false);
    CompetitorsView view(m->shown(), m->checks(), *m, *m, *m, *m);
    view.resize(1280, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.loading(); }, 20000));
    // All these pills are titled "Track", so the rival's name in the tooltip tells them apart. The
    // view owns the returned pill, so look it up again after the list changes rather than keeping
    // the pointer. Null means no such pill is on offer.
    auto trackPill = [&](const QString& name) -> Pill* {
        for (auto* pill : view.findChildren<Pill*>())
            if (pill->title() == "Track" && pill->isVisibleTo(&view) &&
                pill->toolTip() ==
                    QStringLiteral("Follow ") + name + QStringLiteral(" as a competitor in the sidebar"))
                return pill;
        return nullptr;
    };
    // The own app ahead is no row at all; the two rivals are.
    EXPECT_EQ(view.rowCount(), 2);
    for (const auto& entry : m->shown().losing()) EXPECT_NE(entry.app.id, "2002");
    EXPECT_EQ(trackPill("Rival 2"), nullptr);
    ASSERT_NE(trackPill("Rival 0"), nullptr);

    // A list read before a rival became one of the user's apps (another
    // process added it) still offers it: the click leaves it the user's.
    const auto own =
        fixture([&] { return rowsOf(*core).apps.insertApp("Rival 1", "2001", AppKind::mine, {"us"}, ""); });
    // No reload may happen between the insert above and the click, or the row would be gone and
    // there would be nothing to press.
    Pill* track = trackPill("Rival 1");
    ASSERT_NE(track, nullptr);
    QTest::mouseClick(track, Qt::LeftButton, {}, track->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->toast().has_value(); }, 20000));
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(fixture([&] { return rowsOf(*core).apps.app(own); })->kind, AppKind::mine);
    // Checks that tracking did not add a second, competitor row for the same app beside the user's
    // own.
    EXPECT_EQ(fixture([&] { return rowsOf(*core).apps.apps(AppKind::competitor); }).size(), 0u);
    EXPECT_EQ(m->toast(), "Rival 1 is one of your apps, so it stays in My Apps.");
    // Lets the view handle queued events before its rows are counted; only Rival 0 is left by
    // then.
    QApplication::processEvents();
    EXPECT_EQ(view.rowCount(), 1);
    EXPECT_EQ(trackPill("Rival 1"), nullptr);
}

TEST_F(RivalsScreen, FunnelPillFollowsAccountsJobsAndFailures) {
    auto m = model();
    FunnelCard card(m->shown(), m->checks(), *m, *m, *m);
    // Without an account: the text asks to connect.
    card.setReads(std::nullopt, std::nullopt, false);
    // The card is never shown in this test, so isVisible() would be false for any child.
    // isHidden() reports the pill's own state instead.
    EXPECT_TRUE(card.pullPill()->isHidden());
    EXPECT_EQ(
        card.emptyText(),
        "Connect App Store Connect in Settings to see impressions, page views and downloads by source.");
    EXPECT_EQ(card.freshnessText(), "");
    // With one, in a snapshot run: still no pill; the texts change.
    card.setReads(std::string("2026-03-14"), std::nullopt, true);
    EXPECT_TRUE(card.pullPill()->isHidden());
    EXPECT_EQ(card.pullPill()->title(), "Pull");
    EXPECT_EQ(card.emptyText(),
              "No analytics stored for the last 28 days. Pull reads Apple's daily reports (read-only).");
    EXPECT_EQ(card.freshnessText(), "Data through 14 Mar");

    // The newest funnel job failed: its message under the header.
    const auto failed = rowsOf(*core).jobs.createJob(app, "funnel", 0);
    rowsOf(*core).jobs.updateJob(failed, std::nullopt, std::nullopt,
                                 std::string("App Store Connect refused the key."), std::string("failed"));
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(card.failureText(), "App Store Connect refused the key.");
    // A running pull: "Reading" with its progress, and pressing does nothing.
    const auto running = rowsOf(*core).jobs.createJob(app, "funnel", 0);
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(card.pullPill()->title(), "Reading");
    EXPECT_EQ(card.pullPill()->busy(), 0.3);
    EXPECT_EQ(card.failureText(), "");
    // The count is compared around pull() to prove that a press during a running job queues no
    // second one.
    const auto jobs = rowsOf(*core).jobs.jobs(app, false, 50).size();
    card.pull();
    EXPECT_EQ(rowsOf(*core).jobs.jobs(app, false, 50).size(), jobs);
    rowsOf(*core).jobs.updateJob(running, 5, 20);
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    // 5 / 20 = 0.25, which differs from the 0.3 shown before any progress, so this proves that the
    // stored numbers are used.
    EXPECT_EQ(card.pullPill()->busy(), 0.25);

    auto own = m->currentApp();
    ASSERT_TRUE(own);
    // The one combination that offers the pull: an account, an app of the user's own, and no
    // snapshot run. Each check below breaks one of these conditions.
    EXPECT_TRUE(FunnelLogic::showsPull(true, own, false));
    EXPECT_FALSE(FunnelLogic::showsPull(false, own, false));
    EXPECT_FALSE(FunnelLogic::showsPull(true, own, true));
    EXPECT_FALSE(FunnelLogic::showsPull(true, std::nullopt, false));
    // Changes only the local copy of the app, not the stored row or the model.
    own->kind = AppKind::competitor;
    EXPECT_FALSE(FunnelLogic::showsPull(true, own, false));
    own->kind = AppKind::brainstorm;
    EXPECT_FALSE(FunnelLogic::showsPull(true, own, false));
}
