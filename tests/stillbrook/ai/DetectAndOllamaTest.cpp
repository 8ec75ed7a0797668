/*
 * Checks how AIRunner talks to an Ollama server over HTTP, and how it finds out which AI tools are
 * installed and signed in. The Ollama fixture points a real curl transport at a loopback server
 * that records requests and gives whatever answer the test has set. Tests on FakeTools install
 * scripted programs, let the runner start them and read back the calls they received. What
 * detection finds becomes an AIProviderStatus, which AIRoute turns into the sentence for the user;
 * those two and the sign-in parsers are also tested directly.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "FakeTools.h"
#include "LoopbackServer.h"
#include "stillbrook/ai/AIRoute.h"
#include "stillbrook/platform/Words.h"

using namespace stillbrook;
using aitest::FakeTools;
using nlohmann::json;

namespace {

// The request handlers capture this fixture and run on the server's side while a test waits in
// run(), so TearDown stops the server before the members they use are destroyed.
class Ollama : public ::testing::Test {
protected:
    testsupport::LoopbackServer server;
    // Guards bodies while handlers add to it. The tests read the list without it, but only after
    // the runner's calls have returned.
    std::mutex lock;
    std::vector<json> bodies;
    // Status and body are read when a request arrives, so a test changes them between calls and
    // the next answer follows.
    int generateStatus = 200;
    std::string generateBody = R"({"response":"  hi there "})";
    std::shared_ptr<CurlTransport> transport = std::make_shared<CurlTransport>(30);
    std::unique_ptr<AIRunner> runner;

    void SetUp() override {
        server.server().Post("/api/generate", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard g(lock);
                bodies.push_back(json::parse(req.body));
                EXPECT_EQ(req.get_header_value("Content-Type"), "application/json");
            }
            res.status = generateStatus;
            res.set_content(generateBody, "application/json");
        });
        server.server().Get("/api/tags", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"models":[{"name":"llama3.1:8b"},{"size":1},{"name":"qwen3"}]})",
                            "application/json");
        });
        // The routes are registered before the server starts, and it runs before its address is
        // handed to the runner below.
        server.start();
        runner = std::make_unique<AIRunner>(transport, 2, nullptr,
                                            std::make_shared<AILocator>("/nonexistent-home", std::nullopt));
        runner->locator()->setAskShell(false);
        runner->setOllamaBase(server.base());
    }
    void TearDown() override { server.stop(); }

    // Gives the description of the AIError that the call throws, or a fixed marker if it throws
    // nothing, so a call that wrongly succeeds shows up in the comparison. Other exceptions pass
    // through and fail the test.
    std::string failure(std::function<void()> call) {
        try {
            call();
        } catch (const AIError& e) {
            return e.description();
        }
        return "<no error>";
    }
};

}  // namespace

TEST_F(Ollama, SendsOneCompleteJSONRequest) {
    // The answer comes back with its spaces, as the caller gets exactly the text in `response`.
    EXPECT_EQ(runner->run("Prompt", "ollama", std::nullopt, 5, 1, {}), "  hi there ");
    testsupport::TempDir dir;
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the runner reads the file.
    std::ofstream(dir / "a.png") << "ab";
    runner->run("P2", "ollama", std::string("qwen3"), std::nullopt, 1,
                {(dir / "a.png").string(), (dir / "missing.png").string()});
    // When none of the files given can be read, the request still goes out, with an empty image
    // list. The first request, given no images at all, has no such field.
    runner->run("P3", "ollama", std::string("qwen3"), std::nullopt, 1, {(dir / "missing.png").string()});
    // An ASSERT, because the indexing below would run past the end if a request were missing.
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[0],
              json::parse(R"({"model":"llama3.1","prompt":"Prompt","stream":false,"format":"json"})"));
    // `YWI=` is the base64 form of the two bytes `ab`. The missing file is passed over without an
    // error and leaves no gap in the list.
    EXPECT_EQ(bodies[1]["images"], json::parse(R"(["YWI="])"));
    EXPECT_EQ(bodies[1]["model"], "qwen3");
    EXPECT_EQ(bodies[2]["images"], json::array());
}

TEST_F(Ollama, StatusSentences) {
    generateStatus = 404;
    // The 404 sentence names the model twice, once as what is missing and once in the command that
    // fetches it.
    EXPECT_EQ(failure([&] { runner->run("p", "ollama", std::string("mist"), std::nullopt, 1, {}); }),
              "Ollama does not have the model mist. Pull it with `ollama pull mist` or change the model in "
              "Settings.");
    generateStatus = 500;
    EXPECT_EQ(failure([&] { runner->run("p", "ollama", std::nullopt, std::nullopt, 1, {}); }),
              "Ollama answered HTTP 500");
    generateStatus = 200;
    // All four come with status 200 but hold no usable text: no JSON, a number, another key, and
    // an array in place of an object. Each is an error that names the status.
    for (const char* body : {"not json", R"({"response":3})", R"({"other":"x"})", R"(["response"])"}) {
        generateBody = body;
        EXPECT_EQ(failure([&] { runner->run("p", "ollama", std::nullopt, std::nullopt, 1, {}); }),
                  "Ollama answered HTTP 200")
            << body;
    }
    // An empty string is still a string, so it counts as an answer, unlike a missing field.
    generateBody = R"({"response":""})";
    EXPECT_EQ(runner->run("p", "ollama", std::nullopt, std::nullopt, 1, {}), "");
}

// A loopback port that nothing listens on.
int closedPort() {
    // The socket is bound but never set to listen, and closed once its port number is known, so a
    // connection to that port is refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname then writes the chosen number back
    // into addr.
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // The port is held in network byte order and has to be turned round before it can go into a
    // URL.
    return ntohs(addr.sin_port);
}

TEST_F(Ollama, NothingListening) {
    // The sentences below name localhost:11434 although the runner asks another port: the address
    // in them is fixed text.
    runner->setOllamaBase("http://127.0.0.1:" + std::to_string(closedPort()));
    EXPECT_EQ(
        failure([&] { runner->run("p", "ollama", std::nullopt, std::nullopt, 1, {}); }),
        "Ollama is not running (nothing answers at localhost:11434). Start it, or pick another AI tool in "
        "Settings.");
    // The statuses come in a fixed order, claude, codex, ollama, so index 2 is the server.
    auto statuses = runner->detect(true);
    EXPECT_EQ(statuses[2], AIProviderStatus::make("ollama", false, std::nullopt, std::nullopt, {},
                                                  "Not running at localhost:11434", AISignIn::notInstalled));
    EXPECT_EQ(AIRoute::statusLine(statuses[2]), "Not running");
}

TEST_F(FakeTools, DetectionReadsToolsAndServerAndCachesForAMinute) {
    testsupport::LoopbackServer server;
    server.server().Get("/api/tags", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"models":[{"name":"a"},{"name":"b"}]})", "application/json");
    });
    server.start();
    auto curl = std::make_shared<CurlTransport>(30);
    // A runner of the test's own: it shares the fixture's locator, so it finds the scripted tools,
    // but has a real transport to reach the loopback server.
    AIRunner r(curl, 2, nullptr, locator);
    r.setOllamaBase(server.base());
    auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    // The clock reads `now` by reference, so changing the variable below moves the runner's time
    // without waiting.
    r.setNow([&] { return now; });

    std::string claude = install("claude");
    std::string codex = install("codex");
    // Longer than the 60 characters kept of a version, to show the cut.
    std::string longVersion(100, 'v');
    // The version is the first line that is not blank, without the spaces around it.
    script("claude", "version", {{"stdout", "\n\n  2.1.0 (Claude Code)\n"}, {"readInput", false}});
    script("claude", "auth",
           {{"stdout", R"({"loggedIn":true,"authMethod":"claude.ai","subscriptionType":"max"})"},
            {"readInput", false}});
    script("codex", "version", {{"stdout", longVersion}, {"readInput", false}});
    // This answer comes on standard error with exit status 1; both are part of the reading, and it
    // gives signed out and not a failed detection.
    script("codex", "login", {{"stderr", "Not logged in"}, {"exit", 1}, {"readInput", false}});

    auto statuses = r.detect(false);
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[0], AIProviderStatus::make("claude", true, claude, std::string("2.1.0 (Claude Code)"),
                                                  {"opus", "sonnet", "haiku"}, std::nullopt, AISignIn::plan,
                                                  std::string("Max")));
    EXPECT_TRUE(statuses[0].ready());
    EXPECT_EQ(AIRoute::statusLine(statuses[0]), "Signed in with your Claude plan (Max)");
    EXPECT_EQ(statuses[1].signIn, AISignIn::signedOut);
    EXPECT_EQ(statuses[1].version, std::string(60, 'v'));
    EXPECT_FALSE(statuses[1].ready());
    // The status shows the usual address, not the loopback one that was really asked.
    EXPECT_EQ(statuses[2], AIProviderStatus::make("ollama", true, std::string("http://localhost:11434"),
                                                  std::nullopt, {"a", "b"}, std::nullopt, AISignIn::unknown));
    EXPECT_TRUE(statuses[2].ready());
    EXPECT_EQ(AIRoute::statusLine(statuses[2]), "Running \u00b7 2 models");

    // The probes get the tool's environment without a key.
    auto probe = calls("claude")[0];
    using Env = std::map<std::string, std::string>;
    // The probe must see exactly what cliEnvironment builds, so nothing else from the test's own
    // environment reaches the tool.
    EXPECT_EQ(probe["env"].get<Env>(), r.cliEnvironment(claude, std::nullopt));

    std::size_t probes = calls("claude").size() + calls("codex").size();
    // Two tools with two calls each, one for the version and one for the sign-in.
    EXPECT_EQ(probes, 4u);
    now += std::chrono::seconds(10);
    // Ten seconds later the stored result is returned; the count of calls further down shows that
    // no tool was started for it.
    EXPECT_EQ(r.detect(false), statuses);
    now -= std::chrono::seconds(3600);  // a clock set back counts as fresh
    EXPECT_EQ(r.detect(false), statuses);
    EXPECT_EQ(calls("claude").size() + calls("codex").size(), probes);

    // Counted from the first detection the clock now stands at 10 - 3600 + 3661 = 71 seconds, past
    // the minute, so all four probes run again.
    now += std::chrono::seconds(3600 + 61);
    r.detect(false);
    EXPECT_EQ(calls("claude").size() + calls("codex").size(), probes + 4);
    r.detect(true);  // within the minute, but forced
    EXPECT_EQ(calls("claude").size() + calls("codex").size(), probes + 8);
    server.stop();
}

TEST_F(FakeTools, DetectionWithNothingInstalled) {
    auto statuses = runner->detect(false);  // the mock transport answers 500
    EXPECT_EQ(statuses[0],
              AIProviderStatus::make("claude", false, std::nullopt, std::nullopt, {"opus", "sonnet", "haiku"},
                                     "Not installed", AISignIn::notInstalled));
    // The models of a command-line tool are a fixed list, so they are there even when the tool is
    // not.
    EXPECT_EQ(statuses[1].models, (std::vector<std::string>{"gpt-5-codex", "gpt-5"}));
    // An answer of 500 differs from no answer at all: the address stays in the status and there is
    // no sentence about the server not running, yet it does not count as installed.
    EXPECT_EQ(statuses[2], AIProviderStatus::make("ollama", false, std::string("http://localhost:11434"),
                                                  std::nullopt, {}, std::nullopt, AISignIn::notInstalled));
    for (const auto& s : statuses) EXPECT_FALSE(s.ready());
    // No base was set in this test, so the request shows the default address.
    EXPECT_EQ(transport->log()[0].url, "http://localhost:11434/api/tags");
    EXPECT_EQ(transport->log()[0].timeout, 5.0);
}

TEST(SignIn, ClaudeAndCodexReadings) {
    using S = AIRunner::SignIn;
    // The second argument is the tool's exit status. All the readings below are for 0, so the text
    // alone decides them.
    auto claude = [](const std::string& text) { return AIRunner::parseClaudeAuth(text, 0); };
    EXPECT_EQ(claude(R"({"loggedIn":true,"authMethod":"OAuth","subscriptionType":"pro"})"),
              (S{AISignIn::plan, std::string("Pro")}));
    // `api_key` and `console` both mean a key billed per use. A method the parser does not know
    // counts as a plan without a name.
    EXPECT_EQ(claude(R"({"loggedIn":true,"authMethod":"api_key"})"), (S{AISignIn::apiKey, std::nullopt}));
    EXPECT_EQ(claude(R"({"loggedIn":true,"authMethod":"console"})"), (S{AISignIn::apiKey, std::nullopt}));
    EXPECT_EQ(claude(R"({"loggedIn":true,"authMethod":"thirdParty"})"), (S{AISignIn::plan, std::nullopt}));
    // Signed out wins over the subscription, which is dropped and not shown as a plan.
    EXPECT_EQ(claude(R"({"loggedIn":false,"subscriptionType":"max"})"),
              (S{AISignIn::signedOut, std::nullopt}));
    // Lines before the object are passed over, but a brace in them spoils the reading, as the next
    // case shows.
    EXPECT_EQ(claude("Checking...\n{\"loggedIn\":false}\n"), (S{AISignIn::signedOut, std::nullopt}));
    EXPECT_EQ(claude("warn {x}\n{\"loggedIn\":false}"), std::nullopt);
    // loggedIn has to be a real boolean; the text "yes" gives no reading rather than a guess.
    EXPECT_EQ(claude(R"({"loggedIn":"yes"})"), std::nullopt);
    EXPECT_EQ(claude(R"({"other":1})"), std::nullopt);
    EXPECT_EQ(claude("{\"loggedIn\":true}\nerror on stderr"), std::nullopt);

    EXPECT_EQ(AIRunner::parseCodexLogin("Logged in using ChatGPT", 0), AISignIn::plan);
    EXPECT_EQ(AIRunner::parseCodexLogin("Logged in using an API key - sk-...", 0), AISignIn::apiKey);
    EXPECT_EQ(AIRunner::parseCodexLogin("Not logged in", 1), AISignIn::signedOut);
    // A usage error says nothing about the account, so it stays unknown. With no text at all the
    // exit status decides: 1 is signed out, 0 is unknown.
    EXPECT_EQ(AIRunner::parseCodexLogin("error: unexpected argument 'status'", 2), AISignIn::unknown);
    EXPECT_EQ(AIRunner::parseCodexLogin("", 1), AISignIn::signedOut);
    EXPECT_EQ(AIRunner::parseCodexLogin("", 0), AISignIn::unknown);
}

TEST_F(FakeTools, SignInStateThroughTheTools) {
    std::string claude = install("claude");
    std::string codex = install("codex");
    auto env = runner->cliEnvironment(claude, std::nullopt);
    script("claude", "auth", {{"stdout", R"({"loggedIn":true})"}, {"stderr", "note"}, {"readInput", false}});
    // Standard error after the JSON makes the reading fail.
    EXPECT_EQ(AIRunner::signInState("claude", claude, env),
              (AIRunner::SignIn{AISignIn::unknown, std::nullopt}));
    EXPECT_EQ(calls("claude")[0]["args"], json::parse(R"(["auth","status","--json"])"));
    script("codex", "login", {{"stdout", "Logged in using ChatGPT"}, {"readInput", false}});
    EXPECT_EQ(AIRunner::signInState("codex", codex, env), (AIRunner::SignIn{AISignIn::plan, std::nullopt}));
    EXPECT_EQ(calls("codex")[0]["args"], json::parse(R"(["login","status"])"));
    // Ollama has no sign-in to ask about, so the state is unknown whatever path is given.
    EXPECT_EQ(AIRunner::signInState("ollama", codex, env),
              (AIRunner::SignIn{AISignIn::unknown, std::nullopt}));
    // A program that cannot be started gives unknown too, not an exception.
    EXPECT_EQ(AIRunner::signInState("claude", "/nonexistent/claude", env),
              (AIRunner::SignIn{AISignIn::unknown, std::nullopt}));
}

TEST(ProviderStatus, JSONFormAndReadiness) {
    // With no sign-in given, an installed tool is unknown and still counts as ready, so a state
    // that could not be read does not block it. A tool that is not installed gets notInstalled, as
    // the last check shows.
    auto s = AIProviderStatus::make("claude", true, std::string("/p/claude"), std::nullopt, {"opus"});
    EXPECT_EQ(s.signIn, AISignIn::unknown);
    EXPECT_TRUE(s.ready());
    // Optional fields without a value are left out of the JSON and not written as null; version,
    // detail and plan are missing here.
    EXPECT_EQ(
        s.toJson(),
        json::parse(
            R"({"provider":"claude","installed":true,"path":"/p/claude","models":["opus"],"signIn":"unknown"})"));
    EXPECT_EQ(AIProviderStatus::fromJson(s.toJson()), s);
    // signIn is required when reading back: without it, or with a word that is no known state,
    // there is no result at all.
    EXPECT_FALSE(
        AIProviderStatus::fromJson(json::parse(R"({"provider":"claude","installed":true,"models":[]})")));
    EXPECT_FALSE(AIProviderStatus::fromJson(
        json::parse(R"({"provider":"claude","installed":true,"models":[],"signIn":"weird"})")));
    EXPECT_EQ(AIProviderStatus::make("codex", false).signIn, AISignIn::notInstalled);
}

TEST(Routes, TextsAndStatusLines) {
    // This provider has a title but no texts or commands of its own; they come back empty or
    // absent, not as an error.
    EXPECT_EQ(AIRoute::title("opencode"), "OpenCode");
    EXPECT_EQ(AIRoute::detail("opencode"), "");
    EXPECT_EQ(AIRoute::installCommand("opencode"), std::nullopt);
    EXPECT_EQ(AIRoute::installCommand("claude"), "curl -fsSL https://claude.ai/install.sh | bash");
    EXPECT_EQ(AIRoute::signInCommand("codex"), "codex login");
    auto ollama = [](bool installed, std::vector<std::string> models) {
        return AIProviderStatus::make("ollama", installed, std::nullopt, std::nullopt, std::move(models));
    };
    EXPECT_EQ(AIRoute::statusLine(ollama(true, {"a"})), "Running \u00b7 1 model");
    EXPECT_EQ(AIRoute::statusLine(ollama(true, {})), "Running, no models pulled");
    // Not installed decides the line, even when models are listed.
    EXPECT_EQ(AIRoute::statusLine(ollama(false, {"a"})), "Not running");
    auto tool = [](std::string p, AISignIn s, std::optional<std::string> plan = {}) {
        return AIProviderStatus::make(std::move(p), true, std::nullopt, std::nullopt, {}, std::nullopt, s,
                                      plan);
    };
    EXPECT_EQ(AIRoute::statusLine(tool("codex", AISignIn::plan, "Pro")),
              "Signed in with your ChatGPT plan (Pro)");
    EXPECT_EQ(AIRoute::statusLine(tool("claude", AISignIn::plan)), "Signed in with your Claude plan");
    EXPECT_EQ(AIRoute::statusLine(tool("claude", AISignIn::apiKey)),
              "Signed in with an API key (billed per use)");
    EXPECT_EQ(AIRoute::statusLine(tool("claude", AISignIn::signedOut)), "Installed, not signed in");
    EXPECT_EQ(AIRoute::statusLine(tool("claude", AISignIn::unknown)),
              "Installed. Press Test to check the sign-in");
    // The line follows the sign-in state here, although make was told that the tool is installed.
    EXPECT_EQ(AIRoute::statusLine(tool("claude", AISignIn::notInstalled)), "Not installed");
}

TEST(Routes, FixedTextsOfEachRoute) {
    struct Row {
        const char* provider;
        std::string title;
        std::string detail;
        std::optional<std::string> alternative;
        std::optional<std::string> signIn;
    };
    // The Ollama texts go through localWords because the wording names the machine; the
    // expectation takes the same way and so fits each platform. In the last row an unknown
    // provider gets its own name as title.
    const Row rows[] = {
        {"claude", "Claude Code (your Claude plan or API key)",
         "Signed in with your Claude Pro or Max plan, or with your own Anthropic API key",
         "or: npm install -g @anthropic-ai/claude-code", "claude auth login"},
        {"codex", "Codex CLI (your ChatGPT plan or API key)",
         "Signed in with your ChatGPT Plus or Pro plan, or with your own OpenAI API key", std::nullopt,
         "codex login"},
        {"ollama", platform::localWords("Ollama (a model on this Mac)"),
         platform::localWords("Runs on this Mac. Slower, and the writing is less sharp"), std::nullopt,
         std::nullopt},
        {"mystery", "mystery", "", std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.provider);
        EXPECT_EQ(AIRoute::title(row.provider), row.title);
        EXPECT_EQ(AIRoute::detail(row.provider), row.detail);
        EXPECT_EQ(AIRoute::installAlternative(row.provider), row.alternative);
        EXPECT_EQ(AIRoute::signInCommand(row.provider), row.signIn);
    }
    EXPECT_EQ(AIRoute::installCommand("codex"), "npm install -g @openai/codex");
    EXPECT_EQ(AIRoute::installCommand("ollama"), std::nullopt);
    // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(AIRoute::terminalSteps,
                 "Open a terminal, paste the command, and follow the prompts. Then press Check again.");
}

TEST_F(FakeTools, RouteTestResults) {
    EXPECT_EQ((AITestResult{true, 0.04, "ready"}).line(), "Answered in 0.0 s");
    // 3.25 is exact in binary, so this is a true tie, and it goes to the even digit: 3.2 and not
    // 3.3.
    EXPECT_EQ((AITestResult{true, 3.25, "ready"}).line(), "Answered in 3.2 s");

    // The tool is not installed yet, but the message is about the name, so the name is checked
    // first. One that begins with a dash could be taken for an option on the command line.
    auto bad = runner->test("claude", std::string("-bad"), 120);
    EXPECT_FALSE(bad.ok);
    // rfind from position 0 finds a match only at the start, so this asks whether the text begins
    // that way.
    EXPECT_EQ(bad.text.rfind("The model name \"-bad\"", 0), 0u);
    EXPECT_FALSE(bad.needsSignIn());
    EXPECT_TRUE(calls("claude").empty());

    install("claude");
    script("claude", "run", {{"stderr", "Error: OAuth token has expired"}, {"exit", 1}});
    auto expired = runner->test("claude", std::nullopt, 120);
    EXPECT_FALSE(expired.ok);
    // The tool only reports failure; that a new sign-in would help is read from the words of its
    // error.
    EXPECT_TRUE(expired.needsSignIn());
    EXPECT_EQ(calls("claude")[0]["stdin"], "Reply with the single word: ready");

    // The tool ends well, but only a line break is left as its answer. Trimmed, that is nothing,
    // and an empty answer does not pass the test.
    script("claude", "run", {{"stdout", R"({"result":"\n"})"}});
    auto empty = runner->test("claude", std::nullopt, 120);
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.text, "");

    script("claude", "run", {{"stdout", json{{"result", "  " + std::string(200, 'r') + "\n"}}.dump()}});
    auto longAnswer = runner->test("claude", std::nullopt, 120);
    EXPECT_TRUE(longAnswer.ok);
    // The spaces are trimmed before the cut, so all 80 characters kept come from the answer
    // itself.
    EXPECT_EQ(longAnswer.text, std::string(80, 'r'));

    script("claude", "run", {{"sleep", 30}});
    // The limit of 1 runs out long before the script's sleep of 30, so the run is cut off. That is
    // a failure, but not one a sign-in would cure.
    auto slow = runner->test("claude", std::nullopt, 1);
    EXPECT_FALSE(slow.ok);
    EXPECT_FALSE(slow.needsSignIn());
    EXPECT_TRUE(leftovers().empty());
}
