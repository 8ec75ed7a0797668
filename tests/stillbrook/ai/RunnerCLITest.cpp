#include <gtest/gtest.h>

#include <sys/stat.h>

#include "FakeTools.h"
#include "stillbrook/platform/Subprocess.h"
#include "stillbrook/platform/Words.h"

using namespace stillbrook;
using aitest::FakeTools;
using nlohmann::json;

namespace {

const std::vector<std::string> kClaudeCommon = {"--tools",
                                                "",
                                                "--strict-mcp-config",
                                                "--mcp-config",
                                                "{\"mcpServers\":{}}",
                                                "--setting-sources",
                                                "",
                                                "--disable-slash-commands",
                                                "--no-session-persistence"};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> codexExpected(const std::string& outFile, const std::vector<std::string>& tail) {
    std::vector<std::string> args = {"exec",        "--skip-git-repo-check", "--sandbox",      "read-only",
                                     "--ephemeral", "--ignore-user-config",  "--ignore-rules", "--color",
                                     "never"};
    for (const char* f : {"shell_tool", "unified_exec", "browser_use", "browser_use_external", "computer_use",
                          "in_app_browser", "apps", "plugins", "multi_agent", "image_generation", "hooks",
                          "memories", "goals", "tool_suggest", "shell_snapshot",
                          "skill_mcp_dependency_install", "tool_call_mcp_elicitation"}) {
        args.push_back("-c");
        args.push_back(std::string("features.") + f + "=false");
    }
    for (const char* a : {"-c", "mcp_servers={}", "-c", "web_search=\"disabled\"", "-c",
                          "history.persistence=\"none\"", "-c", "notify=[]", "--output-last-message"}) {
        args.push_back(a);
    }
    args.push_back(outFile);
    return concat(args, tail);
}

}  // namespace

TEST(AIArguments, ClaudeListsAreExact) {
    auto plain = AIRunner::arguments("claude", std::nullopt, std::nullopt, {});
    EXPECT_EQ(plain, concat({"-p", "--output-format", "json"}, kClaudeCommon));
    EXPECT_EQ(plain.size(), 12u);
    EXPECT_EQ(AIRunner::arguments("claude", std::string(""), std::nullopt, {}), plain);

    auto withModel = AIRunner::arguments("claude", std::string("sonnet"), std::string("/ignored"), {});
    EXPECT_EQ(withModel, concat(plain, {"--model=sonnet"}));

    auto images = AIRunner::arguments("claude", std::nullopt, std::nullopt, {"/a.png"});
    EXPECT_EQ(images,
              concat({"-p", "--input-format", "stream-json", "--output-format", "stream-json", "--verbose"},
                     kClaudeCommon));
    EXPECT_EQ(images.size(), 15u);
}

TEST(AIArguments, CodexListsAreExact) {
    auto plain = AIRunner::arguments("codex", std::nullopt, std::nullopt, {});
    EXPECT_EQ(plain, codexExpected("/dev/null", {"-"}));
    EXPECT_EQ(plain.size(), 54u);
    auto full = AIRunner::arguments("codex", std::string("gpt-5"), std::string("/tmp/x/a.txt"),
                                    {"/i/1.png", "/i/2.jpg"});
    EXPECT_EQ(full, codexExpected("/tmp/x/a.txt",
                                  {"--model=gpt-5", "--image", "/i/1.png", "--image", "/i/2.jpg", "-"}));
}

TEST(AIArguments, OtherProvidersAreRefused) {
    struct Case {
        std::string provider;
        std::string sentence;
    } cases[] = {
        {"opencode", platform::localWords(
                         "OpenCode is no longer used: it can run commands on this Mac, and the prompts carry "
                         "text from other apps' listings. Pick Claude Code, Codex or Ollama in Settings. "
                         "Nothing was changed.")},
        {"ollama", "Unknown AI provider ollama"},
        {"gemini", "Unknown AI provider gemini"},
    };
    for (const auto& c : cases) {
        try {
            AIRunner::arguments(c.provider, std::nullopt, std::nullopt, {});
            ADD_FAILURE() << c.provider;
        } catch (const AIError& e) {
            EXPECT_EQ(e.description(), c.sentence);
        }
    }
}

TEST_F(FakeTools, EnvironmentStripsKeysAndOwnVariablesAndAddsTheKeyInKeyMode) {
    testsupport::ScopedEnv a("ANTHROPIC_API_KEY", "sk-parent");
    testsupport::ScopedEnv b("ANTHROPIC_AUTH_TOKEN", "tok");
    testsupport::ScopedEnv c("OPENAI_API_KEY", "sk-openai");
    testsupport::ScopedEnv d("CODEX_API_KEY", "sk-codex-parent");
    testsupport::ScopedEnv e("TESSARINE_DB", "/secret/db.sqlite");
    testsupport::ScopedEnv f("QUILLMERE_SECRETS", "/secret/s.json");
    testsupport::ScopedEnv g("TESSARINE_IGNORE_OLD_APP", "1");
    testsupport::ScopedEnv h("LOGNAME", "");
    runner->apiKey = [](const std::string& provider) -> std::optional<std::string> {
        if (provider == "codex") return std::string("sk-user");
        if (provider == "claude") return std::string("");
        return std::nullopt;
    };
    auto expected = Subprocess::currentEnvironment();
    for (const char* k : {"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "OPENAI_API_KEY", "CODEX_API_KEY"}) {
        expected.erase(k);
    }
    // Every variable of the program's own goes, also those the test run sets.
    std::erase_if(expected, [](const auto& kv) {
        return kv.first.rfind("TESSARINE_", 0) == 0 || kv.first.rfind("QUILLMERE_", 0) == 0;
    });
    ASSERT_EQ(Subprocess::currentEnvironment().count("TESSARINE_DB"), 1u);
    expected["PATH"] = locator->environmentPATH(std::string("/x/bin/codex"));
    expected.emplace("HOME", userHomeFolder());
    expected.emplace("USER", userAccountName());

    auto claude = runner->cliEnvironment("/x/bin/codex", std::string("claude"));
    EXPECT_EQ(claude, expected);  // an empty key adds nothing; LOGNAME stays empty
    auto codex = runner->cliEnvironment("/x/bin/codex", std::string("codex"));
    auto withKey = expected;
    withKey["CODEX_API_KEY"] = "sk-user";
    EXPECT_EQ(codex, withKey);
    EXPECT_EQ(runner->cliEnvironment("/x/bin/codex", std::nullopt), expected);
}

TEST_F(FakeTools, ClaudeRunPassesExactArgumentsEnvironmentAndInput) {
    std::string tool = install("claude");
    script("claude", "run", {{"stdout", R"({"type":"result","result":"the answer","is_error":false})"}});
    testsupport::ScopedEnv key("ANTHROPIC_API_KEY", "must-not-pass");
    std::string prompt = "Line one\nLine \xC3\xA9 two";
    EXPECT_EQ(runner->run(prompt, "claude", std::string("opus"), std::nullopt, 60, {}), "the answer");

    auto recorded = calls("claude");
    ASSERT_EQ(recorded.size(), 1u);
    const auto& call = recorded[0];
    EXPECT_EQ(call["args"].get<std::vector<std::string>>(),
              concat(concat({"-p", "--output-format", "json"}, kClaudeCommon), {"--model=opus"}));
    EXPECT_EQ(call["stdin"], prompt);
    auto env = call["env"].get<std::map<std::string, std::string>>();
    EXPECT_EQ(env, runner->cliEnvironment(tool, std::string("claude")));
    EXPECT_EQ(env.count("ANTHROPIC_API_KEY"), 0u);
    EXPECT_EQ(env.count("FAKEAI_DIR"), 1u);
    EXPECT_EQ(env["PATH"].rfind(home.path().string() + "/.local/bin:", 0), 0u);
    EXPECT_EQ(call["fds"].get<std::vector<int>>(), (std::vector<int>{0, 1, 2}));

    std::string cwd = call["cwd"];
    std::string prefix = runtime.path().string() + "/qm-ai-";
    ASSERT_EQ(cwd.rfind(prefix, 0), 0u) << cwd;
    EXPECT_EQ(cwd.size(), prefix.size() + 8);
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(aitest::processGone(call["pid"]));
}

TEST_F(FakeTools, WorkFolderIsPrivate) {
    install("claude");
    script("claude", "run", {{"stdout", R"({"result":"ok"})"}});
    runner->run("p", "claude", std::nullopt, std::nullopt, 60, {});
    std::string cwd = calls("claude")[0]["cwd"];
    // The folder is gone after the run; its mode is checked on a live run's folder.
    EXPECT_FALSE(std::filesystem::exists(cwd));
    script("claude", "run", {{"stdout", R"({"result":"ok"})"}, {"sleep", 5}});
    std::thread t([&] { runner->run("p", "claude", std::nullopt, std::nullopt, 60, {}); });
    ASSERT_TRUE(waitForCalls("claude", 2));
    std::string live = calls("claude")[1]["cwd"];
    struct stat st {};
    ASSERT_EQ(::stat(live.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    t.join();
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(FakeTools, CodexAnswerFileLivesInTheWorkFolderAndIsPreferred) {
    install("codex");
    script("codex", "run", {{"answer", "from the file"}, {"stdout", "progress text"}});
    EXPECT_EQ(runner->run("p", "codex", std::nullopt, std::nullopt, 60, {}), "from the file");
    auto call = calls("codex")[0];
    auto args = call["args"].get<std::vector<std::string>>();
    std::string outFile = args[args.size() - 2];
    std::string cwd = call["cwd"];
    EXPECT_EQ(outFile.rfind(cwd + "/qm-codex-", 0), 0u) << outFile;
    EXPECT_EQ(outFile.substr(outFile.size() - 4), ".txt");
    EXPECT_EQ(args, codexExpected(outFile, {"-"}));
    EXPECT_TRUE(leftovers().empty());

    // An empty answer file: standard output is the answer.
    script("codex", "run", {{"answer", ""}, {"stdout", "from stdout"}});
    EXPECT_EQ(runner->run("p", "codex", std::nullopt, std::nullopt, 60, {}), "from stdout");
}

TEST_F(FakeTools, AnswerFileThatIsNoRegularFileNeverHangsTheRun) {
    install("codex");
    // A FIFO nobody writes to, and a link to a device without end: both used to
    // hang the run for ever. Neither counts as an answer file.
    script("codex", "run", {{"answerFifo", true}, {"stdout", "from stdout"}});
    EXPECT_EQ(runner->run("p", "codex", std::nullopt, std::nullopt, 60, {}), "from stdout");
    script("codex", "run", {{"answerLink", "/dev/zero"}, {"stdout", "from stdout"}});
    EXPECT_EQ(runner->run("p", "codex", std::nullopt, std::nullopt, 60, {}), "from stdout");
    // A link to a regular file is not followed either.
    std::ofstream(state.path() / "secret.txt") << "not the answer";
    script("codex", "run",
           {{"answerLink", (state.path() / "secret.txt").string()}, {"stdout", "from stdout"}});
    EXPECT_EQ(runner->run("p", "codex", std::nullopt, std::nullopt, 60, {}), "from stdout");
    // An answer file past the size limit is refused with its sentence.
    script("codex", "run", {{"answer", std::string(Subprocess::outputLimit + 1, 'a')}});
    EXPECT_EQ(runError("codex"), "Codex printed more than 8 MB and was stopped. Nothing was changed.");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(FakeTools, ToolPrintingWithoutEndIsStoppedAtTheLimit) {
    install("claude");
    script("claude", "run", {{"flood", true}});
    EXPECT_EQ(runError("claude"), "Claude Code printed more than 8 MB and was stopped. Nothing was changed.");
    EXPECT_TRUE(aitest::processGone(calls("claude")[0]["pid"]));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(FakeTools, GrandchildHoldingInputLeavesNoThreadProcessOrDescriptor) {
    install("claude");
    // The tool answers at once without reading its input; a background process
    // of it keeps the input pipe open and reads nothing, so a prompt larger
    // than the pipe can never be written whole.
    script("claude", "run",
           {{"readInput", false}, {"holdInput", true}, {"stdout", R"({"is_error":false,"result":"ok"})"}});
    const std::string prompt(1 << 20, 'p');
    auto count = [](const char* folder) {
        return std::distance(std::filesystem::directory_iterator(folder),
                             std::filesystem::directory_iterator());
    };
    // One run first, so that lazily made things (the limiter's, the logger's)
    // exist before counting.
    EXPECT_EQ(runner->run(prompt, "claude", std::nullopt, std::nullopt, 60, {}), "ok");
    const auto threads = count("/proc/self/task");
    const auto descriptors = count("/proc/self/fd");
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(runner->run(prompt, "claude", std::nullopt, std::nullopt, 60, {}), "ok");
    EXPECT_EQ(count("/proc/self/task"), threads);
    EXPECT_EQ(count("/proc/self/fd"), descriptors);
    std::ifstream in(state.path() / "claude.background");
    int held = 0, grandchildren = 0;
    while (in >> held) {
        ++grandchildren;
        EXPECT_TRUE(aitest::processGone(held)) << held;
    }
    EXPECT_EQ(grandchildren, 21);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(FakeTools, ClaudeAnswersAndFailures) {
    install("claude");
    install("codex");
    struct Case {
        std::string role;
        json script;
        std::string expected;  // the answer, or "!" + the failure sentence
    } cases[] = {
        {"claude", {{"stdout", R"({"result":"ok","is_error":false})"}}, "ok"},
        {"claude", {{"stdout", "plain words, not JSON"}}, "plain words, not JSON"},
        {"claude", {{"stdout", R"({"other":1})"}}, R"({"other":1})"},
        {"claude",
         {{"stdout", R"({"is_error":true})"}},
         "!Claude Code reported an error: no detail. Nothing was changed."},
        {"claude",
         {{"stdout", R"({"is_error":true,"result":"Boom!!  "})"}},
         "!Claude Code reported an error: Boom. Nothing was changed."},
        {"claude",
         {{"stdout", R"({"is_error":true,"result":"OAuth token has expired"})"}},
         "!Claude Code's sign-in has expired. In a terminal, run `claude auth login` and follow the prompts, "
         "then try "
         "again. Nothing was changed."},
        // A failed tool whose output is its own result: the answer counts.
        {"claude", {{"stdout", R"({"result":"late but fine"})"}, {"exit", 1}}, "late but fine"},
        // A failed tool that printed something that is not its result.
        {"claude",
         {{"stdout", "Thinking...\nhalf an ans"}, {"stderr", "fatal: crashed\n"}, {"exit", 2}},
         "!Claude Code stopped with an error: fatal: crashed. Nothing was changed."},
        {"codex",
         {{"stdout", "partial"}, {"exit", 1}},
         "!Codex stopped with an error (exit 1). Nothing was changed."},
        {"codex",
         {{"stderr", "first line.\n\n"}, {"exit", 1}},
         "!Codex stopped with an error: first line. Nothing was changed."},
        {"codex", {{"exit", 1}}, "!Codex stopped with an error (exit 1). Nothing was changed."},
        {"codex",
         {{"stderr", "error: unexpected argument '--ephemeral' found"}, {"exit", 2}},
         "!This version of Codex is too old for Tessarine. Update it with `brew upgrade --cask codex` or "
         "`npm install "
         "-g @openai/codex@latest`, then try again. Nothing was changed."},
        {"codex", {{"stdout", "fine"}}, "fine"},
    };
    for (const auto& c : cases) {
        script(c.role, "run", c.script);
        std::string got;
        try {
            got = runner->run("p", c.role, std::nullopt, std::nullopt, 60, {});
        } catch (const AIError& e) {
            got = "!" + e.description();
        }
        EXPECT_EQ(got, c.expected) << c.script.dump();
    }
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(FakeTools, ClaudeWithImagesUsesTheStream) {
    install("claude");
    auto png = home.path() / "shot.PNG";
    std::ofstream(png) << "PNGDATA";
    script("claude", "run",
           {{"stdout",
             "{\"type\":\"assistant\"}\n{\"type\":\"result\",\"result\":\"seen\",\"is_error\":false}\n"
             "{\"type\":\"other\"}\n"}});
    EXPECT_EQ(runner->run("look", "claude", std::nullopt, std::nullopt, 60, {png.string()}), "seen");
    auto call = calls("claude")[0];
    EXPECT_EQ(call["stdin"], AIRunner::claudeImageInput("look", {png.string()}));
    auto args = call["args"].get<std::vector<std::string>>();
    EXPECT_EQ(args[2], "stream-json");

    script("claude", "run", {{"stdout", "{\"type\":\"result\",\"is_error\":true}\n"}});
    try {
        runner->run("look", "claude", std::nullopt, std::nullopt, 60, {png.string()});
        ADD_FAILURE();
    } catch (const AIError& e) {
        EXPECT_EQ(e.description(), "Claude Code reported an error: no detail. Nothing was changed.");
    }
}

TEST_F(FakeTools, MissingAndUnknownTools) {
    EXPECT_EQ(
        runError("claude"),
        platform::localWords("Claude Code is not installed on this Mac. Settings → AI shows the install "
                             "command. Nothing was changed."));
    EXPECT_EQ(
        runError("gemini"),
        platform::localWords("gemini is not installed on this Mac. Pick Claude Code, Codex or Ollama in "
                             "Settings. Nothing was changed."));
    install("opencode");
    EXPECT_EQ(runError("opencode").rfind("OpenCode is no longer used", 0), 0u);
    EXPECT_TRUE(leftovers().empty());
}

// A tool that is found but cannot be started fails as an AI run does, so the
// callers that wait for AIError see it, and nothing is left behind.
TEST_F(FakeTools, AToolThatCannotStartFailsAsAnAIRun) {
    auto target = home.path() / ".local/bin/claude";
    std::ofstream(target) << "no program";
    std::filesystem::permissions(target, std::filesystem::perms::owner_all);
    EXPECT_EQ(runError("claude"), "Could not start claude (error 8).");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(FakeTools, TimeLimitStopsTheToolAndCleansUp) {
    install("claude");
    script("claude", "run", {{"sleep", 60}});
    EXPECT_EQ(runError("claude", 1),
              "Claude Code gave no answer in 1 second and was stopped. Nothing was changed.");
    auto call = calls("claude")[0];
    EXPECT_TRUE(aitest::processGone(call["pid"]));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(FakeTools, TimeLimitEndsAToolThatIgnoresTerm) {
    install("codex");
    script("codex", "run", {{"sleep", 60}, {"ignoreTerm", true}, {"background", true}});
    EXPECT_EQ(runError("codex", 1), "Codex gave no answer in 1 second and was stopped. Nothing was changed.");
    EXPECT_TRUE(aitest::processGone(calls("codex")[0]["pid"]));
    EXPECT_TRUE(leftovers().empty());
    std::ifstream in(state.path() / "codex.background");
    int grandchild = 0;
    in >> grandchild;
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(aitest::processGone(grandchild));
}

TEST_F(FakeTools, CancelStopsEveryRunOfTheJob) {
    install("claude");
    script("claude", "run", {{"sleep", 60}});
    std::atomic<int> cancelled{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&] {
            try {
                runner->run("p", "claude", std::nullopt, 7, 600, {});
            } catch (const CancellationError&) {
                ++cancelled;
            }
        });
    }
    ASSERT_TRUE(waitForCalls("claude", 2));
    runner->cancel(99);  // another job: nothing happens
    runner->cancel(7);
    for (auto& t : threads) t.join();
    EXPECT_EQ(cancelled.load(), 2);
    for (const auto& call : calls("claude")) EXPECT_TRUE(aitest::processGone(call["pid"]));
    EXPECT_EQ(runner->liveJobCount(), 0u);
    EXPECT_EQ(runner->limiter().inUse(), 0);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(FakeTools, StoppedRunWaitingForASlotNeverStarts) {
    makeRunner(1);
    install("claude");
    script("claude", "run", {{"sleep", 60}});
    std::thread first([&] {
        try {
            runner->run("p", "claude", std::nullopt, 1, 600, {});
        } catch (const CancellationError&) {
        }
    });
    ASSERT_TRUE(waitForCalls("claude", 1));
    std::atomic<bool> secondCancelled{false};
    std::thread second([&] {
        try {
            runner->run("p", "claude", std::nullopt, 2, 600, {});
        } catch (const CancellationError&) {
            secondCancelled = true;
        }
    });
    for (int i = 0; i < 2000 && runner->limiter().waiting() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(runner->limiter().waiting(), 1);
    runner->cancel(2);
    second.join();
    EXPECT_TRUE(secondCancelled.load());
    runner->cancel(1);
    first.join();
    EXPECT_EQ(calls("claude").size(), 1u);  // the second run never started its tool
    EXPECT_EQ(runner->limiter().inUse(), 0);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(FakeTools, CallerStopTokenCancelsARun) {
    install("codex");
    script("codex", "run", {{"sleep", 60}});
    std::stop_source source;
    std::atomic<bool> cancelled{false};
    std::thread t([&] {
        try {
            runner->run("p", "codex", std::nullopt, std::nullopt, 600, {}, source.get_token());
        } catch (const CancellationError&) {
            cancelled = true;
        }
    });
    ASSERT_TRUE(waitForCalls("codex", 1));
    source.request_stop();
    t.join();
    EXPECT_TRUE(cancelled.load());
    EXPECT_TRUE(aitest::processGone(calls("codex")[0]["pid"]));

    // Already stopped: nothing starts.
    EXPECT_THROW(runner->run("p", "codex", std::nullopt, std::nullopt, 600, {}, source.get_token()),
                 CancellationError);
    EXPECT_EQ(calls("codex").size(), 1u);
    EXPECT_TRUE(leftovers().empty());
}

TEST(AIRunnerRules, ModelNamesPolicyAndReplacementHooks) {
    auto transport = std::make_shared<MockTransport>([](const HTTPRequest&) {
        return HTTPResponse{500, {}, ""};
    });
    AIRunner runner(transport, 2, nullptr, std::make_shared<AILocator>("/nonexistent-home", std::nullopt));
    runner.locator()->setAskShell(false);
    runner.stub = [](const std::string& prompt) { return "stub:" + prompt; };

    EXPECT_TRUE(AIRunner::validModel(std::string(80, 'a')));
    EXPECT_FALSE(AIRunner::validModel(std::string(81, 'a')));
    EXPECT_FALSE(AIRunner::validModel("-x"));
    EXPECT_TRUE(AIRunner::validModel("x-"));
    EXPECT_TRUE(AIRunner::validModel("llama3.1:8b/q4_k"));
    EXPECT_FALSE(AIRunner::validModel("a b"));
    EXPECT_FALSE(AIRunner::validModel("a;rm"));
    EXPECT_EQ(runner.run("p", "claude", std::string(""), std::nullopt, 10, {}), "stub:p");

    // A long name is named by its two ends; controls and invisible
    // characters in it as escapes, so the sentence cannot act on a terminal.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"-" + std::string(50, 'm'), "-" + std::string(18, 'm') + "\u2026" + std::string(20, 'm')},
        {"evil\x1b[31m\u202Ename", "evil\\u001B[31m\\u202Ename"},
    };
    for (const auto& [name, named] : refused) {
        try {
            runner.run("p", "claude", name, std::nullopt, 10, {});
            ADD_FAILURE() << named;
        } catch (const AIError& e) {
            EXPECT_EQ(e.description(),
                      "The model name \"" + named +
                          "\" is not one Tessarine can pass on. Use letters, digits and . _ : / - only.");
        }
    }

    runner.blocked = [](const std::string& p) -> std::optional<std::string> {
        if (p == "codex") return std::string("Codex is off.");
        return std::nullopt;
    };
    try {
        runner.run("p", "codex", std::nullopt, std::nullopt, 10, {});
        ADD_FAILURE();
    } catch (const AIError& e) {
        EXPECT_EQ(e.description(), "Codex is off.");
    }
    EXPECT_EQ(runner.run("p", "claude", std::nullopt, std::nullopt, 10, {}), "stub:p");

    runner.stubWithImages = [](const std::string& p, const std::vector<std::string>& images) {
        return p == "fail" ? std::string("!fail:") : "images:" + std::to_string(images.size());
    };
    EXPECT_EQ(runner.run("p", "claude", std::nullopt, std::nullopt, 10, {}), "images:0");
    try {
        runner.run("fail", "claude", std::nullopt, std::nullopt, 10, {});
        ADD_FAILURE();
    } catch (const AIError& e) {
        EXPECT_EQ(e.description(), "");
    }
    runner.stubWithImages = nullptr;
    runner.stub = [](const std::string&) { return std::string("fail: not a failure"); };
    EXPECT_EQ(runner.run("p", "claude", std::nullopt, std::nullopt, 10, {}), "fail: not a failure");
    EXPECT_EQ(runner.limiter().inUse(), 0);
}

TEST(AIRunnerRules, DisplayNamesAndWaitWords) {
    EXPECT_EQ(AIRunner::displayName("claude"), "Claude Code");
    EXPECT_EQ(AIRunner::displayName("codex"), "Codex");
    EXPECT_EQ(AIRunner::displayName("opencode"), "OpenCode");
    EXPECT_EQ(AIRunner::displayName("ollama"), "Ollama");
    EXPECT_EQ(AIRunner::displayName("mystery"), "mystery");
    std::pair<double, const char*> words[] = {{0.3, "1 second"},  {1.49, "1 second"},     {1.5, "2 seconds"},
                                              {90, "90 seconds"}, {119.6, "120 seconds"}, {120, "2 minutes"},
                                              {150, "3 minutes"}, {600, "10 minutes"}};
    for (auto [seconds, text] : words) EXPECT_EQ(AIRunner::waitWords(seconds), text) << seconds;
}

TEST(AIRunnerRules, ClaudeStreamAndImageInput) {
    using SR = AIRunner::StreamResult;
    EXPECT_EQ(AIRunner::claudeStreamResult("{\"type\":\"result\",\"is_error\":true}"),
              (SR{std::nullopt, true}));
    EXPECT_EQ(AIRunner::claudeStreamResult("{\"type\":\"assistant\"}\n"), (SR{std::nullopt, false}));
    EXPECT_EQ(AIRunner::claudeStreamResult(
                  "{\"type\":\"result\",\"result\":\"a\"}\r\n\u2028{\"type\":\"x\"}\nnot json"),
              (SR{std::string("a"), false}));
    EXPECT_EQ(AIRunner::claudeStreamResult(
                  "{\"type\":\"result\",\"result\":\"first\"}\n{\"type\":\"result\",\"result\":"
                  "\"last\",\"is_error\":\"yes\"}"),
              (SR{std::string("last"), false}));

    testsupport::TempDir dir;
    std::ofstream(dir / "a.PNG") << "ab";
    std::ofstream(dir / "b.heic") << "abc";
    std::ofstream(dir / "noext") << "a";
    std::string input =
        AIRunner::claudeImageInput("hi", {(dir / "a.PNG").string(), (dir / "missing.png").string(),
                                          (dir / "b.heic").string(), (dir / "noext").string()});
    ASSERT_EQ(input.back(), '\n');
    EXPECT_EQ(std::count(input.begin(), input.end(), '\n'), 1);
    auto message = json::parse(input);
    json expected = {
        {"type", "user"},
        {"message",
         {{"role", "user"},
          {"content",
           {{{"type", "text"}, {"text", "hi"}},
            {{"type", "image"},
             {"source", {{"type", "base64"}, {"media_type", "image/png"}, {"data", "YWI="}}}},
            {{"type", "image"},
             {"source", {{"type", "base64"}, {"media_type", "image/jpeg"}, {"data", "YWJj"}}}},
            {{"type", "image"},
             {"source", {{"type", "base64"}, {"media_type", "image/jpeg"}, {"data", "YQ=="}}}}}}}}};
    EXPECT_EQ(message, expected);
    auto alone = json::parse(AIRunner::claudeImageInput("hi", {(dir / "missing.png").string()}));
    EXPECT_EQ(alone["message"]["content"].size(), 1u);
}
