// App Store Connect through the facade against the HTTPS stand-in that
// verifies every token: accounts and keys, the link of an own app, its
// versions and listings, and importing every app.
#include "FacadeTestSupport.h"
#include "FakeASC.h"
#include "stillbrook/asc/ASCClient.h"
#include "stillbrook/asc/PublishPlan.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/publishing/PublishRecords.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TrackedApp.h"

using namespace facadetest;
using asctest::Answer;
using asctest::listOf;
using asctest::resource;

namespace {

class ASC : public FacadeTest {
protected:
    // The transport has to be set before the facade opens, because the facade takes it up then. A
    // test that changes it later has to reopen.
    void SetUp() override {
        ascTransport = fake.transport();
        open(true);
    }

    void appsAre(std::vector<nlohmann::json> apps) {
        fake.route("GET", "/v1/apps", Answer{200, listOf(apps)});
    }
    static nlohmann::json ascApp(const std::string& id, const std::string& bundle,
                                 const std::string& locale = "en-US") {
        return resource("apps", id, {{"name", "App " + id}, {"bundleId", bundle}, {"primaryLocale", locale}});
    }

    asctest::FakeASC fake{asctest::makeP256Key()};
};

TEST_F(ASC, ConnectValidatesStoresAndRefusesADuplicateOverMCP) {
    std::int64_t id = w().publishing().connectASC("Team", "issuer-1", "KEY1", fake.key().pem, false);
    EXPECT_EQ(secrets->get("asc.KEY1"), fake.key().pem);
    // The last argument is false for a request over MCP, which may add a key but not replace one.
    // The text passed here is not even a key, yet the refusal is about the duplicate, so that
    // check comes before the key is read.
    EXPECT_EQ(testsupport::errorOf<Error>(
                  [&] { w().publishing().connectASC("Team", "issuer-1", "KEY1", "not a key", false); }),
              "The key KEY1 is already connected. Replace it in Settings, not over MCP.");
    // A replacement updates the account in place and keeps its id, so apps linked to that account
    // stay linked.
    EXPECT_EQ(w().publishing().connectASC("Renamed", "issuer-2", "KEY1", fake.key().pem, true), id);
    EXPECT_EQ(repo().settings.ascAccounts()[0].name, "Renamed");
    // errorOf gives "(no error)" when nothing was thrown, so this asks for some failure without
    // fixing its words. A key that cannot be read must not reach the secret store either.
    EXPECT_NE(testsupport::errorOf<Error>(
                  [&] { w().publishing().connectASC("X", "i", "KEY2", "not a key", true); }),
              "(no error)");
    EXPECT_FALSE(secrets->get("asc.KEY2"));
    EXPECT_EQ(w().publishing().ascClient(std::nullopt, false)->keyId(), "KEY1");
    // An id that matches no account gives no client. It does not fall back to the connected
    // account, as leaving the id out does.
    EXPECT_EQ(w().publishing().ascClient(4242, false), nullptr);

    w().publishing().disconnectASC(id);
    EXPECT_TRUE(repo().settings.ascAccounts().empty());
    EXPECT_FALSE(secrets->get("asc.KEY1"));
    EXPECT_EQ(w().publishing().ascClient(std::nullopt, false), nullptr);
}

TEST_F(ASC, AKeyWhoseAccountRowFailsIsNotLeftBehind) {
    // The trigger makes the database refuse the account row. The key is stored before the row is
    // written, so a failure at this point has to take the key out again.
    db().exec(
        "CREATE TRIGGER no_accounts BEFORE INSERT ON asc_accounts BEGIN SELECT RAISE(ABORT, 'full'); END");
    EXPECT_NE(testsupport::errorOf<Error>(
                  [&] { w().publishing().connectASC("Team", "issuer-1", "KEY9", fake.key().pem, true); }),
              "(no error)");
    EXPECT_FALSE(secrets->get("asc.KEY9"));
}

// A secret store that takes one change and refuses every later one.
class OneChangeSecrets final : public MemorySecretStore {
public:
    void set(const std::string& account, const std::optional<std::string>& value) override {
        // The count goes up with each call, refused ones included: the first call sees 0 and
        // passes, the second sees 1 and throws. In the test below the first is storing the key and
        // the second is taking it back.
        if (changes_++ > 0) throw stillbrook::Error("The keyring refused the change.");
        MemorySecretStore::set(account, value);
    }

private:
    int changes_ = 0;
};

class ASCRefusingStore : public ASC {
protected:
    void SetUp() override {
        // Put in place before the base SetUp, which opens the facade with whatever store is set by
        // then.
        secrets = std::make_shared<OneChangeSecrets>();
        ASC::SetUp();
    }
};

TEST_F(ASCRefusingStore, AKeyThatCannotBeTakenBackAfterItsAccountFailedIsLogged) {
    testsupport::TempDir logs;
    Log::shared().configure(logs.path(), "app");
    db().exec(
        "CREATE TRIGGER no_accounts BEFORE INSERT ON asc_accounts BEGIN SELECT RAISE(ABORT, 'full'); END");
    EXPECT_NE(testsupport::errorOf<Error>(
                  [&] { w().publishing().connectASC("Team", "issuer-1", "KEY9", fake.key().pem, true); }),
              "(no error)");
    EXPECT_TRUE(secrets->get("asc.KEY9"));  // the store kept it: the log is where it is told
    int errors = 0;
    for (const auto& line : Log::shared().tail(50)) {
        if (line.find(" ERROR ") == std::string::npos) continue;
        if (line.find("App Store Connect: the key KEY9 was not put back") == std::string::npos) continue;
        // The log line has to give the keyring's own reason, but nothing of the key itself:
        // "PRIVATE KEY" would appear if its PEM text were logged.
        EXPECT_NE(line.find("The keyring refused the change."), std::string::npos) << line;
        EXPECT_EQ(line.find("PRIVATE KEY"), std::string::npos) << line;
        ++errors;
    }
    EXPECT_EQ(errors, 1);
}

class ASCLockedStore : public ASC {
protected:
    void SetUp() override {
        secrets = locked;
        ASC::SetUp();
    }
    // Kept under its own type beside the base pointer so that a test can flip the lock. Both point
    // to one object, so the facade sees the change at once.
    std::shared_ptr<LockedSecrets> locked = std::make_shared<LockedSecrets>();
};

// Replacing a key while the keyring cannot be read stops before anything
// changes: told "none", a failed account row would put back "no key" over
// the key that was there.
TEST_F(ASCLockedStore, AReplaceWhileTheKeyringCannotBeReadChangesNothing) {
    const std::int64_t id = w().publishing().connectASC("Team", "issuer-1", "KEY1", fake.key().pem, false);
    const std::string kept = fake.key().pem;
    const std::string other = asctest::makeP256Key().pem;
    // Replacing updates the existing row, so the trigger guards updates here and not inserts. It
    // is created after the first connect and would stop the row if the replacement got that far.
    db().exec(
        "CREATE TRIGGER no_accounts BEFORE UPDATE ON asc_accounts BEGIN SELECT RAISE(ABORT, 'full'); END");
    locked->locked = true;
    // The error is the keyring's read error and not the trigger's "full", which shows that the old
    // key is read before the row is touched.
    EXPECT_EQ(testsupport::errorOf<Error>(
                  [&] { w().publishing().connectASC("Team", "issuer-1", "KEY1", other, true); }),
              KeychainError::describe(-25308, "read"));
    // Unlocked again so that the test itself can read what the store kept.
    locked->locked = false;
    EXPECT_EQ(secrets->get("asc.KEY1"), kept);
    ASSERT_EQ(repo().settings.ascAccounts().size(), 1u);
    EXPECT_EQ(repo().settings.ascAccounts()[0].id, id);
}

TEST_F(ASC, LinksAnOwnAppReadsItsVersionsAndListings) {
    std::int64_t account = w().publishing().connectASC("Team", "issuer-1", "KEY123", fake.key().pem, false);
    std::int64_t app = addTrackedApp({"us"});
    repo().apps.updateApp(app, {.bundleId = "com.lumen.photo"});
    // Only the first app has the bundle id set above, so it is the one to link. Its primary locale
    // differs from the default of ascApp, so finding de-DE later shows that it came from this
    // answer.
    appsAre({ascApp("555", "com.lumen.photo", "de-DE"), ascApp("1000000001", "other")});
    fake.route(
        "GET", "/v1/apps/555/appStoreVersions",
        Answer{200,
               listOf({resource("appStoreVersions", "V1",
                                {{"versionString", "2.0"}, {"appStoreState", "READY_FOR_SALE"}}),
                       resource("appStoreVersions", "V2",
                                {{"versionString", "2.1"}, {"appStoreState", "PREPARE_FOR_SUBMISSION"}})})});
    auto next = w().publishing().nextVersion(app);
    EXPECT_EQ(next.live, "2.0");
    // The next number counts on from the highest version, 2.1, and not from the live 2.0. The
    // editable version is reported beside it.
    EXPECT_EQ(next.next, "2.1.1");
    ASSERT_TRUE(next.editable);
    EXPECT_EQ(next.editable->id, "V2");
    // Nobody linked the app by hand: asking for the next version found it by its bundle id and
    // saved the App Store Connect id, primary locale and account on its row.
    auto linked = *repo().apps.app(app);
    EXPECT_EQ(linked.ascAppId, "555");
    EXPECT_EQ(linked.primaryLocale, "de-DE");
    EXPECT_EQ(linked.ascAccountId, account);

    // A listing is put together from two places: keywords and support address come with the
    // version, name and subtitle with the app info. Each place has a different locale here, so two
    // rows result and the German one has no name.
    fake.route("GET", "/v1/appStoreVersions/V2/appStoreVersionLocalizations",
               Answer{200, listOf({resource("appStoreVersionLocalizations", "L1",
                                            {{"locale", "de-DE"},
                                             {"keywords", "foto,filter"},
                                             {"supportUrl", "https://lumen.example/help"}})})});
    fake.route("GET", "/v1/apps/555/appInfos",
               Answer{200, listOf({resource("appInfos", "I1", {{"state", "READY_FOR_DISTRIBUTION"}})})});
    fake.route(
        "GET", "/v1/appInfos/I1/appInfoLocalizations",
        Answer{200, listOf({resource("appInfoLocalizations", "N1",
                                     {{"locale", "en-US"}, {"name", "Lumen"}, {"subtitle", "Edit"}})})});
    w().publishing().fetchASCListings(app, w().publishing().ascClient(account, false));
    auto listings =
        db().query("SELECT * FROM listings WHERE app_id=? AND source='asc' ORDER BY locale", {app});
    ASSERT_EQ(listings.size(), 2u);
    EXPECT_EQ(listings[0].str("locale"), "de-DE");
    EXPECT_EQ(listings[0].str("keywords"), "foto,filter");
    EXPECT_FALSE(listings[0].str("name"));
    EXPECT_EQ(listings[1].str("name"), "Lumen");
    // The support address is also copied from the listing to the app's own row.
    EXPECT_EQ(repo().apps.app(app)->supportURL, "https://lumen.example/help");
    for (const auto& call : fake.journal()) EXPECT_TRUE(call.tokenOK) << call.line();
}

TEST_F(ASC, AFacadeWithoutATransportReadsThePublicListingAndRefusesAPlanInASentence) {
    std::int64_t account = w().publishing().connectASC("Team", "issuer-1", "KEY123", fake.key().pem, false);
    std::int64_t app = addTrackedApp({"us"});
    // Account and link are set by hand, so the missing transport is the only thing left that can
    // stop the plan.
    repo().apps.updateApp(app, {.ascAccountId = account, .ascAppId = "555"});
    ascTransport = nullptr;
    // Reopening hands the null transport to a new facade; the account and the link are read from
    // the database again.
    reopen();
    w().keywords().fetchListing(app);
    EXPECT_GT(count("SELECT COUNT(*) FROM listings WHERE app_id=? AND source='store'", {app}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM listings WHERE app_id=? AND source='asc'", {app}), 0);
    // Caught as a plain exception and put through PlainError, because the sentence the user would
    // read is what counts here, not the type thrown.
    try {
        w().publishing().planPublish(app, std::nullopt);
        ADD_FAILURE() << "no refusal";
    } catch (const std::exception& error) {
        EXPECT_EQ(PlainError::describe(error),
                  "Tessarine cannot reach App Store Connect from here. Nothing was sent.");
    }
    // The journal covers the whole test, so connecting the account sent nothing either.
    EXPECT_TRUE(fake.journal().empty());
}

TEST_F(ASC, AnUnlinkableAppFailsWithTheLinkSentence) {
    w().publishing().connectASC("Team", "issuer-1", "KEY123", fake.key().pem, false);
    // The entry has no store id and no bundle id, so nothing on it can match the one app of the
    // account.
    std::int64_t app = repo().apps.insertApp("Idea", std::nullopt, AppKind::mine, {"us"}, "");
    appsAre({ascApp("555", "com.other")});
    EXPECT_EQ(testsupport::errorOf<Error>([&] { w().publishing().nextVersion(app); }),
              "Connect App Store Connect and link this app first.");
}

TEST_F(ASC, ImportAddsEveryAppAsOwnAndReadsListingsInOneJob) {
    // Without an account there is nothing to import, and no job is created that would have nothing
    // to do.
    EXPECT_TRUE(w().publishing().ascAddAll().empty());
    EXPECT_TRUE(repo().jobs.jobs(std::nullopt, false, 10).empty());
    std::int64_t account = w().publishing().connectASC("Team", "issuer-1", "KEY123", fake.key().pem, false);
    std::int64_t rival = addTrackedApp({"us"}, AppKind::competitor, "1000000001");
    appsAre({ascApp("1000000001", "com.lumen.photo"), ascApp("1000000002", "com.pixelbay.editor")});
    // The list holds bundle ids, so the second app is skipped although the account offers it.
    repo().settings.setKV("never_track", R"(["com.pixelbay.editor"])");
    auto ids = w().publishing().ascAddAll();
    // The app was already tracked as a competitor under the same store id. The import turns that
    // row into an own app and returns its id instead of adding a second one.
    ASSERT_EQ(ids, (std::vector<std::int64_t>{rival}));
    auto app = *repo().apps.app(rival);
    EXPECT_EQ(app.kind, AppKind::mine);
    EXPECT_EQ(app.ascAccountId, account);
    EXPECT_EQ(app.ascAppId, "1000000001");
    auto jobs = repo().jobs.jobs(std::nullopt, false, 10);
    ASSERT_EQ(jobs.size(), 1u);
    // The listings are read in the background after ascAddAll has returned, so the job must end
    // before its message and the fetch time are looked at. It covers the whole import and so
    // belongs to no single app.
    Job job = waitJob(jobs[0].id);
    EXPECT_EQ(job.kind, "fetch");
    EXPECT_EQ(job.status, "done");
    EXPECT_EQ(job.message, "Read 1 listing");
    EXPECT_FALSE(job.appId);
    EXPECT_TRUE(repo().apps.app(rival)->lastFetched);
}

}  // namespace
