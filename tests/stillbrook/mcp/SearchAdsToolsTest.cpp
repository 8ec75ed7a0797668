// The Apple Ads and revenue tools over a real database file and the memory
// secret store: connecting the account from a file or from ids, starting the
// chart pull, popularity through the web sign-in (a loopback fake of the web
// application), and the revenue shares with the project id set on the way.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "FakeASC.h"
#include "FakeWebApp.h"
#include "FakeWebSession.h"
#include "TestCertificate.h"
#include "ToolsTestSupport.h"
#include "stillbrook/facade/ads/AdsWork.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/searchads/AppleAdsAccount.h"
#include "stillbrook/searchads/Revenue.h"

using namespace facadetest;
using nlohmann::json;

namespace {

class SearchAdsTools : public mcptest::ToolTest {
protected:
    void SetUp() override {
        start(false);
        std::ofstream(dir.path() / "key.p8") << key.pem;
    }
    std::string keyFile() const { return (dir.path() / "key.p8").string(); }

    asctest::TestKey key = asctest::makeP256Key();
};

TEST_F(SearchAdsTools, ConnectFromIdsOrFromAFile) {
    // The key file is read first, so ids without one fail on it.
    EXPECT_EQ(refusal("appleads_connect",
                      {{"clientId", "c"}, {"teamId", "t"}, {"keyId", "k"}, {"adAccountId", "a"}}),
              "No file given.");
    EXPECT_EQ(refusal("appleads_connect", {{"keyFile", keyFile()}, {"clientId", "  "}}),
              "Apple Ads client id is empty.");
    EXPECT_EQ(answer("appleads_connect", {{"keyFile", keyFile()},
                                          {"clientId", "c"},
                                          {"teamId", "t"},
                                          {"keyId", "K1"},
                                          {"adAccountId", " 42 "}}),
              json({{"ok", true}, {"adAccountId", " 42 "}}));
    EXPECT_EQ(secrets->get("appleads.K1"), key.pem);

    // A file wins over ids, which are then not looked at.
    std::ofstream(dir.path() / "account.json")
        << R"({"client_id":"c2","team_id":"t2","key_id":"K2","ad_account_id":9001,"private_key":"key.p8"})";
    EXPECT_EQ(
        answer("appleads_connect", {{"file", (dir.path() / "account.json").string()}, {"clientId", " "}}),
        json({{"ok", true}, {"adAccountId", "9001"}}));
    EXPECT_EQ(w().ads().appleAdsCredentials()->keyId, "K2");
    EXPECT_EQ(secrets->get("appleads.K1"), key.pem) << "the account switched from keeps its key";

    // The account file may have any name: one without a JSON object is read
    // and named for what it holds.
    std::ofstream(dir.path() / "account.jsonl") << "{\"client_id\":\"c3\"}\n{\"team_id\":\"t3\"}\n";
    EXPECT_EQ(refusal("appleads_connect", {{"file", (dir.path() / "account.jsonl").string()}}),
              "Not an Apple Ads JSON file.");
    EXPECT_EQ(refusal("appleads_connect", {{"file", dir.path().string()}}),
              dir.path().string() + " is not a regular file, so it was not read.");
}

// The key file the account file names is a link that flips between the
// user's key and a key in a hidden folder of the home folder: the hidden key
// is never the one stored, however the swap falls between check and read.
TEST_F(SearchAdsTools, AKeyLinkSwappedMeanwhileNeverStoresAHiddenKey) {
    namespace fs = std::filesystem;
    const fs::path home = dir.path() / "home";
    fs::create_directories(home / ".ssh");
    testsupport::ScopedEnv homeEnv{"HOME", home.c_str()};
    const asctest::TestKey hiddenKey = asctest::makeP256Key();
    std::ofstream(home / ".ssh" / "AuthKey_H.p8") << hiddenKey.pem;
    const fs::path link = dir.path() / "flip.p8";
    fs::create_symlink(keyFile(), link);
    std::ofstream(dir.path() / "account.json")
        << R"({"client_id":"c","team_id":"t","key_id":"K9","ad_account_id":7,"private_key":"flip.p8"})";
    std::atomic<bool> done{false};
    std::thread flipper([&] {
        const fs::path spare = link.string() + ".next";
        for (long i = 0; !done; ++i) {
            std::error_code ignored;  // a leftover spare is replaced below
            fs::remove(spare, ignored);
            fs::create_symlink(i % 2 ? (home / ".ssh" / "AuthKey_H.p8") : fs::path(keyFile()), spare);
            fs::rename(spare, link);
        }
    });
    int stored = 0;
    for (int i = 0; i < 400; ++i) {
        const json result = call("appleads_connect", {{"file", (dir.path() / "account.json").string()}});
        if (result["isError"] == false) {
            ++stored;
            EXPECT_EQ(secrets->get("appleads.K9"), key.pem);
        } else {
            EXPECT_EQ(result["content"][0]["text"],
                      "private_key names a system folder or a hidden folder of the home folder, which tools "
                      "never read.");
        }
        EXPECT_NE(secrets->get("appleads.K9"), hiddenKey.pem);
    }
    done = true;
    flipper.join();
    EXPECT_GT(stored, 0);
}

// Apple's ids are ASCII: an id holding a zero-width space, a no-break
// space or any other character no Apple id has is refused by name, as the
// account file's ids are, and nothing is kept.
TEST_F(SearchAdsTools, AnIdWithACharacterNoAppleIdHasIsRefused) {
    const json ids = {
        {"keyFile", keyFile()}, {"clientId", "c"}, {"teamId", "t"}, {"keyId", "K1"}, {"adAccountId", "42"}};
    for (const auto& [key, label] :
         std::vector<std::pair<std::string, std::string>>{{"adAccountId", "ad account id"},
                                                          {"clientId", "client id"},
                                                          {"teamId", "team id"},
                                                          {"keyId", "key id"}}) {
        for (const auto& [id, named] :
             std::vector<std::pair<std::string, std::string>>{{"ok\u200b", "\"ok U+200B\""},
                                                              {"42\u00a0", "\"42 U+00A0\""},
                                                              {"\u0442eam", "\"U+0442 eam\""}}) {
            json args = ids;
            args[key] = id;
            EXPECT_EQ(
                refusal("appleads_connect", args),
                "Apple Ads " + label + " " + named +
                    " holds a character no Apple id has; Apple's ids are ASCII letters, digits and signs. "
                    "Nothing was changed.");
        }
    }
    EXPECT_EQ(secrets->get("appleads.K1"), std::nullopt);
    const std::string file = (dir.path() / "account.json").string();
    std::ofstream(file) << json{
        {"client_id", "c"},
        {"team_id", "t"},
        {"key_id", "K1"},
        {"ad_account_id", "ok\u200b"},
        {"private_key",
         keyFile()}}.dump();
    EXPECT_EQ(
        refusal("appleads_connect", {{"file", file}}),
        "Apple Ads ad account id \"ok U+200B\" holds a character no Apple id has; Apple's ids are ASCII "
        "letters, digits and signs. Nothing was changed.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key='appleads.credentials'"), 0);
    EXPECT_EQ(answer("appleads_connect", ids)["adAccountId"], "42");
}

// A pull reads only the charts Apple has: each genre one of its fifteen,
// named once, or nothing is started.
TEST_F(SearchAdsTools, APullTakesOnlyApplesGenresEachOnce) {
    answer(
        "appleads_connect",
        {{"keyFile", keyFile()}, {"clientId", "c"}, {"teamId", "t"}, {"keyId", "K1"}, {"adAccountId", "a"}});
    const auto jobs = count("SELECT COUNT(*) FROM jobs");
    const std::string genres =
        "BUSINESS, EDUCATION, ENTERTAINMENT, FINANCE, FOOD_DRINK, GAMES, HEALTH_FITNESS, LIFESTYLE, "
        "NEW_PUBLICATION, PHOTO_VIDEO, PRODUCTIVITY_UTILITIES, SHOPPING, SOCIAL_NETWORKING, SPORTS, TRAVEL";
    for (const auto& [genre, named] :
         std::vector<std::pair<std::string, std::string>>{{"NOT_A_GENRE", "\"NOT_A_GENRE\""},
                                                          {"\u3164", "\"U+3164\""},
                                                          {"GAMES\u200b", "\"GAMES U+200B\""},
                                                          {"games", "\"games\""},
                                                          {"", "\"\""}})
        EXPECT_EQ(refusal("appleads_pull", {{"countries", {"us"}}, {"genres", {"TRAVEL", genre}}}),
                  "The genre " + named + " is not an Apple Ads genre; use one of " + genres +
                      ". Nothing was started.");
    EXPECT_EQ(refusal("appleads_pull", {{"countries", {"us"}}, {"genres", {"GAMES", "TRAVEL", "GAMES"}}}),
              "The genre \"GAMES\" is named more than once; name each genre once. Nothing was started.");
    EXPECT_EQ(refusal("appleads_pull",
                      {{"countries", {"us"}}, {"genres", std::vector<std::string>(4000, "GAMES")}}),
              "genres holds 4000 items; a list holds at most 200. Nothing was changed.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), jobs);
    const json started = answer("appleads_pull", {{"countries", {"us"}}, {"genres", {"GAMES", "TRAVEL"}}});
    EXPECT_EQ(repo().jobs.job(started["jobId"])->total, 2);
    waitAll();
}

// A RevenueCat key with nothing one can see is no key: refused, and the
// keyring keeps what it held.
TEST_F(SearchAdsTools, ABlankSecretKeyIsNotKept) {
    const auto app = addTrackedApp();
    answer("revenue_get", {{"appId", app}, {"projectId", "proj1"}, {"secretKey", "sk_1"}});
    for (const std::string blank : {"\u200b", " ", "\u3164\u2800", "\t\u00a0"})
        EXPECT_EQ(refusal("revenue_get", {{"appId", app}, {"projectId", "proj1"}, {"secretKey", blank}}),
                  "A RevenueCat secret key needs at least one letter, digit or sign; blank and invisible "
                  "characters alone are not one. Nothing was changed.");
    EXPECT_EQ(secrets->get(RevenueCat::keyAccount("proj1")), "sk_1");
    // Empty leaves the key as it is.
    answer("revenue_get", {{"appId", app}, {"projectId", "proj1"}, {"secretKey", ""}});
    EXPECT_EQ(secrets->get(RevenueCat::keyAccount("proj1")), "sk_1");
}

TEST_F(SearchAdsTools, PullStartsAJobOnlyWithAnAccount) {
    EXPECT_EQ(refusal("appleads_pull", json::object()), "Add your Apple Ads account in Settings first.");
    answer(
        "appleads_connect",
        {{"keyFile", keyFile()}, {"clientId", "c"}, {"teamId", "t"}, {"keyId", "K1"}, {"adAccountId", "a"}});
    // Weeks beyond the charts' reach are refused with the range; no job starts.
    const auto jobs = count("SELECT COUNT(*) FROM jobs");
    for (const json& weeks : {json(40), json(99), json(0), json("14")})
        EXPECT_EQ(refusal("appleads_pull", {{"countries", json::array()}, {"weeks", weeks}}),
                  "weeks is out of range: it must be a whole number from 1 to 13. Nothing was changed.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), jobs);
    // The token endpoint answers nothing useful here; the job starts and fails.
    json started = answer("appleads_pull", {{"countries", json::array()}, {"weeks", 13}});
    auto job = repo().jobs.job(started["jobId"]);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->kind, "appleads");
    EXPECT_EQ(job->total, 0);  // no tracked apps: nothing in the scope
}

TEST_F(SearchAdsTools, RevenueSharesWithTheProjectSetOnTheWay) {
    const auto app = addTrackedApp();
    EXPECT_EQ(
        answer("revenue_get", {{"appId", app}}),
        json({{"shares", json::object()},
              {"note", "Share of the app's RevenueCat revenue per storefront over the chart window."}}));
    answer("revenue_get", {{"appId", app}, {"projectId", "proj1"}, {"secretKey", "sk_key_1"}});
    EXPECT_EQ(repo().apps.app(app)->revenueCatKey, "proj1");
    EXPECT_EQ(secrets->get("revenuecat.proj1"), "sk_key_1");
    // A key alone goes to the stored project.
    answer("revenue_get", {{"appId", app}, {"secretKey", "sk_key_2"}});
    EXPECT_EQ(secrets->get("revenuecat.proj1"), "sk_key_2");

    RevenueCat::Reading reading;
    reading.markets = {{"us", 30, 1}, {"gb", 10, 1}};
    Revenue::save(repo(), app, reading);
    EXPECT_EQ(answer("revenue_get", {{"appId", app}})["shares"], json({{"gb", 0.25}, {"us", 0.75}}));

    // A key without any project id would be dropped: refused, nothing changed.
    const auto other = addTrackedApp({"us"}, AppKind::mine, "1000000002");
    const std::string needsProject =
        "secretKey needs the app's RevenueCat project id: pass projectId too. Nothing was changed.";
    EXPECT_EQ(refusal("revenue_get", {{"appId", other}, {"secretKey", "sk_key_3"}}), needsProject);
    EXPECT_EQ(refusal("revenue_get", {{"appId", app}, {"projectId", "  "}, {"secretKey", "sk_key_3"}}),
              needsProject);
    EXPECT_EQ(repo().apps.app(app)->revenueCatKey, "proj1");
    EXPECT_EQ(refusal("revenue_get", {{"appId", other}, {"pull", true}}),
              "Add the app's RevenueCat project id first.");

    secrets->set("revenuecat.proj1", std::nullopt);
    EXPECT_EQ(refusal("revenue_get", {{"appId", app}, {"pull", true}}),
              "The RevenueCat secret key is missing from the keyring.");
}

// Popularity through the user's web sign-in: the loopback fake answers each
// term at its length, leaves "unknown" out, and counts its requests.
class PopularityTool : public SearchAdsTools {
protected:
    void SetUp() override {
        SearchAdsTools::SetUp();
        auto webApp = fakeWebApp(web.base(), cert.certFile, time, webHosts);
        appleAdsWebTransport = webApp.transport;
        appleAdsWebGovernor = webApp.governor;
        reopen();
    }
    void signIn() {
        w().ads().saveAppleAdsWebSession({{"XSRF-TOKEN-CM", "tok0", "127.0.0.1", "/", std::nullopt, true},
                                          {"myacinfo", "m", "127.0.0.1", "/", std::nullopt, true}},
                                         "42");
    }

    testsupport::LoopbackCertificate cert = testsupport::writeLoopbackCertificate(dir.path());
    searchadstest::FakeWebApp web{cert};
    std::optional<ScopedHosts> webHosts;
};

TEST_F(PopularityTool, TermsAreCleanedAndCheckedBeforeAnyRead) {
    EXPECT_EQ(refusal("appleads_popularity", {{"terms", {"   "}}, {"storefront", "us"}}),
              "Pass at least one term.");
    // A term longer than a search takes is named, not dropped as if none was
    // passed; one of few letters written with many marks is not too long.
    EXPECT_EQ(
        refusal("appleads_popularity", {{"terms", {"nap", std::string(101, 'a')}}, {"storefront", "us"}}),
        "The phrase \u201C" + std::string(40, 'a') +
            "\u2026\u201D is 101 characters long; a store search takes at most 100. Nothing was changed.");
    std::string marked;
    for (int i = 0; i < 60; ++i) marked += "e\u0301";
    EXPECT_EQ(refusal("appleads_popularity", {{"terms", {marked}}, {"storefront", "us"}}),
              "Sign in to your Apple Ads account in Settings first.");
    std::vector<std::string> many;
    for (int i = 0; i < 2001; ++i) many.push_back("term " + std::to_string(i));
    EXPECT_EQ(refusal("appleads_popularity", {{"terms", many}, {"storefront", "us"}}),
              "At most 2,000 terms per call.");
    // 2,000 distinct terms pass the count (and then need the sign-in).
    many.back() = "TERM  0";
    EXPECT_EQ(refusal("appleads_popularity", {{"terms", many}, {"storefront", "us"}}),
              "Sign in to your Apple Ads account in Settings first.");
    EXPECT_TRUE(web.seen().empty());
}

TEST_F(PopularityTool, RowsCarryTheFloorAndTheMissingNotes) {
    signIn();
    addTrackedApp({"gb"}, AppKind::mine, "1234567890");
    const json args = {{"terms", {"Abcde", "abcdef", "unknown", "abcde"}}, {"storefront", " UK "}};
    EXPECT_EQ(answer("appleads_popularity", args), json::parse(R"j({
        "storefront": "gb", "instrument": "Apple Ads (account)", "calls": 1, "fromToday": 0,
        "rows": [{"term": "abcde", "popularity": 5, "note": "Apple's floor: below 5, not measured"},
                 {"term": "abcdef", "popularity": 6},
                 {"term": "unknown", "popularity": null, "note": "Apple returned no value"}]})j"));
    // Today's readings answer again without asking Apple; force asks.
    json again = answer("appleads_popularity", args);
    EXPECT_EQ(again["fromToday"], 2);
    EXPECT_EQ(again["rows"][1], json({{"term", "abcdef"}, {"popularity", 6}}));
    json forced =
        answer("appleads_popularity", {{"terms", {"abcdef"}}, {"storefront", "gb"}, {"force", true}});
    EXPECT_EQ(forced["fromToday"], 0);
    EXPECT_EQ(forced["calls"], 1);
}

}  // namespace
