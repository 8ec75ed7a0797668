// The agent's unit files and systemctl calls through a canned runner.
#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "stillbrook/agent/CheckDueAgent.h"
#include "stillbrook/agent/SystemdText.h"
#include "stillbrook/ai/AIError.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/db/WrenlowSettings.h"

namespace {

using namespace stillbrook;
namespace fs = std::filesystem;

// Answers each systemctl call from a table, and records them.
struct CannedRunner {
    std::vector<std::vector<std::string>> calls;
    int enableStatus = 0;
    CheckDueAgent::Runner runner() {
        return [this](const std::vector<std::string>& args) {
            calls.push_back(args);
            if (args.size() > 1 && args[1] == "disable") return 5;  // never loaded: ignored
            if (args.size() > 1 && args[1] == "enable") return enableStatus;
            return 0;
        };
    }
};

class CheckDueAgentTest : public ::testing::Test {
protected:
    CheckDueAgentTest()
        : home_("HOME", dir_.path().c_str()), config_("XDG_CONFIG_HOME", nullptr), state_("XDG_STATE_HOME", nullptr),
          data_("XDG_DATA_HOME", nullptr) {}
    fs::path home() const { return dir_.path(); }
    testsupport::TempDir dir_;
    testsupport::ScopedEnv home_, config_, state_, data_;
    CannedRunner canned_;
};

TEST_F(CheckDueAgentTest, ProgramArguments) {
    EXPECT_EQ(CheckDueAgent::programArguments("/opt/t", std::nullopt),
              (std::vector<std::string>{"/opt/t", "--check-due"}));
    EXPECT_EQ(CheckDueAgent::programArguments("/opt/t", Database::defaultPath()).size(), 2u);
    EXPECT_EQ(CheckDueAgent::programArguments("/opt/t", Database::defaultPath() + "/").size(), 4u);
}

TEST_F(CheckDueAgentTest, InstallWritesUnitsAndStartsTheTimer) {
    auto timer = CheckDueAgent::install("/opt/My Apps/tessarine", std::string("/data/50% \"db\".sqlite"), home(), true,
                                        canned_.runner());
    EXPECT_EQ(timer, home() / ".config/systemd/user/app.tessarine.checkdue.timer");
    EXPECT_TRUE(CheckDueAgent::isInstalled(home()));
    std::string service = testsupport::readFile(CheckDueAgent::serviceURL(home()));
    EXPECT_NE(service.find("ExecStart=\"/opt/My Apps/tessarine\" \"--check-due\" \"--db\" "
                           "\"/data/50%% \\\"db\\\".sqlite\"\n"),
              std::string::npos);
    std::string log = (home() / ".local/state/Tessarine/logs/check-due.log").string();
    EXPECT_NE(service.find("StandardOutput=append:" + log + "\n"), std::string::npos);
    EXPECT_NE(service.find("StandardError=append:" + log + "\n"), std::string::npos);
    std::string timerText = testsupport::readFile(timer);
    EXPECT_NE(timerText.find("OnCalendar=*-*-* 00/6:00:00\nPersistent=true\n"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(home() / ".local/state/Tessarine/logs"));
    EXPECT_EQ(canned_.calls, (std::vector<std::vector<std::string>>{
                                 {"--user", "disable", "--now", "app.tessarine.checkdue.timer"},
                                 {"--user", "daemon-reload"},
                                 {"--user", "enable", "--now", "app.tessarine.checkdue.timer"}}));
    // The line reads back as the same arguments.
    auto line = service.substr(service.find("ExecStart=") + 10);
    line = line.substr(0, line.find('\n'));
    EXPECT_EQ(SystemdText::splitCommandLine(line),
              (std::vector<std::string>{"/opt/My Apps/tessarine", "--check-due", "--db", "/data/50% \"db\".sqlite"}));

    canned_.calls.clear();
    CheckDueAgent::remove(home(), true, canned_.runner());
    EXPECT_FALSE(fs::exists(CheckDueAgent::serviceURL(home())));
    EXPECT_FALSE(fs::exists(timer));
    EXPECT_EQ(canned_.calls.size(), 1u);
    CheckDueAgent::remove(home(), false, canned_.runner());  // nothing there: no error
}

TEST_F(CheckDueAgentTest, InstallWithoutLoadRunsNothing) {
    CheckDueAgent::install("/opt/t", std::nullopt, home(), false, canned_.runner());
    EXPECT_TRUE(CheckDueAgent::isInstalled(home()));
    EXPECT_TRUE(canned_.calls.empty());
}

TEST_F(CheckDueAgentTest, RefusalLeavesNoUnitAndTheSettingOff) {
    canned_.enableStatus = 5;
    try {
        CheckDueAgent::install("/opt/t", std::nullopt, home(), true, canned_.runner());
        FAIL();
    } catch (const AIError& e) {
        EXPECT_STREQ(e.what(), "systemd did not accept the background check (systemctl 5). The setting stays off.");
    }
    EXPECT_FALSE(fs::exists(CheckDueAgent::serviceURL(home())));
    EXPECT_FALSE(fs::exists(CheckDueAgent::timerURL(home())));

    Database db((home() / "db.sqlite").string());
    Repo repo(db);
    WrenlowSettings s = repo.settings();
    s.launchAgent = true;
    repo.saveSettings(s);
    EXPECT_THROW(CheckDueAgent::applySetting(repo, true, "/opt/t", std::nullopt, home(), canned_.runner()), AIError);
    EXPECT_FALSE(repo.settings().launchAgent);
    canned_.enableStatus = 0;
    CheckDueAgent::applySetting(repo, true, "/opt/t", std::nullopt, home(), canned_.runner());
    EXPECT_TRUE(repo.settings().launchAgent);
    CheckDueAgent::applySetting(repo, false, "/opt/t", std::nullopt, home(), canned_.runner());
    EXPECT_FALSE(repo.settings().launchAgent);
    EXPECT_FALSE(CheckDueAgent::isInstalled(home()));
}

TEST_F(CheckDueAgentTest, MigratesTheFormerAgent) {
    EXPECT_FALSE(CheckDueAgent::migrateLegacy("/opt/t", home(), true, canned_.runner()));
    EXPECT_TRUE(canned_.calls.empty());

    struct Case {
        std::string execLine;
        std::optional<std::string> db;
    } cases[] = {
        {"\"/old\" \"--check-due\" \"--db\" \"" + Database::legacyDefaultPath() + "\"", std::nullopt},
        {"\"/old\" \"--check-due\" \"--db\" \"/elsewhere/w.sqlite\"", "/elsewhere/w.sqlite"},
        {"\"/old\" \"--check-due\" \"--db\"", std::nullopt},
        {"\x01\x02 not a unit", std::nullopt},
    };
    for (const auto& c : cases) {
        fs::create_directories(CheckDueAgent::legacyServiceURL(home()).parent_path());
        testsupport::writeFile(CheckDueAgent::legacyServiceURL(home()), "[Service]\nExecStart=" + c.execLine + "\n");
        testsupport::writeFile(CheckDueAgent::legacyTimerURL(home()), "[Timer]\n");
        auto moved = CheckDueAgent::migrateLegacy("/opt/t", home(), false, canned_.runner());
        ASSERT_TRUE(moved);
        EXPECT_FALSE(fs::exists(CheckDueAgent::legacyServiceURL(home())));
        EXPECT_FALSE(fs::exists(CheckDueAgent::legacyTimerURL(home())));
        std::string service = testsupport::readFile(CheckDueAgent::serviceURL(home()));
        EXPECT_EQ(service.find("--db") != std::string::npos, c.db.has_value()) << c.execLine;
        if (c.db) EXPECT_NE(service.find(*c.db), std::string::npos);
    }
}

TEST(SystemdTextTest, QuotingAndPaths) {
    EXPECT_EQ(SystemdText::quoteArgument("a b$HOME\\\n"), "\"a b$$HOME\\\\\\n\"");
    EXPECT_EQ(SystemdText::splitCommandLine("plain \"two words\" 100%%"),
              (std::vector<std::string>{"plain", "two words", "100%"}));
    EXPECT_EQ(SystemdText::pathValue("/a/50%/b"), "/a/50%%/b");
    EXPECT_THROW(SystemdText::pathValue("/a\nb"), std::invalid_argument);
    EXPECT_THROW(SystemdText::pathValue("/a\\"), std::invalid_argument);
}

}  // namespace
