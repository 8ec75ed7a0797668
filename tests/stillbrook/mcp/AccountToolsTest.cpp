// The App Store Connect account tools against the stand-in that verifies
// every ES256 token, the settings record, and stopping jobs: each tool's
// answer and each of its refusals, over a real database file.
#include <condition_variable>
#include <fstream>
#include <future>
#include <limits>
#include <thread>

#include "Errors.h"
#include "FakeASC.h"
#include "ToolsTestSupport.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"

using namespace facadetest;
using nlohmann::json;

namespace {

class AccountTools : public mcptest::ToolTest {
protected:
    void SetUp() override {
        ascTransport = fake.transport();
        start(false);
    }
    std::string writeKey(const std::string& name, const std::string& text) {
        auto path = dir.path() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path.string();
    }
    std::vector<std::string> keyIds() {
        std::vector<std::string> ids;
        for (const auto& account : repo().settings.ascAccounts()) ids.push_back(account.keyId);
        return ids;
    }

    asctest::FakeASC fake{asctest::makeP256Key()};
};

TEST_F(AccountTools, ConnectTakesTheKeyAndItsIdFromTheFileOrTheArguments) {
    const std::string file = writeKey("keys/AuthKey_ABC123.p8", fake.key().pem);
    json first = answer("asc_connect", {{"issuerId", "iss-1"}, {"keyFile", file}});
    EXPECT_EQ(first, json({{"accountId", repo().settings.ascAccounts().at(0).id}}));
    EXPECT_EQ(repo().settings.ascAccounts().at(0).name, "App Store Connect");
    EXPECT_EQ(secrets->get("asc.ABC123"), fake.key().pem);

    // Given text and id win over the file, which is then not read at all.
    answer("asc_connect", {{"issuerId", "iss-1"},
                           {"privateKey", fake.key().sec1},
                           {"keyFile", "/nowhere/AuthKey_ZZZ.p8"},
                           {"keyId", "K2"},
                           {"name", "Team"}});
    EXPECT_EQ(keyIds(), (std::vector<std::string>{"ABC123", "K2"}));
    EXPECT_EQ(secrets->get("asc.K2"), fake.key().sec1);

    // A connected id is refused before its key is looked at.
    EXPECT_EQ(refusal("asc_connect", {{"issuerId", "iss-1"}, {"keyId", "K2"}, {"privateKey", "junk"}}),
              "The key K2 is already connected. Replace it in Settings, not over MCP.");
}

TEST_F(AccountTools, ConnectRefusalsStoreNothingAndNeverQuoteTheKey) {
    const std::string secretLine = "MIGHAgEAMBMGByqGSM49SECRETMATERIAL";
    const std::string badPem = "-----BEGIN PRIVATE KEY-----\n" + secretLine + "\n-----END PRIVATE KEY-----\n";
    const std::string hidden = writeKey(".ssh/AuthKey_H1.p8", fake.key().pem);
    const std::string wrongKind = writeKey("AuthKey_T1.txt", fake.key().pem);
    struct Case {
        json args;
        std::string sentence;  // empty: any sentence without the key text
    };
    const std::vector<Case> cases = {
        {{{"issuerId", "i"}, {"privateKey", fake.key().pem}},
         "Pass keyId, or a keyFile named AuthKey_<key id>.p8. Nothing was stored."},
        {{{"issuerId", "i"}, {"keyFile", writeKey("key.p8", fake.key().pem)}},
         "Pass keyId, or a keyFile named AuthKey_<key id>.p8. Nothing was stored."},
        {{{"issuerId", "i"}, {"keyFile", hidden}},
         "keyFile names a system folder or a hidden folder of the home folder, which tools never read."},
        {{{"issuerId", "i"}, {"keyFile", "~/.ssh/AuthKey_H1.p8"}},
         "keyFile names a system folder or a hidden folder of the home folder, which tools never read."},
        {{{"issuerId", "i"}, {"keyFile", wrongKind}}, "keyFile must name a .p8 or .pem file."},
        {{{"issuerId", "i"}, {"keyFile", "/proc/self/AuthKey_P.p8"}},
         "keyFile names a system folder or a hidden folder of the home folder, which tools never read."},
        {{{"issuerId", "i"}, {"keyFile", (dir.path() / "AuthKey_M1.p8").string()}},
         "No file at " + (dir.path() / "AuthKey_M1.p8").string() + "."},
        {{{"issuerId", "i"}, {"keyId", "K1"}, {"privateKey", badPem}}, ""},
        {{{"issuerId", "i"}, {"keyId", "K1"}}, ""},
    };
    for (const auto& c : cases) {
        const std::string sentence = refusal("asc_connect", c.args);
        if (!c.sentence.empty()) {
            EXPECT_EQ(sentence, c.sentence) << c.args.dump();
        }
        EXPECT_EQ(sentence.find(secretLine), std::string::npos) << sentence;
        EXPECT_EQ(sentence.find("BEGIN"), std::string::npos) << sentence;
    }
    EXPECT_TRUE(keyIds().empty());
    for (const char* account : {"asc.", "asc.K1", "asc.H1", "asc.T1", "asc.M1"})
        EXPECT_FALSE(secrets->get(account));
}

TEST_F(AccountTools, AKeyWhoseAccountRowFailsLeavesTheSecretStore) {
    db().exec(
        "CREATE TRIGGER refuse_accounts BEFORE INSERT ON asc_accounts BEGIN SELECT RAISE(ABORT, 'no rows'); "
        "END");
    EXPECT_NE(refusal("asc_connect", {{"issuerId", "i"}, {"keyId", "K7"}, {"privateKey", fake.key().pem}}),
              "");
    EXPECT_FALSE(secrets->get("asc.K7"));
    EXPECT_TRUE(keyIds().empty());
}

TEST_F(AccountTools, TestListsTheAppsWithASignedToken) {
    EXPECT_EQ(refusal("asc_test"), "No App Store Connect account.");
    // The stand-in knows this issuer and key id only.
    json connected = answer("asc_connect",
                            {{"issuerId", "issuer-1"}, {"keyId", "KEY123"}, {"privateKey", fake.key().pem}});
    fake.route("GET", "/v1/apps",
               asctest::Answer{200, asctest::listOf({asctest::resource("apps", "1", {{"name", "Lumen"}}),
                                                     asctest::resource("apps", "2", {{"name", "Aster"}})})});
    const json apps = {{"ok", true}, {"apps", {"Lumen", "Aster"}}};
    EXPECT_EQ(answer("asc_test"), apps);
    EXPECT_EQ(answer("asc_test", {{"accountId", connected["accountId"]}}), apps);
    // A text of digits is no account id here: the first account answers.
    EXPECT_EQ(answer("asc_test", {{"accountId", "999"}}), apps);
    EXPECT_EQ(refusal("asc_test", {{"accountId", 999}}), "No App Store Connect account.");
    for (const auto& call : fake.journal()) EXPECT_TRUE(call.tokenOK) << call.line();

    fake.route("GET", "/v1/apps", asctest::notAuthorized());
    EXPECT_NE(refusal("asc_test").find("(HTTP 401)"), std::string::npos);
    secrets->set("asc.KEY123", std::nullopt);
    EXPECT_EQ(refusal("asc_test"), "No App Store Connect account.");
}

TEST_F(AccountTools, DisconnectRemovesOneAccountOrAll) {
    for (const char* id : {"K1", "K2", "K3"})
        answer("asc_connect", {{"issuerId", "i"}, {"keyId", id}, {"privateKey", fake.key().pem}});
    const auto second = repo().settings.ascAccounts().at(1).id;
    EXPECT_EQ(answer("asc_disconnect", {{"accountId", std::to_string(second)}}), json({{"ok", true}}));
    EXPECT_EQ(keyIds(), (std::vector<std::string>{"K1", "K3"}));
    EXPECT_FALSE(secrets->get("asc.K2"));
    EXPECT_EQ(answer("asc_disconnect", {{"accountId", 4242}}), json({{"ok", true}}));
    EXPECT_EQ(keyIds().size(), 2u);
    EXPECT_EQ(answer("asc_disconnect"), json({{"ok", true}}));
    EXPECT_TRUE(keyIds().empty());
    EXPECT_FALSE(secrets->get("asc.K1"));
    EXPECT_FALSE(secrets->get("asc.K3"));
}

TEST_F(AccountTools, SettingsChangeOnlyWhatIsGiven) {
    const json saved = answer("settings_save", {{"aiParallel", 4}, {"defaultMarkets", {" UK", "De"}}});
    EXPECT_EQ(JSON::string(saved),
              R"({"aiModels":{"claude":"","codex":"","ollama":"llama3.1","opencode":""},"aiParallel":4,)"
              R"("aiProvider":"claude","autoCheck":"weekly","boardMetrics":["rank","demand","difficulty"],)"
              R"("checkSpeed":"normal","defaultMarkets":["gb","de"],"details":"click","launchAgent":false,)"
              R"("pushThreshold":25})");
    EXPECT_EQ(repo().settings.settings().defaultMarkets, (std::vector<std::string>{"gb", "de"}));

    struct Case {
        json args;
        std::function<void(json&)> change;
    };
    const std::vector<Case> cases = {
        {{{"aiParallel", 1}}, [](json& s) { s["aiParallel"] = 1; }},
        {{{"aiParallel", "3"}}, [](json&) {}},  // text counts as absent
        {{{"aiModel", {{"ollama", "m"}}}, {"checkSpeed", nullptr}},
         [](json& s) { s["aiModels"]["ollama"] = "m"; }},
        {{{"aiProvider", "codex"}, {"checkSpeed", "fast"}, {"autoCheck", "off"}},
         [](json& s) {
             s["aiProvider"] = "codex";
             s["checkSpeed"] = "fast";
             s["autoCheck"] = "off";
         }},
        {{{"boardMetrics", {"rank"}}, {"details", "hover"}, {"pushThreshold", 40}},
         [](json& s) {
             s["boardMetrics"] = {"rank"};
             s["details"] = "hover";
             s["pushThreshold"] = 40;
         }},
        {{{"defaultMarkets", json::array()}}, [](json& s) { s["defaultMarkets"] = json::array(); }},
        {json::object(), [](json&) {}},
    };
    json expected = saved;
    for (const auto& c : cases) {
        c.change(expected);
        EXPECT_EQ(answer("settings_save", c.args), expected) << c.args.dump();
        EXPECT_EQ(repo().settings.settings().toJson(), expected) << c.args.dump();
    }
    EXPECT_EQ(refusal("settings_save", {{"defaultMarkets", {"zz"}}}),
              "defaultMarkets: \"zz\" is not a market code (see markets_list).");
}

// The demand needed for Push is compared with demand, on its scale of 0 to
// 100: a threshold off it is refused with the range, never clamped, on the
// server's road and on the window's, and the stored one stays.
TEST_F(AccountTools, ThePushThresholdIsOnDemandsScale) {
    answer("settings_save", {{"pushThreshold", 35}});
    for (const json& threshold : {json(-5), json(101), json(9223372036854775807LL), json("-1")})
        EXPECT_EQ(
            refusal("settings_save", {{"pushThreshold", threshold}}),
            "pushThreshold is out of range: it must be a whole number from 0 to 100. Nothing was changed.")
            << threshold;
    EXPECT_EQ(repo().settings.settings().pushThreshold, 35);
    for (const int threshold : {-5, 101, std::numeric_limits<int>::max()})
        EXPECT_EQ(testsupport::errorOf<RefusalError>([&] {
                      w().setup().updateSettings([&](WrenlowSettings& s) { s.pushThreshold = threshold; });
                  }),
                  "The demand needed for Push must be a whole number from 0 to 100. Nothing was changed.");
    EXPECT_EQ(repo().settings.settings().pushThreshold, 35);
    for (const int threshold : {0, 100})
        EXPECT_EQ(answer("settings_save", {{"pushThreshold", threshold}})["pushThreshold"], threshold);
    // A stored threshold is not asked again when another setting changes.
    EXPECT_EQ(answer("settings_save", {{"aiParallel", 2}})["pushThreshold"], 100);
}

TEST_F(AccountTools, ASaveWaitsForTheWindowsWriteAndKeepsIt) {
    answer("settings_save");
    // The window's connection holds the write lock while it changes the record.
    Database window(dbPath());
    window.exec("BEGIN IMMEDIATE");
    window.run("UPDATE settings SET value=json_set(value,'$.launchAgent',json('true')) WHERE key='app'");
    auto save = std::async(std::launch::async, [&] {
        return answer("settings_save", {{"pushThreshold", 30}});
    });
    // Give the save the chance to read before the window commits; a save that
    // read outside its write would then overwrite the window's change.
    EXPECT_EQ(save.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    window.exec("COMMIT");
    const json saved = save.get();
    EXPECT_EQ(saved["launchAgent"], true);
    EXPECT_EQ(saved["pushThreshold"], 30);
    EXPECT_TRUE(repo().settings.settings().launchAgent);
}

TEST_F(AccountTools, ASaveOverADamagedRecordIsRefusedAndLeavesItAsItWas) {
    const std::string damaged = R"({"checkSpeed":"fast","autoCheck":"daily"})";
    repo().settings.setKV("app", damaged);
    EXPECT_NE(refusal("settings_save", {{"pushThreshold", 30}}).find("stored settings cannot be read"),
              std::string::npos);
    // A read that only shows a setting goes on with the defaults.
    EXPECT_EQ(answer("status")["aiProvider"], "claude");
    EXPECT_EQ(repo().settings.kv("app"), damaged);
}

TEST_F(AccountTools, JobStopFlagsTheAppsJobsOfThatKind) {
    const auto app = addTrackedApp();
    EXPECT_EQ(answer("job_stop", {{"appId", app}, {"kind", "check"}}), json({{"stopped", 0}}));
    auto untilStopped = [](std::int64_t, std::stop_token stop) -> std::optional<std::string> {
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        cv.wait(lock, stop, [] { return false; });
        return std::nullopt;
    };
    const auto check =
        w().background().startJob(app, "check", 0, std::string("Checking"), std::nullopt, untilStopped);
    const auto brainstorm =
        w().background().startJob(app, "brainstorm", 0, std::string("Thinking"), std::nullopt, untilStopped);
    EXPECT_EQ(answer("job_stop", {{"appId", std::to_string(app)}, {"kind", "check"}}),
              json({{"stopped", 1}}));
    EXPECT_EQ(waitJob(check).status, "stopped");
    EXPECT_EQ(repo().jobs.job(brainstorm)->status, "running");
    EXPECT_EQ(refusal("job_stop", {{"appId", "one"}, {"kind", "check"}}), "appId must be a number.");
    EXPECT_EQ(answer("job_stop", {{"appId", app}, {"kind", "brainstorm"}}), json({{"stopped", 1}}));
    EXPECT_EQ(waitJob(brainstorm).status, "stopped");
}

}  // namespace
