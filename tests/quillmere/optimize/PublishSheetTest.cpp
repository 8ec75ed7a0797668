// The publish confirmation against the App Store Connect stand-in: the sheet
// writes a plan, reports the outcome in one toast, closes only its own plan,
// and the Optimize screen reviews the live plan of a connected app.
#include <QTest>

#include "BrainstormRoad.h"
#include "FacadeStorage.h"
#include "FakeASC.h"
#include "quillmere/model/OptimizeModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/optimize/OptimizeActions.h"
#include "quillmere/optimize/OptimizeView.h"
#include "quillmere/optimize/PublishConfirmSheet.h"
#include "quillmere/theme/Panels.h"
#include "stillbrook/asc/PublishPlan.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/publishing/PublishWork.h"

using namespace quillmere;
using namespace stillbrook;
using asctest::Answer;
using asctest::listOf;
using asctest::resource;
using Target = PlannedWrite::Target;

namespace {

// Fixture for one app linked to a connected account, with the two App Store Connect routes shared
// by the tests already set. The third, the POST that creates a localization, is set by plan(), so
// a test picks success or failure there before it calls go().
class PublishSheet : public brainstormroad::BrainstormRoad {
protected:
    void SetUp() override {
        ascTransport = fake.transport();
        BrainstormRoad::SetUp();
        account = allowed(core)->publishing().connectASC("Team", "issuer-1", "KEY123", fake.key().pem, false);
        app = addApp({"us"});
        // "A1" is the store's id for the app, the same one plan() passes; app is the local row id.
        rowsOf(*allowed(core)).apps.updateApp(app, {.ascAccountId = account, .ascAppId = "A1"});
        // The version lists en-US alone, as L1. This agrees with the plan, where en-US carries
        // that id and fr-FR carries none.
        fake.route(
            "GET", "/v1/appStoreVersions/V1/appStoreVersionLocalizations",
            Answer{200, listOf({resource("appStoreVersionLocalizations", "L1", {{"locale", "en-US"}})})});
        fake.route("PATCH", "/v1/appStoreVersionLocalizations/L1", Answer{200, "{}"});
        m = model(app);
        EXPECT_TRUE(settle(*m));
    }
    void TearDown() override {
        // The model goes before the base fixture is torn down; as a member it would otherwise
        // outlive that call.
        m.reset();
        BrainstormRoad::TearDown();
    }
    // en-US is updated; fr-FR is created, which the stand-in answers as asked.
    PublishPlan plan(int frenchStatus) {
        fake.route("POST", "/v1/appStoreVersionLocalizations", Answer{frenchStatus, "{}"});
        // The id decides the request: en-US with "L1" goes to the PATCH route, fr-FR with no id to
        // the POST route. Each has one keywords change, hence "2 field changes" in the sheet's
        // header.
        PublishPlan p(
            "A1", "V1", "2.1", false, std::nullopt,
            {{Target::versionLocalization, "en-US", "L1", {{"keywords", "old", "new,words"}}, false},
             {Target::versionLocalization, "fr-FR", std::nullopt, {{"keywords", {}, "mots"}}, false}},
            {{"warn", "fr-FR: New language without a support URL."}}, {});
        p.appId = app;
        p.appName = "Lumen Photo Editor";
        return p;
    }
    // No toast reads as an empty string, so the tests can wait for the first one by polling for
    // non-empty text.
    std::string toast() { return m->toast().value_or(""); }

    asctest::FakeASC fake{asctest::makeP256Key()};
    std::int64_t account = 0;
    std::int64_t app = 0;
    std::unique_ptr<AppModel> m;
};

TEST_F(PublishSheet, WritesThePlanAndSaysWhatHappened) {
    const PublishPlan p = plan(201);
    m->sheets().setPublishPlan(p);
    PublishConfirmSheet sheet(m->sheets(), m->optimizeModel(), *m, *m, p);
    sheet.resize(sheet.sizeHint());
    sheet.show();
    EXPECT_EQ(sheet.headerLines(), (QStringList{"Lumen Photo Editor", "Write into version 2.1",
                                                "2 field changes \u00B7 never submitted for review"}));
    EXPECT_EQ(sheet.writeTitles(), (QStringList{"English (US) \u00B7 Version", "French \u00B7 Version"}));
    EXPECT_EQ(sheet.writePill()->title(), "Create in App Store Connect");
    EXPECT_TRUE(sheet.writePill()->isEnabled());
    brainstormroad::BrainstormRoad::shoot(sheet, "publish-live");
    sheet.go();
    // Checked before the event loop runs again, so the title must change within go() itself.
    EXPECT_EQ(sheet.writePill()->title(), "Writing\u2026");
    sheet.go();  // a second press while writing does nothing
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toast().empty(); }, 20000));
    EXPECT_EQ(toast(), "Version 2.1 written. Not submitted.");
    EXPECT_FALSE(m->sheets().publishPlan());
    int patches = 0;
    // Each matching request line adds 1, so a total of 1 shows that the second go() sent no second
    // update.
    for (const auto& line : fake.lines()) patches += line == "PATCH /v1/appStoreVersionLocalizations/L1";
    EXPECT_EQ(patches, 1);
}

TEST_F(PublishSheet, PartialFailurePointsToTheLog) {
    // Only the POST answers 409; the PATCH still answers 200, which gives 1 failure out of 2.
    const PublishPlan p = plan(409);
    m->sheets().setPublishPlan(p);
    PublishConfirmSheet sheet(m->sheets(), m->optimizeModel(), *m, *m, p);
    sheet.go();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toast().empty(); }, 20000));
    EXPECT_EQ(toast(), "1 of 2 changes failed. See the publish log.");
}

TEST_F(PublishSheet, AWriteEndingAfterCancelLeavesTheNewerPlan) {
    const PublishPlan mine = plan(201);
    m->sheets().setPublishPlan(mine);
    PublishConfirmSheet sheet(m->sheets(), m->optimizeModel(), *m, *m, mine);
    sheet.go();
    sheet.cancel();
    // Cancel takes the plan away at once, while the write already started runs on and still
    // reports its outcome below.
    EXPECT_FALSE(m->sheets().publishPlan());
    // A copy that differs in its version alone, so the same app and writes are not enough to take
    // it for the sheet's own plan.
    PublishPlan newer = mine;
    newer.versionString = "2.2";
    m->sheets().setPublishPlan(newer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toast().empty(); }, 20000));
    EXPECT_EQ(toast(), "Version 2.1 written. Not submitted.");
    // Lets remaining work finish first, so that a late close of the wrong plan would show in the
    // checks below.
    EXPECT_TRUE(settle(*m));
    ASSERT_TRUE(m->sheets().publishPlan());
    EXPECT_EQ(m->sheets().publishPlan()->versionString, "2.2");
    EXPECT_FALSE(sheet.working());
}

TEST_F(PublishSheet, ConnectedAppReviewsTheLivePlan) {
    rowsOf(*allowed(core)).audits.updateAudit(app, [](Audit& a) {
        a.chosen = ListingFields{"Lumen", "Edit", "new,words", {}, {}};
        a.stage = Audit::Stage::chosen;
    });
    // The audit was changed directly in storage, so the model has to read it again before the view
    // is built on it.
    m->reloadCurrent();
    settle(*m);
    m->optimizeModel().setAuditStep(3);
    OptimizeView view(m->shown(), m->checks(), m->settingsModel(), m->optimizeModel(), *m, *m, *m);
    view.resize(1180, 900);
    view.show();
    // The accounts are read on a worker: until the answer is taken in, the
    // line says it is waiting for it.
    EXPECT_EQ(view.linkStatus(), "Reading the App Store Connect accounts\u2026");
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.linkStatus() == "Linked to App Store Connect"; }, 10000))
        << view.linkStatus().toStdString();
    rowsOf(*allowed(core)).apps.updateApp(app, {.ascAppId = std::nullopt});
    // The same view stays open: its link line has to follow the reloaded app without being
    // rebuilt.
    m->reloadAll();
    settle(*m);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.linkStatus() == "Linked on first review"; }, 10000))
        << view.linkStatus().toStdString();
}

}  // namespace
