// The Apple Ads and revenue tools over a real database file and the memory
// secret store: connecting the account from a file or from ids, starting the
// chart pull, and the revenue shares with the project id set on the way.
#include <fstream>

#include "../facade/FacadeTestSupport.h"
#include "FakeASC.h"
#include "McpTestSupport.h"
#include "stillbrook/mcp/MCPServer.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/searchads/AppleAdsAccount.h"
#include "stillbrook/searchads/Revenue.h"

using namespace facadetest;
using nlohmann::json;

namespace {

class SearchAdsTools : public FacadeTest {
protected:
    void SetUp() override {
        open(false);
        mcp = std::make_unique<MCPServer>([this]() -> Wrenlow& { return w(); }, out.writer());
        std::ofstream(dir.path() / "key.p8") << key.pem;
    }
    void TearDown() override { w().stopOwnJobs(5); }

    json call(const std::string& tool, const json& args) {
        json request = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                        {"params", {{"name", tool}, {"arguments", args}}}};
        auto reply = mcp->handle(request.dump());
        EXPECT_TRUE(reply);
        return json::parse(*reply)["result"];
    }
    json answer(const std::string& tool, const json& args) {
        json result = call(tool, args);
        EXPECT_EQ(result["isError"], false) << tool << ": " << result.dump();
        return result["structuredContent"];
    }
    std::string refusal(const std::string& tool, const json& args) {
        json result = call(tool, args);
        EXPECT_EQ(result["isError"], true) << tool << ": " << result.dump();
        return result["content"][0]["text"];
    }
    std::string keyFile() const { return (dir.path() / "key.p8").string(); }

    asctest::TestKey key = asctest::makeP256Key();
    Collector out;
    std::unique_ptr<MCPServer> mcp;
};

TEST_F(SearchAdsTools, ConnectFromIdsOrFromAFile) {
    // The key file is read first, so ids without one fail on it.
    EXPECT_EQ(refusal("appleads_connect", {{"clientId", "c"}, {"teamId", "t"}, {"keyId", "k"}, {"adAccountId", "a"}}),
              "No file given");
    EXPECT_EQ(refusal("appleads_connect", {{"keyFile", keyFile()}, {"clientId", "  "}}),
              "Apple Ads client id is empty");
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
    EXPECT_EQ(answer("appleads_connect", {{"file", (dir.path() / "account.json").string()}, {"clientId", " "}}),
              json({{"ok", true}, {"adAccountId", "9001"}}));
    EXPECT_EQ(w().appleAdsCredentials()->keyId, "K2");
    EXPECT_FALSE(secrets->get("appleads.K1"));
}

TEST_F(SearchAdsTools, PullStartsAJobOnlyWithAnAccount) {
    EXPECT_EQ(refusal("appleads_pull", json::object()), "Add your Apple Ads account in Settings first");
    answer("appleads_connect",
           {{"keyFile", keyFile()}, {"clientId", "c"}, {"teamId", "t"}, {"keyId", "K1"}, {"adAccountId", "a"}});
    // The token endpoint answers nothing useful here; the job starts and fails.
    json started = answer("appleads_pull", {{"countries", json::array()}, {"weeks", 40}});
    auto job = repo().job(started["jobId"]);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->kind, "appleads");
    EXPECT_EQ(job->total, 0);  // no tracked apps: nothing in the scope
}

TEST_F(SearchAdsTools, RevenueSharesWithTheProjectSetOnTheWay) {
    const auto app = addTrackedApp();
    EXPECT_EQ(answer("revenue_get", {{"appId", app}}),
              json({{"shares", json::object()},
                    {"note", "Share of the app's RevenueCat revenue per storefront over the chart window."}}));
    answer("revenue_get", {{"appId", app}, {"projectId", "proj1"}, {"secretKey", "sk_key_1"}});
    EXPECT_EQ(repo().app(app)->revenueCatKey, "proj1");
    EXPECT_EQ(secrets->get("revenuecat.proj1"), "sk_key_1");
    // A key alone goes to the stored project.
    answer("revenue_get", {{"appId", app}, {"secretKey", "sk_key_2"}});
    EXPECT_EQ(secrets->get("revenuecat.proj1"), "sk_key_2");

    RevenueCat::Reading reading;
    reading.markets = {{"us", 30, 1}, {"gb", 10, 1}};
    w().saveRevenue(app, reading);
    EXPECT_EQ(answer("revenue_get", {{"appId", app}})["shares"], json({{"gb", 0.25}, {"us", 0.75}}));

    secrets->set("revenuecat.proj1", std::nullopt);
    EXPECT_EQ(refusal("revenue_get", {{"appId", app}, {"pull", true}}),
              "The RevenueCat secret key is missing from the keyring");
}

}  // namespace
