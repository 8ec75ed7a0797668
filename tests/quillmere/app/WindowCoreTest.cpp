// The window's facade, opened exactly as the window opens it, with an App
// Store Connect account stored: its own web transport reaches the loopback
// stand-in (real TLS, every token checked) for an own app's listing, a
// publish plan, the account's Test and adding every app the key sees.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FacadeStorage.h"
#include "FacadeTestSupport.h"
#include "FakeASC.h"
#include "quillmere/window/WindowStart.h"
#include "stillbrook/asc/ASCClient.h"
#include "stillbrook/asc/PublishPlan.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/audit/ListingFields.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/publishing/PublishRecords.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/model/TrackedApp.h"

using namespace facadetest;
using asctest::Answer;
using asctest::listOf;
using asctest::resource;

namespace {

class WindowCore : public FacadeTest {
protected:
    void SetUp() override {
        open(true);      // the loopback stores and the host table
        // Dropping this handle comes after open(true) has made the stores and before windowCore
        // opens the same path, so the two facades do not hold the database side by side.
        facade.reset();  // the window opens its own
        core = quillmere::windowCore(quillmere::WindowLaunch{dbPath(), secrets});
        // The timeout and the trusted certificate belong to the concrete transport, hence the
        // cast. The ASSERT ends SetUp on a null pointer, and gtest then skips the test body.
        auto* transport = dynamic_cast<CurlTransport*>(core->ascTransport().get());
        ASSERT_NE(transport, nullptr);
        EXPECT_EQ(transport->requestTimeout(), 45);
        transport->trustOnly(fake.caFile());

        account = core->publishing().connectASC("Team", "issuer-1", "KEY123", fake.key().pem, false);
        app = rowsOf(*core).apps.insertApp("Lumen Photo Editor", "1000000001", AppKind::mine, {"us"},
                                           "A photo editor");
        rowsOf(*core).apps.updateApp(app, {.ascAccountId = account,
                                           .ascAppId = "1000000001",
                                           .privacyURL = "https://lumen.example/privacy"});
        // The routes form two chains, and each id in an answer is part of the next path: the app
        // leads to V1 and its localization with the keywords, and to I1 and its localization with
        // name and subtitle. Change an id in both places.
        fake.route(
            "GET", "/v1/apps",
            Answer{200,
                   listOf({resource(
                       "apps", "1000000001",
                       {{"name", "Lumen"}, {"bundleId", "com.lumen.photo"}, {"primaryLocale", "en-US"}})})});
        fake.route("GET", "/v1/apps/1000000001/appStoreVersions",
                   Answer{200, listOf({resource("appStoreVersions", "V1",
                                                {{"versionString", "2.1"},
                                                 {"appStoreState", "PREPARE_FOR_SUBMISSION"}})})});
        fake.route("GET", "/v1/appStoreVersions/V1/appStoreVersionLocalizations",
                   Answer{200, listOf({resource("appStoreVersionLocalizations", "L1",
                                                {{"locale", "en-US"}, {"keywords", "photo,filter"}})})});
        fake.route(
            "GET", "/v1/apps/1000000001/appInfos",
            Answer{200, listOf({resource("appInfos", "I1", {{"appStoreState", "PREPARE_FOR_SUBMISSION"}})})});
        fake.route(
            "GET", "/v1/appInfos/I1/appInfoLocalizations",
            Answer{200, listOf({resource("appInfoLocalizations", "N1",
                                         {{"locale", "en-US"}, {"name", "Lumen"}, {"subtitle", "Edit"}})})});
    }
    void TearDown() override { core.reset(); }

    void expectAllSigned() {
        // An empty journal passes this loop, so a test has to show by other means that calls were
        // made at all.
        for (const auto& call : fake.journal()) EXPECT_TRUE(call.tokenOK) << call.line();
    }

    asctest::FakeASC fake{asctest::makeP256Key()};
    std::shared_ptr<Wrenlow> core;
    std::int64_t account = 0;
    std::int64_t app = 0;
};

}  // namespace

TEST_F(WindowCore, ReadsAnOwnAppsListingFromAppStoreConnectAndPlansAPublish) {
    core->keywords().fetchListing(app);
    auto listings =
        dbOf(*core).query("SELECT * FROM listings WHERE app_id=? AND source='asc' ORDER BY locale", {app});
    ASSERT_EQ(listings.size(), 1u);
    EXPECT_EQ(listings[0].str("keywords"), "photo,filter");
    EXPECT_EQ(listings[0].str("name"), "Lumen");
    EXPECT_FALSE(fake.journal().empty());

    core->audits().auditChoose(
        app, ListingFields{"Lumen", "Edit", "photo,collage", std::nullopt, std::nullopt}, {}, std::nullopt);
    PublishPlan plan = core->publishing().planPublish(app, std::nullopt);
    EXPECT_EQ(plan.appId, app);
    EXPECT_EQ(plan.ascAppId, "1000000001");
    EXPECT_EQ(plan.versionId, "V1");
    ASSERT_FALSE(plan.writes.empty());
    EXPECT_FALSE(plan.blocked());
    // Planning reads only.
    for (const auto& line : fake.lines()) EXPECT_TRUE(line.starts_with("GET ")) << line;
    expectAllSigned();
}

TEST_F(WindowCore, TheAccountsTestAndAddingEveryAppReachTheAccount) {
    // Settings → App Store Connect → Test asks the account's client for its apps.
    auto client = core->publishing().ascClient(account, false);
    ASSERT_TRUE(client);
    auto apps = client->apps();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].name, "Lumen");

    auto seen = core->publishing().ascApps();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].app.bundleId, "com.lumen.photo");
    // The app is tracked already: adding every app links it and reads it.
    auto ids = core->publishing().ascAddAll();
    // The id is that of the row made in SetUp, so the app was matched to it and not inserted a
    // second time.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{app}));
    auto jobs = rowsOf(*core).jobs.jobs(std::nullopt, false, 10);
    ASSERT_EQ(jobs.size(), 1u);
    // Waits at most 2000 × 10 ms, about 20 seconds, until the row is no longer active and the
    // background has let go of the job. On a timeout the status check below fails.
    for (int i = 0; i < 2000 && (rowsOf(*core).jobs.job(jobs[0].id)->isActive() ||
                                 core->background().runsJob(jobs[0].id));
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(rowsOf(*core).jobs.job(jobs[0].id)->status, "done");
    // Checked after the wait, so the calls of the background job are in the journal too.
    expectAllSigned();
}
