// Step 3 of the optimize workflow against the App Store Connect stand-in that
// checks every token: refusals before any write, the records of a publish and
// the sentence when recording fails after App Store Connect was written.
#include "AuditASCFixture.h"
#include "stillbrook/asc/ASCClient.h"
#include "stillbrook/asc/PublishPlan.h"
#include "stillbrook/asc/Publisher.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/publishing/PublishWork.h"

using namespace facadetest;
using asctest::Answer;
using asctest::listOf;
using asctest::resource;
using Target = PlannedWrite::Target;

namespace {

// These tests drive the publish step from plan to record and compare three things: the requests
// the fake App Store Connect received, the rows left in the database, and the text of any error.
// The fixture prepares the version's localization routes, and plan() builds a mixed plan that
// tests alter one field at a time to provoke a refusal. A successful publish writes to the fake
// first and then records the experiment, the changelog and the audit stage. The later tests cover
// building the client and a plan made by planPublish itself.
class AuditPublish : public AuditASCTest {
protected:
    void SetUp() override {
        AuditASCTest::SetUp();
        // The fake store knows en-US as L1 and nothing else, which matches the plan below: an
        // entry with an id fits the PATCH route, while fr-FR has no id and needs the POST that
        // creates a localization.
        fake.route(
            "GET", "/v1/appStoreVersions/V1/appStoreVersionLocalizations",
            Answer{200, listOf({resource("appStoreVersionLocalizations", "L1", {{"locale", "en-US"}})})});
        fake.route("PATCH", "/v1/appStoreVersionLocalizations/L1", Answer{200, "{}"});
        fake.route("POST", "/v1/appStoreVersionLocalizations", Answer{201, "{}"});
    }

    // Writes en-US and fr-FR, holds out two locales.
    PublishPlan plan() {
        // The closing flag of an entry marks it as held out, and the last constructor argument
        // names the same two locales again. Keep both in step when changing the plan. The
        // supportUrl change is there to show that it leaves no changelog row.
        PublishPlan p(
            "A1", "V1", "2.1", false, std::nullopt,
            {{Target::versionLocalization,
              "en-US",
              "L1",
              {{"keywords", "old", "new,words"}, {"supportUrl", {}, "https://s"}},
              false},
             {Target::versionLocalization, "fr-FR", std::nullopt, {{"keywords", {}, "mots"}}, false},
             {Target::versionLocalization, "de-DE", std::nullopt, {{"keywords", {}, "x"}}, true},
             {Target::versionLocalization, "ja", std::nullopt, {{"keywords", {}, "y"}}, true}},
            {}, {"de-DE", "ja"});
        // The constructor takes the App Store Connect ids, so the local app id and name are set
        // afterwards. publish compares them with the app it is called for.
        p.appId = app;
        p.appName = "Lumen Photo Editor";
        return p;
    }
};

TEST_F(AuditPublish, TwoHeldOutLocalesMakeOneExperimentAndTwoHeldOutRows) {
    auto outcome = w().publishing().publish(app, plan(), false);
    EXPECT_EQ(outcome.log.back(), "Done. Nothing was submitted for review.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM experiments WHERE app_id=?", {app}), 1);
    auto experiment = *db().one("SELECT * FROM experiments WHERE app_id=?", {app});
    // The locale lists are stored as JSON text in plan order, and the seed joins the App Store
    // Connect app id and the version: A1 and 2.1 give "A1-2.1".
    EXPECT_EQ(experiment["treated"].string(), R"(["en-US","fr-FR"])");
    EXPECT_EQ(experiment["control"].string(), R"(["de-DE","ja"])");
    EXPECT_EQ(experiment["seed"].string(), "A1-2.1");
    EXPECT_EQ(experiment["hypothesis"].string(), "Listing change 2.1");

    // Ordering by id gives insertion order, so row 0 is en-US, row 1 is fr-FR, and rows 2 and 3
    // are the held-out locales.
    auto rows = db().query("SELECT * FROM changelog WHERE app_id=? ORDER BY id", {app});
    ASSERT_EQ(rows.size(), 4u);  // two keyword changes (no supportUrl row) and two held out
    EXPECT_EQ(rows[0]["field"].string(), "keywords");
    // fr-FR did not exist before, so its row has a null old value rather than an empty string, and
    // its tactic says so.
    EXPECT_EQ(rows[1]["old"].string(), std::nullopt);
    EXPECT_EQ(rows[1]["tactic"].string(), "new locale");
    for (int i : {2, 3}) {
        EXPECT_EQ(rows[i]["field"].string(), "held out");
        EXPECT_EQ(rows[i]["held_out"].int_(), 1);
        EXPECT_EQ(rows[i]["experiment_id"].int_(), experiment["id"].int_());
    }
    Audit audit = repo().audits.audit(app);
    EXPECT_EQ(audit.stage, Audit::Stage::published);
    EXPECT_EQ(audit.publishedVersion, "2.1");
    EXPECT_EQ(audit.publishLog, outcome.log);
    // Publishing writes listing texts but must not send the version to review, so no request line
    // may mention a submission.
    for (const auto& line : fake.lines()) EXPECT_EQ(line.find("Submission"), std::string::npos) << line;
}

TEST_F(AuditPublish, RefusalsComeBeforeAnyWrite) {
    // The third argument marks a call made over MCP. Such a call needs the app's own permission,
    // even when the plan itself is in order.
    EXPECT_EQ(testsupport::errorOf<RefusalError>([&] { w().publishing().publish(app, plan(), true); }),
              "Publishing over MCP is off for this app. Turn on \"Allow agents to publish\" in Optimize.");
    // Without a name in the plan, the refusal falls back to the words "another app".
    auto other = plan();
    other.appId = app + 1;
    other.appName.reset();
    EXPECT_EQ(testsupport::errorOf<RefusalError>([&] { w().publishing().publish(app, other, false); }),
              "This plan was made for another app, not Lumen Photo Editor. Review it again.");
    // A plan with no app id is refused like one with a foreign id. Its name was kept, which is why
    // the sentence shows the same name twice.
    auto noApp = plan();
    noApp.appId.reset();
    EXPECT_EQ(testsupport::errorOf<RefusalError>([&] { w().publishing().publish(app, noApp, false); }),
              "This plan was made for Lumen Photo Editor, not Lumen Photo Editor. Review it again.");
    auto otherASC = plan();
    otherASC.ascAppId = "A2";
    EXPECT_EQ(testsupport::errorOf<RefusalError>([&] { w().publishing().publish(app, otherASC, false); }),
              "This plan targets another App Store Connect app than Lumen Photo Editor. Review it again.");
    // An empty request log shows that the checks run before any contact with App Store Connect,
    // reads included.
    EXPECT_TRUE(fake.lines().empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM changelog"), 0);

    // The same call as the first refusal now passes, so the app's flag was the one thing holding
    // it back.
    repo().apps.updateApp(app, {.allowMCPPublish = true});
    EXPECT_NO_THROW(w().publishing().publish(app, plan(), true));
}

TEST_F(AuditPublish, ARecordThatFailsAfterTheWritesSaysSoAndLeavesNoHalfRecord) {
    // The trigger rejects held-out rows but lets keyword rows through, so recording fails part of
    // the way rather than at its first changelog insert.
    db().exec(
        "CREATE TRIGGER no_held BEFORE INSERT ON changelog WHEN NEW.held_out=1 BEGIN SELECT RAISE(ABORT, "
        "'full'); END");
    std::string message =
        testsupport::errorOf<PartlyWrittenError>([&] { w().publishing().publish(app, plan(), false); });
    // Checking just the start and the end leaves the database's own wording in the middle free to
    // vary.
    EXPECT_TRUE(message.starts_with("Database error: ")) << message;
    EXPECT_TRUE(
        message.ends_with(". App Store Connect version 2.1 was written, but it could not be recorded here."))
        << message;
    EXPECT_FALSE(fake.lines().empty());
    // The keyword rows do not trip the trigger, so a count of zero means they were rolled back
    // together with the experiment. The audit stage below stays untouched for the same reason.
    EXPECT_EQ(count("SELECT COUNT(*) FROM changelog"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM experiments"), 0);
    EXPECT_EQ(repo().audits.audit(app).stage, Audit::Stage::empty);
}

TEST_F(AuditPublish, ClientsWithReasons) {
    auto row = *repo().apps.app(app);
    EXPECT_EQ(w().publishing().ascClientChecked(row, false)->keyId(), "KEY123");
    // Setting nullopt removes the secret while the account stays linked, so the refusal can still
    // name the key. planPublish answers the same state with a shorter sentence.
    secrets->set("asc.KEY123", std::nullopt);
    EXPECT_EQ(
        testsupport::errorOf<RefusalError>([&] { w().publishing().ascClientChecked(row, false); }),
        "The App Store Connect key KEY123 is missing from the keyring. Connect the key again in Settings.");
    EXPECT_EQ(testsupport::errorOf<RefusalError>([&] { w().publishing().planPublish(app, std::nullopt); }),
              "Connect App Store Connect first.");
    w().publishing().disconnectASC(account);
    EXPECT_EQ(testsupport::errorOf<RefusalError>([&] { w().publishing().ascClientChecked(row, false); }),
              "Connect App Store Connect in Settings first (issuer id, key id and the .p8 key).");
}

TEST_F(AuditPublish, APlanMadeHereIsPublishedIntoItsApp) {
    fake.route(
        "GET", "/v1/apps/A1/appStoreVersions",
        Answer{200,
               listOf({resource("appStoreVersions", "V1",
                                {{"versionString", "2.1"}, {"appStoreState", "PREPARE_FOR_SUBMISSION"}})})});
    // This replaces the fixture's route for the same path, now with the current keywords, so that
    // the plan has an old value to compare with.
    fake.route("GET", "/v1/appStoreVersions/V1/appStoreVersionLocalizations",
               Answer{200, listOf({resource("appStoreVersionLocalizations", "L1",
                                            {{"locale", "en-US"}, {"keywords", "old"}})})});
    fake.route(
        "GET", "/v1/apps/A1/appInfos",
        Answer{200, listOf({resource("appInfos", "I1", {{"appStoreState", "PREPARE_FOR_SUBMISSION"}})})});
    fake.route(
        "GET", "/v1/appInfos/I1/appInfoLocalizations",
        Answer{200, listOf({resource("appInfoLocalizations", "N1",
                                     {{"locale", "en-US"}, {"name", "Lumen"}, {"subtitle", "Edit"}})})});
    fake.route("PATCH", "/v1/appInfoLocalizations/N1", Answer{200, "{}"});
    // Name and subtitle equal what the fake store returns, so among these three fields just the
    // keywords differ: "old" becomes "new,words".
    w().audits().auditChoose(app, fields("Lumen", "Edit", "new,words"), {}, std::nullopt);
    repo().apps.updateApp(app, {.privacyURL = "https://lumen.example/privacy"});

    PublishPlan plan = w().publishing().planPublish(app, std::nullopt);
    EXPECT_EQ(plan.appId, app);
    EXPECT_EQ(plan.appName, "Lumen Photo Editor");
    EXPECT_EQ(plan.ascAppId, "A1");
    ASSERT_FALSE(plan.writes.empty());
    EXPECT_FALSE(plan.blocked());
    // Planning must do nothing but read. This has to be checked before publish, which adds write
    // requests to the same log.
    for (const auto& line : fake.lines()) EXPECT_TRUE(line.starts_with("GET ")) << line;

    auto outcome = w().publishing().publish(app, plan, false);
    EXPECT_GE(outcome.attempted - outcome.failed, 1);
    EXPECT_EQ(repo().audits.audit(app).stage, Audit::Stage::published);
    EXPECT_EQ(count("SELECT COUNT(*) FROM changelog WHERE app_id=? AND field='keywords' AND new='new,words'",
                    {app}),
              1);
}

}  // namespace
