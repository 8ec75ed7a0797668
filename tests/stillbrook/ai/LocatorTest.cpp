/*
 * Tests how AILocator finds a command-line tool and builds the PATH for it, first from known
 * folders and then by asking the login shell. Each test has its own temporary home, in which a
 * fake shell reads its replies from one file and logs the commands it is given to another. Tests
 * write the script and any tool files, query the locator, and then often count the logged
 * commands, which shows whether an answer was remembered or asked for again. After a change on
 * disk, refresh() makes the locator look anew.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "stillbrook/ai/AILocator.h"

using namespace stillbrook;
namespace fs = std::filesystem;

namespace {

class Locator : public ::testing::Test {
protected:
    testsupport::TempDir home;
    std::string shell;

    void SetUp() override {
        shell = (home.path() / "fake-login-shell").string();
        fs::create_symlink(FAKE_AI_TOOL, shell);
    }

    // Creates missing parent folders and returns the path as text, ready to compare with what the
    // locator reports. The stream is a temporary, so the file is closed before its permissions
    // change.
    std::string executable(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\n";
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }

    // Replaces the whole earlier script, so replies not repeated in the new one are gone.
    void shellScript(const nlohmann::json& script) {
        std::ofstream(home.path() / ".fakeshell.json") << script.dump();
    }

    // One entry per logged line. A log that does not exist yet reads as empty, which is what a
    // test sees when the shell was never started.
    std::vector<std::string> shellCalls() {
        std::vector<std::string> lines;
        std::ifstream in(home.path() / ".fakeshell.calls");
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        return lines;
    }
};

}  // namespace

TEST_F(Locator, FixedFoldersInOrderThenNvmNewestFirst) {
    AILocator locator(home.path().string(), shell);
    std::string h = home.path().string();
    // Created out of order on purpose. The version folders must come back by descending number,
    // with a name that is no version last.
    for (const char* v : {"v18.20.4", "v22.3.0", "v20.15.1", "latest"})
        fs::create_directories(home.path() / ".nvm/versions/node" / v);
    auto dirs = locator.knownDirectories();
    // 16 fixed folders and the 4 made above, which therefore start at index 16.
    ASSERT_EQ(dirs.size(), 20u);
    EXPECT_EQ(dirs[0], h + "/.local/bin");
    EXPECT_EQ(dirs[2], "/opt/homebrew/bin");
    EXPECT_EQ(dirs[13], h + "/Library/Application Support/fnm/aliases/default/bin");
    EXPECT_EQ(dirs[15], "/usr/bin");
    EXPECT_EQ(std::vector<std::string>(dirs.begin() + 16, dirs.end()),
              (std::vector<std::string>{
                  h + "/.nvm/versions/node/v22.3.0/bin", h + "/.nvm/versions/node/v20.15.1/bin",
                  h + "/.nvm/versions/node/v18.20.4/bin", h + "/.nvm/versions/node/latest/bin"}));
}

TEST_F(Locator, FirstFolderWinsAndNvmNewestHoldingTheTool) {
    AILocator locator(home.path().string(), shell);
    // Keeps the login shell out, so a result can come only from the folders.
    locator.setAskShell(false);
    executable(home.path() / ".nvm/versions/node/v18.0.0/bin/claude");
    std::string newest = executable(home.path() / ".nvm/versions/node/v20.1.0/bin/claude");
    // The newest version has a bin folder but no claude in it, so v20.1.0 must win over both
    // v22.0.0 and v18.0.0.
    fs::create_directories(home.path() / ".nvm/versions/node/v22.0.0/bin");
    EXPECT_EQ(locator.path("claude"), newest);
    locator.refresh();
    std::string local = executable(home.path() / ".local/bin/claude");
    EXPECT_EQ(locator.path("claude"), local);
    // A folder or a non-executable file does not count.
    fs::create_directories(home.path() / ".local/bin/codex");
    std::ofstream(home.path() / ".bun/bin/codex") << "x";
    EXPECT_EQ(locator.path("codex"), std::nullopt);
}

TEST_F(Locator, LoginShellAnswersOnceAndFailuresAreRemembered) {
    std::string tool = executable(home.path() / "elsewhere/claude");
    // The shell prints a greeting before the path, as profile files may do, and the locator must
    // still pick out the path. For codex there is a line of output but no path in it.
    shellScript(
        {{"commandV", {{"claude", "Welcome back!\n" + tool + "\n"}, {"codex", "codex: not found\n"}}}});
    AILocator locator(home.path().string(), shell);
    EXPECT_EQ(locator.path("claude"), tool);
    EXPECT_EQ(locator.path("claude"), tool);
    EXPECT_EQ(locator.path("codex"), std::nullopt);
    EXPECT_EQ(locator.path("codex"), std::nullopt);
    // Four lookups, two commands: the found path and the failure are each asked for once.
    EXPECT_EQ(shellCalls(), (std::vector<std::string>{"command -v claude", "command -v codex"}));
    locator.refresh();
    EXPECT_EQ(locator.path("codex"), std::nullopt);
    // The two earlier commands and one more for codex after the refresh.
    EXPECT_EQ(shellCalls().size(), 3u);
}

TEST_F(Locator, UnsafeNamesNeverReachTheShell) {
    shellScript({{"commandV", nlohmann::json::object()}});
    AILocator locator(home.path().string(), shell);
    // Spaces, shell syntax, dots, slashes, quotes, the empty name and a non-ASCII letter are all
    // refused before a command is built, because the name becomes part of the shell's command
    // line.
    for (const char* name : {"cl aude", "claude;rm -rf ~", "a.b", "$(x)", "a/b", "c'x", "", "t\u00e9"}) {
        EXPECT_EQ(locator.path(name), std::nullopt) << name;
    }
    EXPECT_TRUE(shellCalls().empty());
    EXPECT_TRUE(AILocator::safeToolName("claude-code_2"));
}

TEST_F(Locator, ShellPathIsAskedOnceUntilRefresh) {
    shellScript({{"printPath", "Hello there\n__QM_PATH__/a:/b\n"}});
    AILocator locator(home.path().string(), shell);
    EXPECT_EQ(locator.loginShellPATH(), "/a:/b");
    EXPECT_EQ(locator.loginShellPATH(), "/a:/b");
    ASSERT_EQ(shellCalls().size(), 1u);
    EXPECT_EQ(shellCalls()[0], "printf '__QM_PATH__%s\\n' \"$PATH\"");
    // Counts the backslash and the n as two characters: the line break must be left for the
    // shell's printf to make, not be sent as a real one.
    EXPECT_EQ(shellCalls()[0].size(), 32u);

    shellScript({{"printPath", "no marker\n"}});
    locator.refresh();
    EXPECT_EQ(locator.loginShellPATH(), std::nullopt);
    EXPECT_EQ(locator.loginShellPATH(), std::nullopt);
    // One command before the refresh and one after it; the reply without a marker is remembered
    // too.
    EXPECT_EQ(shellCalls().size(), 2u);
}

TEST_F(Locator, EnvironmentPathOrderWithoutRepeats) {
    // Holds an empty entry and /usr/bin, which is already among the fixed folders; neither may
    // show up again in the result.
    shellScript({{"printPath", "__QM_PATH__/s1::/usr/bin:/s2\n"}});
    testsupport::ScopedEnv path("PATH", "/p1:/s1::/p2");
    AILocator locator(home.path().string(), shell);
    auto fixed = locator.knownDirectories();
    auto join = [](const std::vector<std::string>& parts) {
        std::string out;
        for (const auto& p : parts) out += (out.empty() ? "" : ":") + p;
        return out;
    };
    // The shell has not been asked yet, and building the PATH does not ask it, so /s2 is absent
    // here.
    EXPECT_EQ(locator.environmentPATH(std::nullopt), join(fixed) + ":/p1:/s1:/p2");
    locator.loginShellPATH();
    // The tool's own folder leads, then come the fixed folders, the shell's entries and those of
    // the process. /s1 is in both lists and stays at its first place, with the shell's.
    EXPECT_EQ(locator.environmentPATH(std::string("/x/bin/claude")),
              "/x/bin:" + join(fixed) + ":/s1:/s2:/p1:/p2");
}

TEST_F(Locator, SlowShellIsStoppedAndMissingShellFallsBack) {
    // The scripted reply is a path that exists, so getting nothing shows that the wait was cut
    // short and not that the answer was rejected.
    shellScript({{"sleep", 30}, {"commandV", {{"claude", "/bin/sh\n"}}}});
    AILocator slow(home.path().string(), shell);
    EXPECT_EQ(slow.fromLoginShell("claude"), std::nullopt);  // stopped after 6 s

    // A missing shell, or none named (SHELL unset, as under a systemd timer),
    // falls back to the login shell of the password database, then /bin/sh:
    // a shell that exists, so `command -v sh` answers.
    for (auto named : {std::optional<std::string>("/nonexistent/shell"), std::optional<std::string>()}) {
        AILocator missing(home.path().string(), named);
        auto found = missing.fromLoginShell("sh");
        ASSERT_TRUE(found.has_value());
        // Where sh lies differs between machines, so this checks that the path can be run and not
        // what it is.
        EXPECT_TRUE(AILocator::isExecutableFile(*found)) << *found;
    }
}
