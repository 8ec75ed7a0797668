// The facade's Search Ads API account, its chart-pull job and revenue per
// market, over a real database, the memory secret store, the system's curl
// and a loopback HTTPS stand-in of Apple's and RevenueCat's services.
#include <fstream>

#include "FacadeTestSupport.h"
#include "FakeASC.h"
#include "FakeSearchAds.h"
#include "stillbrook/asc/JWT.h"
#include "stillbrook/facade/ads/AdsWork.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/searchads/AppleAds.h"
#include "stillbrook/searchads/ChartPull.h"
#include "stillbrook/searchads/Revenue.h"

namespace facadetest {
namespace {

using adstest::Answer;
using adstest::FakeSearchAds;
using adstest::Request;
using testsupport::errorOf;

// The fields are client id, team id, key id and ad account id, in that order. The key id also
// names the secret, so this account's key is kept under "appleads.KEY42".
const AppleAdsCredentials account{"SEARCHADS.client-1", "SEARCHADS.team-1", "KEY42", "5551234"};
// Expected wherever identifiers are stored but their key is not: when the key is read and when a
// pull is started.
const std::string noKeySentence =
    "The Apple Ads private key is missing from the keyring. Choose the key file again in Settings.";

class SearchAdsTest : public FacadeTest {
protected:
    // Opening in the constructor and not in SetUp lets the constructor of a derived fixture
    // already use w(), as SearchAdsPullTest does to save an account.
    SearchAdsTest() { open(false); }

    // The name may contain folders, which are created first. The stream is a temporary that closes
    // at the end of its statement, so the text is on disk before the path is returned.
    std::string writeText(const std::string& name, const std::string& text) {
        const auto path = dir.path() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path.string();
    }

    // Made anew for each test, since every test gets its own fixture object. It is ready before a
    // derived constructor's body runs, which SearchAdsPullTest relies on.
    asctest::TestKey key = asctest::makeP256Key();
};

// The identifiers go into the setting "appleads.credentials" as JSON and the PEM text into the
// secret store under the key id. Either half can therefore go missing alone, and each loss has its
// own outcome below.
TEST_F(SearchAdsTest, AccountIsStoredInTwoPlacesAndReadBackTogether) {
    EXPECT_FALSE(w().ads().appleAdsCredentials());
    EXPECT_EQ(errorOf<RefusalError>([&] { w().ads().appleAdsKey(); }),
              "Add your Apple Ads account in Settings first.");
    // Removing with nothing stored is a quiet no-op, not a refusal.
    EXPECT_NO_THROW(w().ads().removeAppleAds());

    AppleAdsCredentials spaced = account;
    // Only an id that is blank after trimming is refused, so spaces around a real id get through
    // the check and must come back exactly as given.
    spaced.adAccountId = " 5551234 ";
    w().ads().saveAppleAds(spaced, key.pem);
    EXPECT_EQ(w().ads().appleAdsCredentials(), spaced);  // stored untrimmed
    EXPECT_EQ(w().ads().appleAdsKey(), std::make_pair(spaced, key.pem));
    EXPECT_EQ(secrets->get("appleads.KEY42"), key.pem);

    // The key item lost: the identifiers stay and say what to do.
    secrets->set("appleads.KEY42", std::nullopt);
    // This is a different sentence from the one above for no account: the identifiers still exist,
    // so only the key file has to be chosen again.
    EXPECT_EQ(errorOf<RefusalError>([&] { w().ads().appleAdsKey(); }), noKeySentence);
    // Removal has to work although the secret is already gone, or a half-lost account could not be
    // cleared.
    w().ads().removeAppleAds();
    EXPECT_FALSE(repo().settings.kv("appleads.credentials"));

    // An undecodable value counts as no account and is removed too.
    repo().settings.setKV("appleads.credentials", R"({"clientId":"a","teamId":"b","keyId":"c"})");
    // The JSON is well formed but has no ad account id, so it does not decode into credentials.
    EXPECT_FALSE(w().ads().appleAdsCredentials());
    w().ads().removeAppleAds();
    EXPECT_FALSE(repo().settings.kv("appleads.credentials"));
}

// All checks come before the first write, so a refused save leaves neither a secret nor a setting.
// Later saves under another key id add a secret beside the old one instead of replacing it.
TEST_F(SearchAdsTest, SavingRefusesEmptyIdsAndBadKeysAndKeepsTheOldKey) {
    struct Case {
        AppleAdsCredentials credentials;
        const char* sentence;
    } cases[] = {
        {{" \t", "", "", ""}, "Apple Ads client id is empty."},
        {{"c", " ", "k", "a"}, "Apple Ads team id is empty."},
        {{"c", "t", "", "a"}, "Apple Ads key id is empty."},
        {{"c", "t", "k", "\t"}, "Apple Ads ad account id is empty."},
    };
    // The ids are checked in field order and the first blank one is named: the first row has four
    // blank fields and reports the client id. Tabs count as blank too.
    for (const auto& c : cases)
        EXPECT_EQ(errorOf<RefusalError>([&] { w().ads().saveAppleAds(c.credentials, key.pem); }), c.sentence);
    // The ids are valid here, so the refusal comes from the key: it is on the P-384 curve, while
    // the fixture's accepted key is P-256. errorOf gives "(no error)" when nothing was thrown, so
    // any JWTError text passes.
    EXPECT_NE(errorOf<JWTError>([&] { w().ads().saveAppleAds(account, asctest::makeKeyPem("P-384")); }),
              "(no error)");
    // "k" is the key id of the last table row and KEY42 that of the P-384 attempt; neither may
    // have left a secret behind.
    EXPECT_FALSE(secrets->get("appleads.k"));
    EXPECT_FALSE(secrets->get("appleads.KEY42"));
    EXPECT_FALSE(repo().settings.kv("appleads.credentials"));

    w().ads().saveAppleAds(account, key.pem);
    AppleAdsCredentials rotated = account;
    // A new key id means a new secret name, so this save writes "appleads.KEY43" and only the
    // identifiers setting is overwritten.
    rotated.keyId = "KEY43";
    w().ads().saveAppleAds(rotated, key.pem);
    EXPECT_EQ(secrets->get("appleads.KEY43"), key.pem);
    // The account switched from keeps its key for a switch back.
    EXPECT_EQ(secrets->get("appleads.KEY42"), key.pem);
    EXPECT_EQ(w().ads().appleAdsCredentials()->keyId, "KEY43");
    w().ads().saveAppleAds(account, key.pem);
    EXPECT_EQ(w().ads().appleAdsCredentials()->keyId, "KEY42");
    EXPECT_EQ(secrets->get("appleads.KEY43"), key.pem);
}

// Numeric ids are turned into text (12345 becomes "12345"), unknown members such as "extra" are
// ignored, and a relative key path is resolved against the folder of the account file, here keys/.
TEST_F(SearchAdsTest, ImportReadsTheAccountFileAndItsKeyFile) {
    writeText("keys/key.p8", key.pem);
    const std::string file = writeText("keys/account.json", R"({"client_id":"SEARCHADS.c","team_id":12345,
        "key_id":"K9","ad_account_id":777,"private_key":"key.p8","extra":[1]})");
    const auto credentials = w().ads().importAppleAdsConfig(file);
    EXPECT_EQ(credentials, (AppleAdsCredentials{"SEARCHADS.c", "12345", "K9", "777"}));
    // The import stores the content of the key file, not its path, so the account no longer
    // depends on that file.
    EXPECT_EQ(w().ads().appleAdsKey().second, key.pem);

    // An absolute key path, and "~/" in the account file's own path.
    const std::string absolute = writeText("elsewhere/k.pem", key.pem);
    writeText("home.json", R"({"client_id":"c","team_id":"t","key_id":"K10","ad_account_id":"a",
        "private_key":")" + absolute +
                               R"("})");
    // A leading "~/" in the path handed to the import stands for the home folder, which in this
    // test is the temporary folder that writeText writes to.
    EXPECT_EQ(w().ads().importAppleAdsConfig("~/home.json").keyId, "K10");
    EXPECT_EQ(secrets->get("appleads.K9"), key.pem) << "the previous account's key stays for a switch back";

    // "~/" inside the account file is a folder below the file's own.
    writeText("tilde.json", R"({"client_id":"c","team_id":"t","key_id":"K11","ad_account_id":"a",
        "private_key":"~/key.p8"})");
    EXPECT_EQ(
        errorOf<RefusalError>([&] { w().ads().importAppleAdsConfig((dir.path() / "tilde.json").string()); }),
        "No file at " + (dir.path() / "~/key.p8").string() + ".");
}

// Each refusal is compared as a whole sentence, so a message that quoted any of the file's content
// would fail the test.
TEST_F(SearchAdsTest, ImportFailuresNameWhatIsWrongAndNeverQuoteTheFile) {
    writeText("key.p8", key.pem);
    const std::string notJson = writeText("notes.txt", "client_secret=sk_live_abcdefghijklmnop hello");
    const auto sentence = errorOf<RefusalError>([&] { w().ads().importAppleAdsConfig(notJson); });
    EXPECT_EQ(sentence, "Not an Apple Ads JSON file.");
    // Valid JSON is not enough: the top level must be an object, and an array gets the same
    // sentence as plain text.
    EXPECT_EQ(errorOf<RefusalError>([&] { w().ads().importAppleAdsConfig(writeText("list.json", "[1,2]")); }),
              "Not an Apple Ads JSON file.");
    // The key file is read before the ids are checked.
    const std::string noClient = writeText(
        "noclient.json", R"({"team_id":"t","key_id":"K","ad_account_id":"a","private_key":"key.p8"})");
    EXPECT_EQ(errorOf<RefusalError>([&] { w().ads().importAppleAdsConfig(noClient); }),
              "Apple Ads client id is empty.");
    // All four ids are present, so the missing key file is the only thing left to refuse.
    const std::string noKeyFile = writeText("nokey.json", R"({"client_id":"c","team_id":"t","key_id":"K",
        "ad_account_id":"a","private_key":"missing.p8"})");
    EXPECT_EQ(errorOf<RefusalError>([&] { w().ads().importAppleAdsConfig(noKeyFile); }),
              "No file at " + (dir.path() / "missing.p8").string() + ".");
    // A bare "~" becomes the home folder itself, which exists but is a directory, so the
    // regular-file check refuses it before any read.
    EXPECT_EQ(errorOf<RefusalError>([&] { w().ads().importAppleAdsConfig("~"); }),
              dir.path().string() + " is not a regular file, so it was not read.");
    // One byte over the limit of 1,000,000. The size in the message is rounded up, so 1,000,001
    // bytes read as 1001 KB and never as the limit itself.
    const std::string big = writeText("big.json", std::string(1000001, ' '));
    EXPECT_EQ(errorOf<RefusalError>([&] { w().ads().importAppleAdsConfig(big); }),
              big + " is 1001 KB; the limit is 1000 KB, so it was not read.");
    // K is the key id in both noclient.json and nokey.json, so neither failed import stored a key.
    EXPECT_FALSE(secrets->get("appleads.K"));
}

// Both lists come back sorted and without duplicates: gb belongs to two apps but appears once. The
// brainstorm app adds no jp, and "Medical" adds no genre although its app's countries count.
TEST_F(SearchAdsTest, ScopeCoversOwnAppsAndCompetitors) {
    EXPECT_EQ(w().ads().appleAdsScope(), (std::pair<std::vector<std::string>, std::vector<std::string>>{}));
    auto a = repo().apps.insertApp("A", std::string("1"), AppKind::mine, {"us", "gb"}, "");
    auto b = repo().apps.insertApp("B", std::string("2"), AppKind::mine, {"gb", "de"}, "");
    auto c = repo().apps.insertApp("C", std::string("3"), AppKind::competitor, {"fr"}, "");
    repo().apps.insertApp("D", std::nullopt, AppKind::brainstorm, {"jp"}, "");
    repo().apps.updateApp(a, {.category = "Health & Fitness"});
    repo().apps.updateApp(b, {.category = "Medical"});
    repo().apps.updateApp(c, {.category = "Games"});
    const auto [countries, genres] = w().ads().appleAdsScope();
    EXPECT_EQ(countries, (std::vector<std::string>{"de", "fr", "gb", "us"}));
    EXPECT_EQ(genres, (std::vector<std::string>{"GAMES", "HEALTH_FITNESS"}));
}

// Both refusals are thrown by the call itself, so the caller sees them at once and no failed job
// row is left behind.
TEST_F(SearchAdsTest, APullNeedsTheAccountBeforeAnyJob) {
    EXPECT_EQ(errorOf<RefusalError>([&] { w().ads().startAppleAdsPull(std::nullopt, std::nullopt, 1); }),
              "Add your Apple Ads account in Settings first.");
    // Written straight into the settings, past saveAppleAds, to get identifiers without a key.
    repo().settings.setKV("appleads.credentials", account.toJson());
    EXPECT_EQ(errorOf<RefusalError>(
                  [&] { w().ads().startAppleAdsPull(std::vector<std::string>{"us"}, std::nullopt, 1); }),
              noKeySentence);
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), 0);
}

class SearchAdsPullTest : public SearchAdsTest {
protected:
    // The members below are already built when this body runs, so the account is saved with the
    // fake hosts in place.
    SearchAdsPullTest() { w().ads().saveAppleAds(account, key.pem); }

    // Must stay declared before adsHosts and curl: members are initialized in order, and both take
    // their values from it. They are also destroyed before it.
    FakeSearchAds fake;
    ScopedHosts adsHosts{[this] {
        // Starts from the current table so that hosts set up elsewhere stay as they are; only
        // these three are pointed at the fake.
        Hosts table = Hosts::current();
        table.searchAdsAPI = table.appleAccountToken = table.revenueCat = fake.base();
        return table;
    }()};
    AppleAds::ScopedCurlSetup curl{fake.curlSetup()};
};

TEST_F(SearchAdsPullTest, AOneRowChartPullRunsAsAJobThroughCurl) {
    // Computed from the clock just as the reading is dated, so the fake's rows carry a week that
    // the pull accepts whenever the test runs.
    const std::string week = AppleAds::latestCompleteWeek(Clock::now());
    fake.onChart([week](const Request& r) {
        auto query = nlohmann::json::parse(r.body);
        // Only a query for GB and GAMES gets a row. The pull is asked for " UK ", so the single
        // stored row proves that the country was trimmed and translated before the request.
        if (query["filters"][0]["value"] == "GB" && query["filters"][1]["value"] == "GAMES")
            return Answer{200, adstest::chartAnswer({{"Chess Clock", 44, 0}}, week, "GB", "")};
        return Answer{200, R"({"data":{"rows":[]}})"};
    });
    const auto id =
        w().ads().startAppleAdsPull(std::vector<std::string>{" UK "}, std::vector<std::string>{"GAMES"}, 0);
    const Job job = waitJob(id);
    EXPECT_EQ(job.kind, "appleads");
    EXPECT_EQ(job.status, "done");
    EXPECT_EQ(job.message, "Read 1 popularity row from 1 chart (week of " + week + ")");
    // One country times one genre makes one chart, and progress counts charts up to that total.
    EXPECT_EQ(job.total, 1);
    EXPECT_EQ(job.progress, 1);
    auto rows =
        db().query("SELECT term,storefront,day,popularity,extra FROM instruments WHERE source='appleads'");
    ASSERT_EQ(rows.size(), 1u);
    // The chart says "Chess Clock" and "GB", but term and storefront are stored in lower case.
    EXPECT_EQ(rows[0].str("term"), "chess clock");
    EXPECT_EQ(rows[0].str("storefront"), "gb");
    EXPECT_EQ(rows[0].str("day"), week);
    EXPECT_EQ(rows[0].str("extra"), R"({"genre":"GAMES","rank_in_genre":0})");
    EXPECT_TRUE(repo().settings.kv("appleads.pulled"));
    // One token for the whole pull; the token went to the chart in a header.
    EXPECT_EQ(fake.requests("/auth/").size(), 1u);
    for (const auto& r : fake.requests("/v1/")) EXPECT_EQ(r.headers.at("Authorization"), "Bearer token-1");
}

// Starting succeeds because an account and key exist; the refusal shows only in the finished job.
// The token host answers 400, and the job tells it with the same credentials sentence, which names
// 401.
TEST_F(SearchAdsPullTest, ARefusedTokenFailsTheJobWithTheCredentialsSentence) {
    fake.onToken([](const Request&) { return Answer{400, R"({"error":"invalid_client"})"}; });
    const Job job = waitJob(
        w().ads().startAppleAdsPull(std::vector<std::string>{"us"}, std::vector<std::string>{"GAMES"}, 1));
    EXPECT_EQ(job.status, "failed");
    EXPECT_EQ(job.message,
              "Apple Ads refused the credentials (HTTP 401). Check the client id, team id, key id and key in "
              "Settings.");
    // Without a token no chart is requested at all.
    EXPECT_TRUE(fake.requests("/v1/").empty());
}

TEST_F(SearchAdsPullTest, RevenueIsPulledStoredAndShared) {
    const auto app = addTrackedApp();
    EXPECT_EQ(
        errorOf<RefusalError>([&] { w().ads().pullRevenue(app, *std::make_shared<CurlTransport>(45)); }),
        "Add the app's RevenueCat project id first.");
    // The project id is trimmed before it is used, both for the app's column and for the name of
    // the secret.
    w().ads().setRevenueCat(app, std::string(" proj1 "), std::string("sk_first_key_123"));
    EXPECT_EQ(repo().apps.app(app)->revenueCatKey, "proj1");
    EXPECT_EQ(secrets->get("revenuecat.proj1"), "sk_first_key_123");

    fake.onRevenue([](const Request& r) {
        // Any other key gets a 401, so a reading that succeeds shows that the stored secret was
        // the one sent.
        if (r.headers.at("Authorization") != "Bearer sk_first_key_123") return Answer{401, "{}"};
        // "Total" is a sum and not a country, so it is left out of the markets. The shares are
        // taken of the two countries: 30 / 40 = 0.75 for us and 10 / 40 = 0.25 for gb.
        return Answer{200, R"({"summary":{"total":{"Total":{"Revenue":40},"USA":{"Revenue":30},
                               "United Kingdom":{"Revenue":10}}}})"};
    });
    CurlTransport transport(45);
    // The fake serves HTTPS with its own certificate, so the transport must be told to accept the
    // fake's CA file.
    transport.trustOnly(fake.caFile());
    const auto reading = w().ads().pullRevenue(app, transport);
    EXPECT_EQ(reading.markets.size(), 2u);
    EXPECT_EQ(w().ads().revenueShare(app), (std::map<std::string, double>{{"gb", 0.25}, {"us", 0.75}}));

    // A failed read leaves the stored rows.
    fake.onRevenue([](const Request&) { return Answer{500, "down"}; });
    EXPECT_THROW(w().ads().pullRevenue(app, transport), HTTPError);
    EXPECT_EQ(w().ads().revenueShare(app).size(), 2u);

    // The project id stays on the app, so this refusal names the missing key and not the missing
    // id.
    secrets->set("revenuecat.proj1", std::nullopt);
    EXPECT_EQ(errorOf<RefusalError>([&] { w().ads().pullRevenue(app, transport); }),
              "The RevenueCat secret key is missing from the keyring.");
}

class RevenueLockedStore : public FacadeTest {
protected:
    // The lockable store replaces the default one before open, so the facade works with the store
    // that the test locks later.
    RevenueLockedStore() {
        secrets = locked;
        open(false);
    }
    // Initialized before the constructor's body although it is declared below it. The concrete
    // type is kept so that a test can reach the locked flag.
    std::shared_ptr<LockedSecrets> locked = std::make_shared<LockedSecrets>();
};

// A keyring that cannot be read is told as such, never as a missing key that
// the user would be asked to enter again; nothing is requested.
TEST_F(RevenueLockedStore, AKeyringThatCannotBeReadIsToldAsSuch) {
    const auto app = addTrackedApp();
    w().ads().setRevenueCat(app, std::string("proj1"), std::string("sk_first_key_123"));
    // Locked only after the key was saved: the key exists but cannot be read, which is the case to
    // be told apart from a missing key.
    locked->locked = true;
    MockTransport transport([](const HTTPRequest&) -> HTTPResponse {
        ADD_FAILURE() << "asked RevenueCat without a key";
        return {500, {}, ""};
    });
    EXPECT_EQ(testsupport::errorOf<Error>([&] { w().ads().pullRevenue(app, transport); }),
              KeychainError::describe(-25308, "read"));
    // Unlocking shows that the failed read did not remove or change the stored key.
    locked->locked = false;
    EXPECT_EQ(secrets->get("revenuecat.proj1"), "sk_first_key_123");
}

// The secret belongs to the project id and not to an app, so several apps can share one. It is
// deleted only when the last app using that id changes or clears it.
TEST_F(SearchAdsTest, AChangedProjectIdTakesItsKeyAlongUnlessAnotherAppUsesIt) {
    const auto a = addTrackedApp({"us"}, AppKind::mine, "1");
    const auto b = addTrackedApp({"us"}, AppKind::mine, "2");
    w().ads().setRevenueCat(a, std::string("shared"), std::string("sk_shared"));
    // No secret is given, so b shares the one that a has just stored.
    w().ads().setRevenueCat(b, std::string("shared"), std::nullopt);
    // An empty secret changes only the column.
    w().ads().setRevenueCat(a, std::string("shared"), std::string(""));
    EXPECT_EQ(secrets->get("revenuecat.shared"), "sk_shared");

    w().ads().setRevenueCat(a, std::string("own"), std::string("sk_own"));
    EXPECT_EQ(secrets->get("revenuecat.shared"), "sk_shared");  // b still uses it
    w().ads().setRevenueCat(b, std::nullopt, std::nullopt);
    EXPECT_FALSE(repo().apps.app(b)->revenueCatKey);
    EXPECT_FALSE(secrets->get("revenuecat.shared"));  // nobody uses it any more
    EXPECT_EQ(secrets->get("revenuecat.own"), "sk_own");
    // A blank id counts as no id, so this clears the column, and as a was the last user of "own",
    // its key goes too.
    w().ads().setRevenueCat(a, std::string("  "), std::nullopt);
    EXPECT_FALSE(secrets->get("revenuecat.own"));
}

}  // namespace
}  // namespace facadetest
