#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "LoopbackServer.h"
#include "stillbrook/ai/AIKeys.h"
#include "stillbrook/ai/AILocator.h"
#include "stillbrook/ai/AIPolicy.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/secrets/MemorySecretStore.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"

using namespace stillbrook;

TEST(AIPolicyDocument, ParseAndRefusals) {
    auto policy = AIPolicy::parse(
        R"({"codex":{"enabled":false},"claude":{"enabled":false,"message":"  We paused it.\n "},"ollama":{"enabled":"no"},"opencode":{"enabled":false}})");
    ASSERT_TRUE(policy);
    EXPECT_EQ(policy->providers.size(), 2u);
    EXPECT_EQ(policy->offMessage("codex"),
              "Codex is switched off in Tessarine for now. Pick another route in Settings \u2192 AI.");
    EXPECT_EQ(policy->offMessage("claude"), "We paused it. Pick another route in Settings \u2192 AI.");
    EXPECT_EQ(policy->offMessage("ollama"), std::nullopt);
    EXPECT_TRUE(policy->enabled("ollama"));
    EXPECT_FALSE(policy->enabled("codex"));
    EXPECT_TRUE(policy->enabled("opencode"));

    auto blank = AIPolicy::parse(R"({"claude":{"enabled":false,"message":"   "}})");
    EXPECT_EQ(blank->offMessage("claude"),
              "Claude Code is switched off in Tessarine for now. Pick another route in Settings \u2192 AI.");
    auto longMessage = AIPolicy::parse(
        nlohmann::json{{"claude", {{"enabled", false}, {"message", std::string(500, 'm')}}}}.dump());
    EXPECT_EQ(longMessage->providers["claude"].message, std::string(300, 'm'));
    EXPECT_EQ(AIPolicy::parse("{}"), AIPolicy{});
    EXPECT_FALSE(AIPolicy::parse("[]"));
    EXPECT_FALSE(AIPolicy::parse("<html>"));
}

TEST(AIPolicyDocument, MessageIsPlainText) {
    auto policy = AIPolicy::parse(
        R"({"codex":{"enabled":false,"message":"<b>Paused</b> until\n\tMonday\u202e.<a href='x'>Read</a>"}})");
    EXPECT_EQ(policy->providers["codex"].message, "Paused until Monday.Read");
    auto math = AIPolicy::parse(R"({"codex":{"enabled":false,"message":"Needs version >= 2 < 3"}})");
    EXPECT_EQ(math->providers["codex"].message, "Needs version >= 2 < 3");
}

TEST(AIPolicyDocument, KeptCopyRoundTrip) {
    auto policy =
        *AIPolicy::parse(R"({"codex":{"enabled":false,"message":"a/b"},"claude":{"enabled":true}})");
    EXPECT_EQ(policy.storedText(),
              R"({"providers":{"claude":{"enabled":true},"codex":{"enabled":false,"message":"a/b"}}})");
    EXPECT_EQ(AIPolicy::fromStored(policy.storedText()), policy);
    EXPECT_EQ(AIPolicy::fromStored(std::nullopt), AIPolicy{});
    EXPECT_EQ(AIPolicy::fromStored(std::string("garbage")), AIPolicy{});
    EXPECT_EQ(AIPolicy::fromStored(std::string(R"({"providers":{"codex":{}}})")), AIPolicy{});
}

TEST(AIPolicyDocument, RefreshKeepsTheLastGoodCopy) {
    testsupport::LoopbackServer server;
    std::string document = R"({"codex":{"enabled":false}})";
    int status = 200;
    std::vector<std::string> agents;
    server.server().Get("/config/ai.json", [&](const httplib::Request& req, httplib::Response& res) {
        agents.push_back(req.get_header_value("User-Agent"));
        EXPECT_EQ(req.get_header_value("Accept"), "application/json");
        res.status = status;
        res.set_content(document, "application/json");
    });
    server.start();
    Hosts hosts = Hosts::current();
    hosts.aiPolicy = server.base();
    ScopedHosts scoped(hosts);
    CurlTransport transport(8);

    std::optional<std::string> kept;
    auto load = [&] { return kept; };
    auto save = [&](const std::string& text) { kept = text; };

    auto first = AIPolicy::refresh(transport, load, save);
    EXPECT_FALSE(first.enabled("codex"));
    EXPECT_EQ(kept, first.storedText());
    EXPECT_EQ(agents, (std::vector<std::string>{"Tessarine/1.1.0"}));

    status = 404;
    EXPECT_EQ(AIPolicy::refresh(transport, load, save), first);
    status = 200;
    document = "<html>oops</html>";
    EXPECT_EQ(AIPolicy::refresh(transport, load, save), first);
    EXPECT_EQ(AIPolicy::fromStored(kept), first);

    document = "{}";
    EXPECT_EQ(AIPolicy::refresh(transport, load, save), AIPolicy{});
    EXPECT_EQ(AIPolicy::fromStored(kept), AIPolicy{});

    // A failed write keeps only the persistence from happening.
    document = R"({"claude":{"enabled":false}})";
    auto refused =
        AIPolicy::refresh(transport, load, [](const std::string&) { throw std::runtime_error("disk"); });
    EXPECT_FALSE(refused.enabled("claude"));
    server.stop();
    EXPECT_EQ(AIPolicy::refresh(transport, load, save), AIPolicy{});  // unreachable: the kept copy
}

TEST(AIPolicyDocument, OnlyVerifiedHTTPSOrLoopback) {
    std::vector<std::string> asked;
    MockTransport transport([&](const HTTPRequest& r) {
        asked.push_back(r.url);
        return HTTPResponse{200, {}, R"({"codex":{"enabled":false}})"};
    });
    Hosts hosts = Hosts::current();
    hosts.aiPolicy = "http://policy.example.com";
    {
        ScopedHosts scoped(hosts);
        EXPECT_EQ(AIPolicy::refresh(transport, nullptr, nullptr), AIPolicy{});
    }
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(AIPolicy::url().substr(0, 8), "https://");
    EXPECT_EQ(AIPolicy::url().substr(AIPolicy::url().size() - 15), "/config/ai.json");
    AIPolicy::refresh(transport, nullptr, nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], AIPolicy::url());
}

TEST(AIKeys, SaveTrimRemoveAndHook) {
    auto store = std::make_shared<MemorySecretStore>();
    EXPECT_EQ(AIKeys::account("claude"), "ai.apikey.claude");
    AIKeys::save(*store, "claude", std::string("  sk-ant-123 \n"));
    EXPECT_EQ(store->get("ai.apikey.claude"), "sk-ant-123");
    EXPECT_TRUE(AIKeys::has(*store, "claude"));

    std::map<std::string, bool> keyMode;
    auto hook = AIKeys::hook(store, [&](const std::string& p) { return keyMode.count(p) && keyMode[p]; });
    EXPECT_EQ(hook("claude"), std::nullopt);  // key mode off: the key stays stored
    keyMode["claude"] = true;
    EXPECT_EQ(hook("claude"), "sk-ant-123");
    keyMode["codex"] = true;
    EXPECT_EQ(hook("codex"), std::nullopt);  // key mode on, no key

    AIKeys::save(*store, "claude", std::string("   "));
    EXPECT_FALSE(AIKeys::has(*store, "claude"));
    AIKeys::save(*store, "codex", std::string("k"));
    AIKeys::save(*store, "codex", std::nullopt);
    EXPECT_FALSE(AIKeys::has(*store, "codex"));
}

TEST(AIKeys, UnknownProvidersAreRefused) {
    MemorySecretStore store;
    for (const char* provider : {"gemini", "", "claude.x", "../claude"}) {
        try {
            AIKeys::save(store, provider, std::string("k"));
            ADD_FAILURE() << provider;
        } catch (const AIError& e) {
            EXPECT_EQ(e.description(),
                      "Unknown AI provider " + std::string(provider) + ". Nothing was changed.");
        }
    }
    EXPECT_EQ(store.get("ai.apikey.gemini"), std::nullopt);
}

TEST(AIKeys, KeyReachesTheToolEnvironmentOnlyInKeyMode) {
    auto store = std::make_shared<MemorySecretStore>();
    AIKeys::save(*store, "claude", std::string("sk-1"));
    bool keyMode = false;
    auto transport = std::make_shared<MockTransport>([](const HTTPRequest&) { return HTTPResponse{}; });
    AIRunner runner(transport, 1, nullptr, std::make_shared<AILocator>("/nonexistent-home", std::nullopt));
    runner.apiKey = AIKeys::hook(store, [&](const std::string&) { return keyMode; });
    EXPECT_EQ(runner.cliEnvironment("/t/claude", std::string("claude")).count("ANTHROPIC_API_KEY"), 0u);
    keyMode = true;
    EXPECT_EQ(runner.cliEnvironment("/t/claude", std::string("claude"))["ANTHROPIC_API_KEY"], "sk-1");
}
