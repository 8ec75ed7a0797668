// The agent's unit files and systemctl calls through a canned runner.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "Errors.h"
#include "FileModes.h"
#include "TempDir.h"
#include "stillbrook/agent/CheckDueAgent.h"
#include "stillbrook/agent/SystemdText.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/platform/Subprocess.h"

namespace {

using namespace stillbrook;
namespace fs = std::filesystem;

// Answers each systemctl call from a table, and records them. Enabling makes
// the timer's link as systemd does, also when the start then fails; disabling
// removes it.
struct CannedRunner {
    // Arguments start after the program name, so args[0] is `--user` and args[1] the verb the
    // runner below goes by.
    std::vector<std::vector<std::string>> calls;
    // Answers `enable` only. Clean and daemon-reload pass whatever stands here, so a refused start
    // can be played while the other calls work.
    int enableStatus = 0;
    // Has to be set before the first enable or disable is answered; the fixture's constructor does
    // it.
    fs::path link;
    // The callable keeps a pointer to this struct, so it must not outlive it. In return, a later
    // change of enableStatus or a cleared call list also applies to runners already handed out.
    CheckDueAgent::Runner runner() {
        return [this](const std::vector<std::string>& args) {
            calls.push_back(args);
            if (args.size() > 1 && args[1] == "disable") {
                // symlink_status looks at the link itself. A plain exists would follow it and
                // report a link whose unit file is already gone as missing.
                if (!fs::exists(fs::symlink_status(link))) return 5;  // never loaded: ignored
                fs::remove(link);
                return 0;
            }
            if (args.size() > 1 && args[1] == "enable") {
                fs::create_directories(link.parent_path());
                // Creating a link over an existing name throws, so a second enable must pass over
                // this step. The target starts with `../` because the unit file lies one folder
                // above the link's own.
                if (!fs::exists(fs::symlink_status(link)))
                    fs::create_symlink("../" + link.filename().string(), link);
                // The link is in place before the status is known, so a refused enable leaves it
                // behind and the agent itself has to clear it away.
                return enableStatus;
            }
            return 0;
        };
    }
};

// The program of that name on PATH, if any.
std::optional<std::string> onPath(const std::string& name) {
    // An unset PATH becomes an empty string; the loop then runs once, finds only an empty entry
    // and ends with no result.
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    // Walks the entries between colons. With `/a:/b` (size 5) start goes 0, 3, 6 and stops: the
    // last entry ends at the size, so the next start is always past it.
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        // An empty entry would turn the candidate into a bare relative name, looked up in the
        // current folder, so it is passed over.
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return std::nullopt;
}

// Gives each test a temporary home and no XDG folders of its own, so that the expected paths are
// the defaults beneath that home. dir_ is declared first and so destroyed last, after the
// variables have been put back.
class CheckDueAgentTest : public ::testing::Test {
protected:
    CheckDueAgentTest()
        : config_("XDG_CONFIG_HOME", nullptr),
          state_("XDG_STATE_HOME", nullptr),
          data_("XDG_DATA_HOME", nullptr) {
        // The members are already built when this body runs, so home() can be used. An enabled
        // timer is linked from the wants folder of timers.target.
        canned_.link = home() / ".config/systemd/user/timers.target.wants/app.tessarine.checkdue.timer";
    }
    fs::path home() const { return dir_.path(); }
    testsupport::TempHome dir_;
    testsupport::ScopedEnv config_, state_, data_;
    CannedRunner canned_;
};

TEST_F(CheckDueAgentTest, ProgramArguments) {
    EXPECT_EQ(CheckDueAgent::programArguments("/opt/t", std::nullopt),
              (std::vector<std::string>{"/opt/t", "--check-due"}));
    // The default database needs no argument, which leaves the program and `--check-due`.
    EXPECT_EQ(CheckDueAgent::programArguments("/opt/t", Database::defaultPath()).size(), 2u);
    // The path is compared as text: one trailing slash makes it differ from the default, so `--db`
    // and the path are added, four arguments in all.
    EXPECT_EQ(CheckDueAgent::programArguments("/opt/t", Database::defaultPath() + "/").size(), 4u);
}

TEST_F(CheckDueAgentTest, InstallWritesUnitsAndStartsTheTimer) {
    // The space, the percent sign and the quotes each need a different treatment in a unit file,
    // so one install covers all three.
    auto timer = CheckDueAgent::install("/opt/My Apps/tessarine", std::string("/data/50% \"db\".sqlite"),
                                        home(), true, canned_.runner());
    EXPECT_EQ(timer, home() / ".config/systemd/user/app.tessarine.checkdue.timer");
    EXPECT_TRUE(CheckDueAgent::isInstalled(home()));
    std::string service = testsupport::readFile(CheckDueAgent::serviceURL(home()));
    // systemd expands percent signs and unescapes backslashes inside quotes. The database's `50%
    // "db"` must therefore stand in the file as `50%% \"db\"`.
    EXPECT_NE(service.find("ExecStart=\"/opt/My Apps/tessarine\" \"--check-due\" \"--db\" "
                           "\"/data/50%% \\\"db\\\".sqlite\"\n"),
              std::string::npos);
    std::string log = (home() / ".local/state/Tessarine/logs/check-due.log").string();
    EXPECT_NE(service.find("StandardOutput=append:" + log + "\n"), std::string::npos);
    EXPECT_NE(service.find("StandardError=append:" + log + "\n"), std::string::npos);
    std::string timerText = testsupport::readFile(timer);
    // The three lines must follow each other directly: due at 0, 6, 12 and 18 o'clock, a run
    // missed while the machine was off made up for, and a random delay of up to ten minutes.
    EXPECT_NE(timerText.find("OnCalendar=*-*-* 00/6:00:00\nPersistent=true\nRandomizedDelaySec=10min\n"),
              std::string::npos);
    EXPECT_TRUE(fs::is_directory(home() / ".local/state/Tessarine/logs"));
    // No link exists yet, so the first disable gets status 5 and install goes on regardless. The
    // reload has to come between writing the files and enabling, or the manager would not know the
    // new units.
    EXPECT_EQ(canned_.calls, (std::vector<std::vector<std::string>>{
                                 {"--user", "disable", "--now", "app.tessarine.checkdue.timer"},
                                 {"--user", "daemon-reload"},
                                 {"--user", "enable", "--now", "app.tessarine.checkdue.timer"}}));
    // The line reads back as the same arguments.
    auto line = service.substr(service.find("ExecStart=") + 10);
    // The 10 skipped above is the length of `ExecStart=`; cutting at the line end leaves just the
    // command line to split.
    line = line.substr(0, line.find('\n'));
    EXPECT_EQ(SystemdText::splitCommandLine(line),
              (std::vector<std::string>{"/opt/My Apps/tessarine", "--check-due", "--db",
                                        "/data/50% \"db\".sqlite"}));

    // Still there after install, which shows that the disable ran before the enable and not after
    // it.
    EXPECT_TRUE(fs::is_symlink(canned_.link));

    // Turned off: stopped, its last-run stamp forgotten (so that turning it on
    // again waits for the next start), then the files go and the user manager
    // forgets the units it had loaded from them.
    canned_.calls.clear();
    CheckDueAgent::remove(home(), true, canned_.runner());
    EXPECT_FALSE(fs::exists(CheckDueAgent::serviceURL(home())));
    EXPECT_FALSE(fs::exists(timer));
    EXPECT_FALSE(fs::exists(fs::symlink_status(canned_.link)));
    // systemd cleans the state of stopped units only, so the disable must come before the clean.
    EXPECT_EQ(canned_.calls, (std::vector<std::vector<std::string>>{
                                 {"--user", "disable", "--now", "app.tessarine.checkdue.timer"},
                                 {"--user", "clean", "--what=state", "app.tessarine.checkdue.timer"},
                                 {"--user", "daemon-reload"}}));
    CheckDueAgent::remove(home(), false, canned_.runner());  // nothing there: no error
}

TEST_F(CheckDueAgentTest, TheLogFolderItMakesIsPrivateWhateverTheUmask) {
    {
        // With a umask of 0 nothing is masked off, so a private mode can only come from the agent
        // asking for it. The inner scope limits this to the install.
        testsupport::ScopedUmask everyone(0);
        CheckDueAgent::install("/opt/t", std::nullopt, home(), false, canned_.runner());
    }
    // Both levels are checked, because a mode given to the last folder alone would leave its
    // parent open to others.
    EXPECT_EQ(testsupport::permissionsOf(home() / ".local/state/Tessarine/logs"), 0700u);
    EXPECT_EQ(testsupport::permissionsOf(home() / ".local/state/Tessarine"), 0700u);
}

TEST_F(CheckDueAgentTest, InstallWithoutLoadRunsNothing) {
    // With the load flag false the files are written all the same, but systemctl is not asked for
    // anything.
    CheckDueAgent::install("/opt/t", std::nullopt, home(), false, canned_.runner());
    EXPECT_TRUE(CheckDueAgent::isInstalled(home()));
    EXPECT_TRUE(canned_.calls.empty());
}

TEST_F(CheckDueAgentTest, RefusalLeavesNoUnitAndTheSettingOff) {
    // The disable in install also gets 5 here and is ignored; the refusal comes from the enable.
    canned_.enableStatus = 5;
    try {
        CheckDueAgent::install("/opt/t", std::nullopt, home(), true, canned_.runner());
        FAIL();
    } catch (const BackgroundCheckError& e) {
        EXPECT_STREQ(e.what(),
                     "Background checks could not be switched on because systemd did not accept them "
                     "(systemctl ended with status 5), so the setting stays off.");
    }
    // The canned enable made its link before refusing, so install has to undo three things: both
    // unit files and the link.
    EXPECT_FALSE(fs::exists(CheckDueAgent::serviceURL(home())));
    EXPECT_FALSE(fs::exists(CheckDueAgent::timerURL(home())));
    EXPECT_FALSE(fs::exists(fs::symlink_status(canned_.link)));  // no link left pointing at nothing

    Database db((home() / "db.sqlite").string());
    RowStores repo(db);
    WrenlowSettings s = repo.settings.settings();
    // Stored as on beforehand, so the failed switch has to write false; leaving the record alone
    // would not pass.
    s.launchAgent = true;
    repo.settings.saveSettings(s);
    // The refusal must do both: reach the caller as an exception and leave the stored setting off.
    EXPECT_THROW(CheckDueAgent::applySetting(repo, true, "/opt/t", std::nullopt, home(), canned_.runner()),
                 BackgroundCheckError);
    EXPECT_FALSE(repo.settings.settings().launchAgent);
    canned_.enableStatus = 0;
    CheckDueAgent::applySetting(repo, true, "/opt/t", std::nullopt, home(), canned_.runner());
    EXPECT_TRUE(repo.settings.settings().launchAgent);
    CheckDueAgent::applySetting(repo, false, "/opt/t", std::nullopt, home(), canned_.runner());
    EXPECT_FALSE(repo.settings.settings().launchAgent);
    EXPECT_FALSE(CheckDueAgent::isInstalled(home()));
}

// The real runner with a stand-in systemctl first on PATH. Without a user
// service manager systemctl cannot reach its bus: the refusal names that
// cause, not the exit status, and the switch leaves no folder it made; a
// refusal of the manager itself still says its status. A folder that was
// there before stays, with what is in it.
TEST_F(CheckDueAgentTest, ARefusedSwitchNamesItsCauseAndLeavesNoFolderItMade) {
    // `says` is what the scripted systemctl prints on standard error, otherUnitThere puts a
    // foreign unit in the folder beforehand, and `sentence` is the whole message expected.
    struct Case {
        const char* name;
        std::string says;
        bool otherUnitThere;
        std::string sentence;
    } cases[] = {
        {"no user manager", "Failed to connect to bus: No medium found", false,
         "Background checks could not be switched on because no systemd user service manager is running "
         "for you (systemctl could not connect to it), so the setting stays off."},
        {"no user manager, without its variables",
         "Failed to connect to user scope bus via local transport: $DBUS_SESSION_BUS_ADDRESS and "
         "$XDG_RUNTIME_DIR not defined",
         true,
         "Background checks could not be switched on because no systemd user service manager is running "
         "for you (systemctl could not connect to it), so the setting stays off."},
        {"the manager refuses", "Failed to enable unit: Access denied", false,
         "Background checks could not be switched on because systemd did not accept them "
         "(systemctl ended with status 1), so the setting stays off."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Hides the fixture's home() inside the loop, so that each case starts from an empty home
        // and nothing made by one case can hide a fault in the next.
        testsupport::TempDir home;
        testsupport::ScopedEnv homeVariable("HOME", home.path().c_str());
        testsupport::TempDir bin;
        // daemon-reload passes, as it does under a manager that then refuses
        // the enable; without a manager every call fails alike.
        const bool noManager = std::string(c.says).find("connect") != std::string::npos;
        // `$2` is the verb after `--user`. Where a manager is there, the guard line lets all verbs
        // but enable exit 0; without one that line is left out and each call prints its message
        // and exits 1. The word "connect" in the message decides which script is written.
        testsupport::writeFile(bin / "systemctl",
                               "#!/bin/sh\n" +
                                   std::string(noManager ? "" : "[ \"$2\" = enable ] || exit 0\n") +
                                   "echo '" + c.says + "' >&2\nexit 1\n");
        // The lookup on PATH passes over a file that may not be executed, so without this a
        // systemctl further along could be run.
        fs::permissions(bin / "systemctl", fs::perms::owner_all);
        testsupport::ScopedEnv path("PATH", (bin.path().string() + ":/usr/bin:/bin").c_str());
        const fs::path other = home / ".config/systemd/user/other.service";
        if (c.otherUnitThere) {
            fs::create_directories(other.parent_path());
            testsupport::writeFile(other, "[Service]\nExecStart=/bin/true\n");
        }

        // Kept outside the home, so that whatever turns up there was made by the switch.
        Database db((bin / "db.sqlite").string());
        RowStores repo(db);
        try {
            CheckDueAgent::applySetting(repo, true, "/opt/t", std::nullopt, home.path(),
                                        CheckDueAgent::systemctl());
            // Unlike FAIL, this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "switched on";
        } catch (const BackgroundCheckError& e) {
            EXPECT_EQ(std::string(e.what()), c.sentence);
        }
        EXPECT_FALSE(repo.settings.settings().launchAgent);
        // With a foreign unit present the folder has to stay and only the agent's own unit goes;
        // otherwise the whole chain from `.config` down was made by the switch and must be gone.
        if (c.otherUnitThere) {
            EXPECT_EQ(testsupport::readFile(other), "[Service]\nExecStart=/bin/true\n");
            EXPECT_FALSE(fs::exists(CheckDueAgent::serviceURL(home.path())));
        } else {
            EXPECT_FALSE(fs::exists(home / ".config")) << "a folder made for the units stayed";
        }
        // Neither case had this folder before, so it must be gone in both.
        EXPECT_FALSE(fs::exists(home / ".local")) << "the log folder made for the units stayed";
    }
}

TEST_F(CheckDueAgentTest, TheSwitchKeepsASettingAnotherProcessStoresMeanwhile) {
    const std::string path = (home() / "db.sqlite").string();
    Database db(path);
    RowStores repo(db);
    // Starts as on, so that switching off really has something to change.
    repo.settings.updateSettings([](WrenlowSettings& s) { s.launchAgent = true; });
    // Another process holds the write lock while it changes the record.
    Database other(path);
    // IMMEDIATE takes the write lock at once instead of at the first write, so from here no other
    // connection can write.
    other.exec("BEGIN IMMEDIATE");
    // Changes one field inside the JSON record and leaves the rest; the switch below rewrites
    // another field of the same record.
    other.run("UPDATE settings SET value=json_set(value,'$.checkSpeed','fast') WHERE key='app'");
    // Runs on a thread of its own because it has to block: the commit that frees it comes later on
    // this thread. Until get() returns, the repository belongs to that thread.
    auto off = std::async(std::launch::async, [&] {
        CheckDueAgent::applySetting(repo, false, "/opt/t", std::nullopt, home(), canned_.runner());
    });
    // A switch that read before the commit would store the old speed back.
    EXPECT_EQ(off.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    other.exec("COMMIT");
    // Waits for the switch and rethrows anything it threw, so the record is read only once it is
    // complete.
    off.get();
    const WrenlowSettings stored = repo.settings.settings();
    EXPECT_FALSE(stored.launchAgent);
    EXPECT_EQ(stored.checkSpeed, CheckSpeed::fast);
}

TEST_F(CheckDueAgentTest, MigratesTheFormerAgent) {
    // Without former units there is nothing to move. The result is empty and, even with the load
    // flag true, systemctl is not called.
    EXPECT_FALSE(CheckDueAgent::migrateLegacy("/opt/t", home(), true, canned_.runner()));
    EXPECT_TRUE(canned_.calls.empty());

    // `db` is the database the new unit should name. The former default path is dropped, another
    // path is kept, and a `--db` without a value or an unreadable line counts as none; in each
    // case the units still move.
    struct Case {
        std::string execLine;
        std::optional<std::string> db;
    } cases[] = {
        {"\"/old\" \"--check-due\" \"--db\" \"" + Database::legacyDefaultPath() + "\"", std::nullopt},
        {"\"/old\" \"--check-due\" \"--db\" \"/elsewhere/w.sqlite\"", "/elsewhere/w.sqlite"},
        {"\"/old\" \"--check-due\" \"--db\"", std::nullopt},
        {"\x01\x02 not a unit", std::nullopt},
    };
    // The cases share one home, so the new unit of the round before is still there and must be
    // overwritten. Otherwise the `--db` of the second case would show up in the third.
    for (const auto& c : cases) {
        fs::create_directories(CheckDueAgent::legacyServiceURL(home()).parent_path());
        testsupport::writeFile(CheckDueAgent::legacyServiceURL(home()),
                               "[Service]\nExecStart=" + c.execLine + "\n");
        testsupport::writeFile(CheckDueAgent::legacyTimerURL(home()), "[Timer]\n");
        auto moved = CheckDueAgent::migrateLegacy("/opt/t", home(), false, canned_.runner());
        ASSERT_TRUE(moved);
        EXPECT_FALSE(fs::exists(CheckDueAgent::legacyServiceURL(home())));
        EXPECT_FALSE(fs::exists(CheckDueAgent::legacyTimerURL(home())));
        std::string service = testsupport::readFile(CheckDueAgent::serviceURL(home()));
        // Holds both ways: `--db` must be there when a path is expected and must not be there when
        // none is.
        EXPECT_EQ(service.find("--db") != std::string::npos, c.db.has_value()) << c.execLine;
        if (c.db) {
            EXPECT_NE(service.find(*c.db), std::string::npos);
        }
    }
}

// A program systemd would not start is refused with one sentence before
// anything is written or asked.
TEST_F(CheckDueAgentTest, RefusesAProgramSystemdWouldNotStart) {
    const std::string relative =
        "The background check needs the program's full path, and \u201Ctessarine\u201D is not one; the "
        "setting "
        "stays off.";
    const std::string special =
        "systemd cannot start a program whose path holds a quote or a backslash, so the setting stays off; "
        "move "
        "Tessarine to a folder without them.";
    // The bare name, the dotted path and the empty string all fail for not being absolute. The
    // other three are absolute and fail for a single quote, a double quote and a backslash.
    struct Case {
        std::string executable;
        std::string sentence;
    } cases[] = {
        {"tessarine", relative},
        {"./tessarine",
         "The background check needs the program's full path, and \u201C./tessarine\u201D is not one; "
         "the setting stays off."},
        {"",
         "The background check needs the program's full path, and \u201C\u201D is not one; the setting stays "
         "off."},
        {"/opt/Dev's apps/tessarine", special},
        {"/opt/\"new\"/tessarine", special},
        {"/opt/back\\slash/tessarine", special},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        EXPECT_EQ(testsupport::errorOf<RefusalError>([&] {
                      CheckDueAgent::install(c.executable, std::nullopt, home(), true, canned_.runner());
                  }),
                  c.sentence);
        EXPECT_FALSE(fs::exists(CheckDueAgent::serviceURL(home())));
        // Loading was asked for, so an empty list shows that the path is judged before even the
        // first disable.
        EXPECT_TRUE(canned_.calls.empty());
    }
}

// The units as systemd itself reads them: every hostile path below gives a
// unit that `systemd-analyze verify` accepts without a word, with the program
// found where it is and the arguments read back as meant.
TEST_F(CheckDueAgentTest, SystemdReadsTheUnitsAsWritten) {
    // The check needs the real tool, so on a machine without it the test is skipped rather than
    // failed.
    auto analyze = onPath("systemd-analyze");
    if (!analyze) GTEST_SKIP() << "systemd-analyze is not installed";
    // `logged` is false for the one log path that is not UTF-8. A path value has no escapes and
    // pathValue throws for it, so the unit goes without its log lines; in the command line such
    // bytes can be escaped.
    struct Case {
        const char* name;
        std::string programFolder;
        std::string db;
        std::string stateHome;  // relative to the home
        bool logged;
    } cases[] = {
        {"plain", "bin", "/data/w.sqlite", "state", true},
        {"dollar, percent, space", "My $HOME 50%", "/d/$x%y \"z\".sqlite", "st$te 5%", true},
        {"not UTF-8 in the program and an argument", "u\xff", "/d/\xfe.sqlite", "state", true},
        {"not UTF-8 in the log path", "bin", "/data/w.sqlite",
         "st\xff"
         "ate",
         false},
        {"a log path through ..", "bin", "/data/w.sqlite", "a/../state", true},
        {"other scripts", "Programme \u00e9 \u65e5\u672c", "/data/\u00e9.sqlite", "\u00e9tat", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir units;
        fs::path program = units.path() / c.programFolder / "tessarine";
        fs::create_directories(program.parent_path());
        // verify complains about a command that is missing or not executable, so a real script has
        // to stand at the path.
        testsupport::writeFile(program, "#!/bin/sh\nexit 0\n");
        fs::permissions(program, fs::perms::owner_all);
        testsupport::ScopedEnv state("XDG_STATE_HOME", (home() / c.stateHome).c_str());
        auto u = CheckDueAgent::units(program.string(), c.db, home());

        EXPECT_EQ(u.service.find("StandardOutput=append:") != std::string::npos, c.logged);
        if (c.logged) {
            // The log path is written with its `..` resolved: `a/../state` becomes `state`, so the
            // folder `a` need not exist.
            auto log = CheckDueAgent::logURL(home()).lexically_normal().string();
            // 21 is the length of `StandardError=append:`.
            std::string written = u.service.substr(u.service.find("StandardError=append:") + 21);
            written = written.substr(0, written.find('\n'));
            std::string meant;
            // Only the percent sign is doubled: `st$te 5%` is written as `st$te 5%%`. The dollar
            // stays single, since this is a path and not a command line.
            for (char ch : log) meant += ch == '%' ? std::string("%%") : std::string(1, ch);
            EXPECT_EQ(written, meant);
        }
        auto line = u.service.substr(u.service.find("ExecStart=") + 10);
        line = line.substr(0, line.find('\n'));
        EXPECT_EQ(SystemdText::splitCommandLine(line),
                  (std::vector<std::string>{program.string(), "--check-due", "--db", c.db}));

        // The two files share a stem, which is how systemd finds the service a timer starts.
        testsupport::writeFile(units.path() / "app.tessarine.checkdue.service", u.service);
        testsupport::writeFile(units.path() / "app.tessarine.checkdue.timer", u.timer);
        auto run =
            Subprocess::captureAll(*analyze,
                                   {"verify", (units.path() / "app.tessarine.checkdue.service").string(),
                                    (units.path() / "app.tessarine.checkdue.timer").string()},
                                   Subprocess::currentEnvironment(), 60);
        // verify can print a warning and still exit with 0, so both streams have to be empty as
        // well.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "");
    }
}

TEST(SystemdTextTest, QuotingAndPaths) {
    // The dollar and the backslash are doubled, and the line break becomes a backslash and an n,
    // so the argument stays on one line.
    EXPECT_EQ(SystemdText::quoteArgument("a b$HOME\\\n"), "\"a b$$HOME\\\\\\n\"");
    // 0xff is never valid UTF-8, and 0xc3 needs a continuation byte that `(` is not, so both are
    // escaped singly. The bracket and the complete character after it pass unchanged.
    EXPECT_EQ(SystemdText::quoteArgument("\xff\xc3(\u00e9"), "\"\\xff\\xc3(\u00e9\"");
    // Unlike an argument, the program keeps its single dollar, as systemd does not expand
    // variables in the first word.
    EXPECT_EQ(SystemdText::quoteProgram("/a $b/50%"), "\"/a $b/50%%\"");
    // Splitting follows the same rule: `$$` stays as it is in the first word and becomes `$` in
    // those after it.
    EXPECT_EQ(SystemdText::splitCommandLine("\"/a $$b\" \"$$x\""),
              (std::vector<std::string>{"/a $$b", "$x"}));
    EXPECT_EQ(SystemdText::splitCommandLine("plain \"two words\" 100%%"),
              (std::vector<std::string>{"plain", "two words", "100%"}));
    EXPECT_EQ(SystemdText::pathValue("/a/50%/b"), "/a/50%%/b");
    // A line break would end the setting and a backslash at the end would join the next line to
    // it. With no quoting in a path value, such paths are refused, as are bytes that are not
    // UTF-8.
    EXPECT_THROW(SystemdText::pathValue("/a\nb"), SystemdText::PathError);
    EXPECT_THROW(SystemdText::pathValue("/a\\"), SystemdText::PathError);
    EXPECT_THROW(SystemdText::pathValue("/a/\xff"), SystemdText::PathError);
}

}  // namespace
