// The built executable, run as a child process with a temporary HOME and an
// environment of exactly the variables each test names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "FacadeStorage.h"
#include "OtherUser.h"
#include "Shell.h"
#include "TempDir.h"
#include "quillmere/app/Launch.h"
#include "stillbrook/agent/CheckDueAgent.h"
#include "stillbrook/agent/SystemdText.h"
#include "stillbrook/ai/AIText.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/db/DataHome.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Migrations.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/data/DataWork.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/platform/DatabaseFiles.h"
#include "stillbrook/platform/Subprocess.h"

namespace fs = std::filesystem;
using stillbrook::Subprocess;
using testing::HasSubstr;
using testing::Not;

namespace {

class CommandLine : public ::testing::Test {
protected:
    testsupport::TempDir home;
    testsupport::TempDir runtime;
    // The children get no XDG folders; the paths this process computes must agree.
    testsupport::ScopedEnv noData{"XDG_DATA_HOME", nullptr};
    testsupport::ScopedEnv noState{"XDG_STATE_HOME", nullptr};
    std::map<std::string, std::string> env;

    void SetUp() override {
        env = {{"HOME", home.path().string()},
               {"PATH", "/usr/bin:/bin"},
               {"XDG_RUNTIME_DIR", runtime.path().string()}};
        // Under ThreadSanitizer the child reads the same suppressions as this program.
        if (const char* tsan = std::getenv("TSAN_OPTIONS")) env["TSAN_OPTIONS"] = tsan;
    }

    Subprocess::Capture run(const std::vector<std::string>& args) {
        return Subprocess::captureAll(TESSARINE_EXE, args, env, 120);
    }

    fs::path dataFolder() const { return stillbrook::DataHome::folder(home.path()); }
    fs::path defaultDb() const { return dataFolder() / "wrenlow.sqlite"; }
    fs::path toolLog() const { return stillbrook::DataHome::cliLogFolder(home.path()) / "tessarine.log"; }

    // Every file and folder under HOME, relative to it.
    std::vector<std::string> homeContents() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(home.path()))
            names.push_back(fs::relative(entry.path(), home.path()).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Every file and folder under HOME with what it holds: a regular file's
    // bytes, a link's target, and the kind of anything else.
    std::map<std::string, std::string> homeFiles() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
            const auto status = entry.symlink_status();
            std::string held = "other";
            if (fs::is_symlink(status))
                held = "link to " + fs::read_symlink(entry.path()).string();
            else if (fs::is_directory(status))
                held = "folder";
            else if (fs::is_regular_file(status) && ::access(entry.path().c_str(), R_OK) == 0)
                held = testsupport::readFile(entry.path());
            files[fs::relative(entry.path(), home.path()).string()] = held;
        }
        return files;
    }

    // A file of SQLite's own, written by its library as another program would.
    static void sqliteFile(const fs::path& path, const std::string& sql) {
        fs::create_directories(path.parent_path());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    static std::vector<std::string> lines(const std::string& text) {
        return stillbrook::AIText::splitLines(text);
    }

    static std::vector<std::string> logLines(const fs::path& file) {
        return lines(testsupport::readFile(file));
    }
};

}  // namespace

TEST_F(CommandLine, VersionPrintsOneLineAndCreatesNothing) {
    env["TESSARINE_DB"] = (home / "named.sqlite").string();
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--version"}, {"--check-due", "--version"}}) {
        auto result = run(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "1.1.0 10\n");
        EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(homeContents(), std::vector<std::string>{});
}

// A window that cannot open says so before anything is made for it: no data
// folder, no log folder, and no move of the former data folder.
TEST_F(CommandLine, WindowWithoutADisplaySaysSoAndMakesNothing) {
    fs::create_directories(stillbrook::DataHome::legacyFolder(home.path()));
    const auto before = homeContents();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--help"}, {"--db", (home / "named.sqlite").string()}}) {
        auto result = run(args);
        EXPECT_EQ(result.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "tessarine: The window needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set); the "
                  "command-line modes, such as --check-due, run without one.\n");
    }
    EXPECT_EQ(homeContents(), before);
}

TEST_F(CommandLine, EnvironmentPicksTheDatabaseAndItsLogFolder) {
    struct Case {
        std::map<std::string, std::string> vars;
        std::vector<std::string> args;
        fs::path expected;
    };
    const fs::path newName = home / "new" / "n.sqlite";
    const fs::path oldName = home / "old" / "o.sqlite";
    const fs::path option = home / "opt" / "a.sqlite";
    const Case cases[] = {
        {{{"TESSARINE_DB", newName.string()}, {"QUILLMERE_DB", oldName.string()}}, {}, newName},
        {{{"QUILLMERE_DB", oldName.string()}}, {}, oldName},
        {{{"TESSARINE_DB", newName.string()}}, {"--db", option.string()}, option},
        // The empty new name hides the old one: the default database.
        {{{"TESSARINE_DB", ""}, {"QUILLMERE_DB", oldName.string()}}, {}, defaultDb()},
    };
    for (const auto& c : cases) {
        SetUp();
        for (const auto& [name, value] : c.vars) env[name] = value;
        std::vector<std::string> args{"--check-due"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto result = run(args);
        EXPECT_EQ(result.status, 0) << result.err;
        auto log = logLines(c.expected.parent_path() / "logs" / "tessarine.log");
        ASSERT_FALSE(log.empty()) << c.expected;
        EXPECT_THAT(log.back(), testing::EndsWith("start 1.1.0 (10) on " + c.expected.string()));
        fs::remove_all(c.expected.parent_path());
    }
}

TEST_F(CommandLine, FormerDataFolderMovesOnlyInNormalModeWithoutANamedDatabase) {
    const fs::path legacy = stillbrook::DataHome::legacyFolder(home.path());
    fs::create_directories(legacy);
    { stillbrook::Database db((legacy / "wrenlow.sqlite").string()); }

    // A tool run and a named database leave it where it is.
    EXPECT_EQ(run({"--update-probe"}).status, 2);
    EXPECT_EQ(run({"--check-due", "--db", (home / "other.sqlite").string()}).status, 0);
    EXPECT_TRUE(fs::exists(legacy / "wrenlow.sqlite"));
    EXPECT_FALSE(fs::exists(defaultDb()));

    EXPECT_EQ(run({"--check-due"}).status, 0);
    EXPECT_TRUE(fs::exists(defaultDb()));
    auto log = logLines(dataFolder() / "logs" / "tessarine.log");
    auto start = std::find_if(log.begin(), log.end(), [&](const std::string& line) {
        return line.ends_with("start 1.1.0 (10) on " + defaultDb().string());
    });
    ASSERT_NE(start, log.end());
    ASSERT_NE(std::next(start), log.end());
    EXPECT_THAT(
        *std::next(start),
        testing::MatchesRegex(".* INFO \\[check-due [0-9]+\\] data moved from the Quillmere folder; the old "
                              "folder is kept at .*Quillmere.*"));
}

TEST_F(CommandLine, SecretsFileIsAnnouncedOnceAndNotCreated) {
    const fs::path secrets = home / "secrets.json";
    testsupport::writeFile(secrets, R"({"asc.key":"-----BEGIN PRIVATE KEY-----abc"})");
    env["TESSARINE_SECRETS"] = secrets.string();
    run({"--update-probe"});
    auto text = testsupport::readFile(toolLog());
    auto count = [&](const std::string& needle) {
        std::size_t n = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("WARN [cli "), 1u);
    EXPECT_EQ(count("secrets: using the file store at " + secrets.string()), 1u);
    EXPECT_THAT(text, Not(HasSubstr("BEGIN PRIVATE KEY")));

    // A file store named but absent is still chosen; nothing is created for it.
    env["TESSARINE_SECRETS"] = (home / "absent.json").string();
    run({"--update-probe"});
    EXPECT_FALSE(fs::exists(home / "absent.json"));
}

TEST_F(CommandLine, UpdateAndReportingToolsSayTheyAreNotConfigured) {
    auto probe = run({"--update-probe", "--install"});
    EXPECT_EQ(probe.status, 2);
    // One plain sentence on standard error, naming no entry of the build's.
    EXPECT_EQ(probe.out, "");
    EXPECT_EQ(
        probe.err,
        "update-probe: this build has no update feed, so it cannot check for updates or install them\n");
    auto log = logLines(toolLog());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_THAT(log[0], testing::MatchesRegex(".*Z INFO \\[cli [0-9]+\\] start 1\\.1\\.0 \\(10\\)"));
    fs::remove_all(home.path() / ".local");

    auto crash = run({"--crash-test"});
    EXPECT_EQ(crash.status, 2);
    EXPECT_EQ(crash.out, "");
    EXPECT_EQ(crash.err,
              "crash-test: this build has no reporting client, so nothing was sent (a build that sends "
              "reports carries reporting-client.json)\n");
    auto flush = run({"--telemetry-flush", "inf"});
    EXPECT_EQ(flush.status, 2);
    EXPECT_EQ(flush.err, "telemetry-flush: this build has no reporting client, so nothing was sent\n");
    // None of the three speaks of a macOS application bundle.
    for (const std::string& said : {probe.err, crash.err, flush.err}) {
        EXPECT_THAT(said, Not(HasSubstr("bundle")));
        EXPECT_THAT(said, Not(HasSubstr("Tessarine.app")));
    }
    // These tools write no log and touch no data.
    EXPECT_EQ(homeContents(), std::vector<std::string>{});
}

TEST_F(CommandLine, BenchRefusesTheRealDatabase) {
    auto refused = run({"--bench", "--db", defaultDb().string() + "/."});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "--bench needs --db <copy of the database>. It never opens your real data.\n");
    env["TESSARINE_DB"] = (home / "copy.sqlite").string();
    EXPECT_EQ(run({"--bench"}).err, refused.err);
    EXPECT_EQ(homeContents(), std::vector<std::string>{});
}

TEST_F(CommandLine, AppleAdsReadWithoutASessionSaysSignInFirst) {
    env["TESSARINE_SECRETS"] = (home / "secrets.json").string();
    auto result = run({"--appleads-read", "a,b", "--market", "gb", "--db", (home / "x.sqlite").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(lines(result.out),
              (std::vector<std::string>{"Apple Ads (account): not signed in \u00b7 adamId ? "}));
    EXPECT_EQ(lines(result.err),
              (std::vector<std::string>{"Sign in to your Apple Ads account in Settings first."}));
}

TEST_F(CommandLine, RenderIconWritesTheIconSilently) {
    auto written = run({"--render-icon", (home / "icon.png").string()});
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(written.err, "");
    std::ifstream png(home / "icon.png", std::ios::binary);
    char head[24] = {};
    ASSERT_TRUE(png.read(head, sizeof head));
    EXPECT_EQ(std::string(head + 1, 3), "PNG");
    // Width and height, big-endian, in the IHDR chunk: 1024 each.
    EXPECT_EQ(std::string(head + 16, 8), std::string("\0\0\x04\0\0\0\x04\0", 8));
    // Without XDG_RUNTIME_DIR the toolkit's own warning is never said.
    env.erase("XDG_RUNTIME_DIR");
    auto bare = run({"--render-icon", (home / "bare.png").string()});
    EXPECT_EQ(bare.status, 0);
    EXPECT_EQ(bare.out + bare.err, "");
    EXPECT_TRUE(fs::exists(home / "bare.png"));
    env["XDG_RUNTIME_DIR"] = runtime.path().string();
    // Into a folder that does not exist: nothing written, nothing said, status 0.
    auto missing = run({"--render-icon", (home / "none" / "icon.png").string()});
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.out + missing.err, "");
    EXPECT_FALSE(fs::exists(home / "none"));
    // No name, a device that takes no bytes, a folder: nothing said, in no
    // library's words either, status 0, and the device is still a device.
    for (const std::string& out : {std::string(), std::string("/dev/full"), home.path().string()}) {
        auto failed = run({"--render-icon", out});
        EXPECT_EQ(failed.status, 0) << out;
        EXPECT_EQ(failed.out, "") << out;
        EXPECT_EQ(failed.err, "") << out;
    }
    struct stat full {};
    ASSERT_EQ(::stat("/dev/full", &full), 0);
    EXPECT_TRUE(S_ISCHR(full.st_mode));
}

// The window without XDG_RUNTIME_DIR: its toolkit's warning about the
// runtime folder is never said, and the private folder made in its place is
// made in the temporary folder.
TEST_F(CommandLine, TheWindowWithoutARuntimeFolderSaysNothingOfIt) {
    testsupport::TempDir temp;
    env.erase("XDG_RUNTIME_DIR");
    env["TMPDIR"] = temp.path().string();
    env["DISPLAY"] = ":99";
    env["QT_QPA_PLATFORM"] = "offscreen";
    const fs::path db = home / "w.sqlite";
    // Ended by the signal after it has opened: the window runs until it is
    // quit, and what it said by then is what counts.
    const auto result = Subprocess::captureAll(
        "/bin/sh",
        {"-c",
         "\"$0\" --db \"$1\" & pid=$!; for i in $(seq 300); do [ -e \"$1\" ] && break; sleep 0.1; done; "
         "sleep 3; kill $pid; wait $pid; exit 0",
         TESSARINE_EXE, db.string()},
        env, 120);
    EXPECT_TRUE(fs::exists(db));
    EXPECT_THAT(result.out + result.err, Not(HasSubstr("XDG_RUNTIME_DIR")));
    EXPECT_THAT(result.out + result.err, Not(HasSubstr("QStandardPaths")));
}

// A --db name longer than a file system takes (255 bytes a name), or one it
// takes but whose side files ("-journal" and the rest) it would not, is told
// as such in every mode, and nothing is made beside it: no empty database,
// no log folder. A short link to such a name is refused too: the side files
// are named beside the file it leads to.
TEST_F(CommandLine, ADatabaseNameTooLongIsToldAsSuch) {
    const auto named = [&](std::size_t bytes) { return home / (std::string(bytes - 7, 'w') + ".sqlite"); };
    const fs::path elsewhere = home / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path target = elsewhere / (std::string(243, 'w') + ".sqlite");
    testsupport::writeFile(target, "");
    const fs::path link = home / "link.sqlite";
    fs::create_symlink(target, link);
    const auto before = homeFiles();
    struct Case {
        fs::path db;
        std::string sentence;
    };
    const std::string sideFiles =
        " is a name too long for the files the database needs beside it (at most 247 bytes a name, so that "
        "each of theirs stays within the file system's 255), so no database can be kept there.";
    const Case cases[] = {
        {named(300),
         " is a name longer than the file system allows (at most 255 bytes a name), so no "
         "database can be kept there."},
        {named(255), sideFiles},
        {named(254), sideFiles},
        {named(248), sideFiles},
        {link, sideFiles},
    };
    env["DISPLAY"] = ":99";
    for (const auto& c : cases) {
        const auto told = stillbrook::DataWork::cannotHoldDatabase(c.db.string());
        ASSERT_TRUE(told) << c.db;
        EXPECT_EQ(*told, stillbrook::TextTools::nameInSentence(c.db.string()) + c.sentence +
                             " Nothing was changed.");
        for (const std::vector<std::string>& args : {std::vector<std::string>{"--check-due"},
                                                     {"--mcp"},
                                                     {},
                                                     {"--snapshot", "board", (home / "out.png").string()}}) {
            std::vector<std::string> line = args;
            line.insert(line.end(), {"--db", c.db.string()});
            const auto result = run(line);
            EXPECT_EQ(result.status, 1) << testing::PrintToString(line);
            EXPECT_EQ(result.out, "") << testing::PrintToString(line);
            EXPECT_EQ(result.err, "tessarine: " + *told + "\n") << testing::PrintToString(line);
        }
    }
    EXPECT_EQ(homeFiles(), before);
}

// Every written path of every mode, from the program's own table, against a
// database and its side files, links to them and another program's
// database: each run ends with one sentence on standard error, a status other
// than 0, and every file in the folder as it was (nothing made, nothing
// replaced, no link turned into a file).
class WrittenPaths : public CommandLine {
protected:
    fs::path data = home / "data";
    fs::path db = data / "d.sqlite";
    fs::path copy = data / "copy.sqlite";

    void SetUp() override {
        CommandLine::SetUp();
        {
            stillbrook::Wrenlow made(db.string(), nullptr, nullptr, nullptr, nullptr);
            rowsOf(made).apps.insertApp("Lumen", std::string("1000000001"), stillbrook::AppKind::mine, {"us"},
                                        "");
        }
        fs::remove_all(data / "logs");
        fs::copy_file(db, copy);
        testsupport::writeFile(data / "d.sqlite-pace", "pace");
        sqliteFile(data / "recipes.db", "CREATE TABLE recipes(name TEXT)");
        fs::create_symlink(db, data / "to-db.png");
        fs::create_symlink(data / "d.sqlite-wal", data / "to-wal.png");
        // The calibration's table lands beside its report: "<out>.csv".
        fs::create_symlink(db, data / "calibration.csv");
    }

    // What a run writes to: the name the command line gives and the name
    // the sentence must refuse (the file beside it for a row that adds to
    // the name).
    struct Target {
        fs::path out;
        fs::path refused;
    };

    // A database and its side files, links to them and another program's
    // database; for the file beside, one link to the database.
    std::vector<Target> databaseTargets(const quillmere::WrittenPath& written) const {
        if (!written.beside.empty()) return {{data / "calibration", data / "calibration.csv"}};
        std::vector<Target> targets;
        for (const fs::path& file : {db, data / "d.sqlite-wal", data / "d.sqlite-shm", data / "d.sqlite-pace",
                                     data / "to-db.png", data / "to-wal.png", data / "recipes.db"})
            targets.push_back({file, file});
        return targets;
    }

    // What is no file to write into: a named pipe (a write would wait for a
    // reader for ever) and a device (a write would go into it), named as
    // they are and through a link.
    std::vector<Target> nonFileTargets(const quillmere::WrittenPath& written) const {
        if (!written.beside.empty())
            return {{data / "pipe", data / "pipe.csv"}, {data / "full", data / "full.csv"}};
        return {{data / "pipe.png", data / "pipe.png"},
                {"/dev/full", "/dev/full"},
                {data / "to-full.png", data / "to-full.png"}};
    }

    void makeNonFiles() const {
        for (const char* pipe : {"pipe.png", "pipe.csv"}) ASSERT_EQ(::mkfifo((data / pipe).c_str(), 0600), 0);
        fs::create_symlink("/dev/full", data / "to-full.png");
        fs::create_symlink("/dev/full", data / "full.csv");
    }

    // Every file of the folder: bytes of plain files, targets of links.
    std::map<std::string, std::string> folder() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(data)) {
            const auto status = entry.symlink_status();
            files[entry.path().string()] = fs::is_symlink(status)
                                               ? "link to " + fs::read_symlink(entry.path()).string()
                                           : fs::is_regular_file(status) ? testsupport::readFile(entry.path())
                                           : fs::is_fifo(status)         ? "pipe"
                                                                         : "other";
        }
        return files;
    }

    using Runner = std::function<Subprocess::Capture(const std::vector<std::string>&)>;
    using Targets = std::function<std::vector<Target>(const quillmere::WrittenPath&)>;

    // The command line of a row of the table, writing to `out`.
    std::vector<std::string> commandLine(const quillmere::WrittenPath& written, const fs::path& out) const {
        std::vector<std::string> args;
        for (std::string_view word : written.example) {
            if (word.empty()) break;
            args.push_back(word == "{out}"    ? out.string()
                           : word == "{db}"   ? db.string()
                           : word == "{copy}" ? copy.string()
                                              : std::string(word));
        }
        return args;
    }

    // The failures of the sweep over every row of the table and every
    // target, run by `runner`: each run must end with `sentence` for the
    // refused name on standard error and a status other than 0 (the icon,
    // silent by design about what it cannot write, with nothing said and
    // status 0), and leave the folder and the device as they were.
    std::vector<std::string> sweep(const Runner& runner, const Targets& targetsOf,
                                   const std::function<std::string(const fs::path&)>& sentence,
                                   bool iconSilent) {
        std::vector<std::string> failures;
        for (const auto& written : quillmere::writtenPaths) {
            for (const auto& target : targetsOf(written)) {
                const auto args = commandLine(written, target.out);
                const std::string named = testing::PrintToString(args);
                const auto before = folder();
                const auto result = runner(args);
                const bool silent = iconSilent && written.mode == quillmere::Mode::renderIcon;
                if (silent ? result.status != 0 : result.status == 0)
                    failures.push_back(named + ": status " + std::to_string(result.status));
                if (result.out + result.err !=
                    (silent ? "" : "tessarine: " + sentence(target.refused) + "\n"))
                    failures.push_back(named + ": said " + result.out + result.err);
                if (folder() != before) failures.push_back(named + ": the folder changed");
                struct stat full {};
                if (::stat("/dev/full", &full) != 0 || !S_ISCHR(full.st_mode))
                    failures.push_back(named + ": /dev/full is no longer a device");
            }
        }
        return failures;
    }

    std::vector<std::string> databaseSweep(const Runner& runner) {
        return sweep(
            runner, [&](const quillmere::WrittenPath& written) { return databaseTargets(written); },
            [](const fs::path& refused) {
                return stillbrook::platform::DatabaseFiles::writeRefusal(refused.string());
            },
            false);
    }

    // Every mode but the icon says so before it starts its work, in its
    // writer's words.
    std::vector<std::string> nonFileSweep(const Runner& runner) {
        return sweep(
            runner, [&](const quillmere::WrittenPath& written) { return nonFileTargets(written); },
            [](const fs::path& refused) {
                return "Nothing was written to " + refused.string() +
                       ": it is a device, a pipe or a socket, not a file.";
            },
            true);
    }

    // Opens the name the table gives and writes into it, as std::ofstream
    // does: a writer planted in the program's place.
    Subprocess::Capture blindWriter(const std::vector<std::string>& args, double timeout) {
        std::string out;
        for (const auto& written : quillmere::writtenPaths) {
            auto it = std::find(args.begin(), args.end(), written.option);
            if (it != args.end() && std::size_t(args.end() - it) > written.position)
                out = *(it + std::ptrdiff_t(written.position)) + std::string(written.beside);
        }
        return Subprocess::captureAll("/bin/sh", {"-c", "printf PNG > \"$0\"", out}, env, timeout);
    }
};

TEST_F(WrittenPaths, EveryModeRefusesToWriteOverADatabaseOrItsSideFiles) {
    const auto failures = databaseSweep([&](const std::vector<std::string>& args) { return run(args); });
    EXPECT_EQ(failures, std::vector<std::string>{});
}

TEST_F(WrittenPaths, EveryModeRefusesToWriteIntoAPipeOrADevice) {
    makeNonFiles();
    const auto failures = nonFileSweep([&](const std::vector<std::string>& args) { return run(args); });
    EXPECT_EQ(failures, std::vector<std::string>{});
}

// The sweeps themselves fail on a mode that writes where it is told, on
// every row and every target that is no file.
TEST_F(WrittenPaths, TheSweepsFailOnAModeThatWritesBlindly) {
    const auto blind = [&](const std::vector<std::string>& args) { return blindWriter(args, 30); };
    EXPECT_GE(databaseSweep(blind).size(), std::size(quillmere::writtenPaths));
    makeNonFiles();
    // The pipe holds the planted writer until its time limit.
    const auto failures =
        nonFileSweep([&](const std::vector<std::string>& args) { return blindWriter(args, 2); });
    for (const auto& written : quillmere::writtenPaths)
        for (const auto& target : nonFileTargets(written)) {
            const std::string named = testing::PrintToString(commandLine(written, target.out));
            EXPECT_TRUE(std::any_of(failures.begin(), failures.end(), [&](const std::string& failure) {
                return failure.starts_with(named);
            })) << named;
        }
}

// The snapshot's picture over its own --db (the two arguments swapped), in
// the words a user reads.
TEST_F(WrittenPaths, TheSwappedSnapshotArgumentsLeaveTheDatabaseAlone) {
    const auto before = folder();
    const auto result = run({"--snapshot", "board", db.string(), "--db", db.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tessarine: Nothing was written to " + db.string() +
                              ": it is a database or one of a database's side files, which Tessarine "
                              "never writes over.\n");
    EXPECT_EQ(folder(), before);
}

// --ai-status with the fake claude and codex tools in ~/.local/bin and a fake
// login shell; nothing answers on the Ollama port.
class AIModes : public CommandLine {
protected:
    testsupport::TempDir fake;

    void SetUp() override {
        CommandLine::SetUp();
        fs::create_directories(home.path() / ".local/bin");
        for (const char* name : {"claude", "codex", "fakeshell"})
            fs::create_symlink(FAKE_AI_TOOL, home.path() / ".local/bin" / name);
        testsupport::writeFile(home / ".fakeshell.json", R"({"printPath":"__QM_PATH__/usr/bin:/bin\n"})");
        env["SHELL"] = (home.path() / ".local/bin/fakeshell").string();
        env["FAKEAI_DIR"] = fake.path().string();
        script("claude", "version", {{"stdout", "2.1.0 (Claude Code)\n"}, {"readInput", false}});
        script("claude", "auth",
               {{"stdout", R"({"loggedIn":true,"authMethod":"claude.ai","subscriptionType":"max"})"},
                {"readInput", false}});
        script("codex", "version", {{"stdout", "codex-cli 0.50.0\n"}, {"readInput", false}});
        script("codex", "login", {{"stderr", "Not logged in"}, {"exit", 1}, {"readInput", false}});
    }

    void script(const std::string& role, const std::string& step, const nlohmann::json& value) {
        testsupport::writeFile(fake / (role + "." + step + ".json"), value.dump());
    }

    std::string tool(const char* name) const { return (home.path() / ".local/bin" / name).string(); }
};

TEST_F(AIModes, StatusPrintsOneLinePerProviderAndLogsInTheToolFolder) {
    auto result = run({"--ai-status"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(lines(result.out),
              (std::vector<std::string>{
                  "claude\tSigned in with your Claude plan (Max)\t2.1.0 (Claude Code)\t" + tool("claude"),
                  "codex\tInstalled, not signed in\tcodex-cli 0.50.0\t" + tool("codex"),
                  "ollama\tNot running\t\t",
              }));
    auto log = logLines(toolLog());
    ASSERT_FALSE(log.empty());
    EXPECT_THAT(log[0], testing::MatchesRegex(".*Z INFO \\[cli [0-9]+\\] start 1\\.1\\.0 \\(10\\)"));
    // A tool run neither moves nor creates the data folder.
    EXPECT_FALSE(fs::exists(dataFolder()));
}

TEST_F(AIModes, TestLineAndItsExitStatus) {
    script("claude", "run", {{"stdout", R"({"type":"result","result":"ready","is_error":false})"}});
    auto ok = run({"--ai-test", "claude", "--model", "sonnet"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    auto okLines = lines(ok.out);
    ASSERT_EQ(okLines.size(), 4u);
    EXPECT_THAT(okLines[3], testing::MatchesRegex("test claude: ok in [0-9]+\\.[0-9] s: ready"));

    script("claude", "run", {{"stderr", "Error: OAuth token has expired"}, {"exit", 1}});
    auto failed = run({"--ai-test", "claude"});
    EXPECT_EQ(failed.status, 1);
    auto failedLines = lines(failed.out);
    ASSERT_EQ(failedLines.size(), 4u);
    EXPECT_THAT(failedLines[3], testing::StartsWith("test claude: failed in "));

    // --ai-test as the last argument: only the status lines.
    auto statusOnly = run({"--ai-test"});
    EXPECT_EQ(statusOnly.status, 0);
    EXPECT_EQ(lines(statusOnly.out).size(), 3u);
}

TEST_F(CommandLine, CheckDueOnANewDatabase) {
    const fs::path db = home / "agent" / "w.sqlite";
    // The header carries the real time, also when the clock is frozen.
    env["TESSARINE_NOW"] = "2001-02-03T04:05:06Z";
    auto result = run({"--check-due", "--db", db.string()});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    auto out = lines(result.out);
    ASSERT_EQ(out.size(), 2u) << result.out;
    EXPECT_THAT(out[0],
                testing::MatchesRegex("20[0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]Z "
                                      "check-due on .*"));
    EXPECT_THAT(out[0], testing::EndsWith(" check-due on " + db.string()));
    EXPECT_THAT(out[0], Not(testing::StartsWith("2001-")));
    EXPECT_EQ(out[1], "Checked 0 due apps");
    EXPECT_TRUE(fs::exists(db));
    auto log = logLines(db.parent_path() / "logs" / "tessarine.log");
    ASSERT_FALSE(log.empty());
    EXPECT_THAT(log[0], testing::MatchesRegex(
                            ".*Z INFO \\[check-due [0-9]+\\] start 1\\.1\\.0 \\(10\\) on .*w\\.sqlite"));
}

// A database reached through a link in another folder keeps its log and
// its cache beside the file itself, as its side files are: the link's
// folder and the file's own spelling share one set, and nothing is made
// beside the link.
TEST_F(CommandLine, EverySpellingOfADatabaseKeepsOneLogAndOneCacheBesideTheFile) {
    const fs::path real = home / "b" / "real.sqlite";
    { stillbrook::Database made(real.string()); }
    const fs::path link = home / "a" / "link.sqlite";
    fs::create_directories(link.parent_path());
    fs::create_symlink(real, link);
    // A folder reached through a link, and the file through both.
    fs::create_directory_symlink(home / "b", home / "to-b");
    const fs::path throughFolders = home / "to-b" / "real.sqlite";
    fs::create_symlink(throughFolders, home / "a" / "second.sqlite");
    const auto starts = [&] {
        const fs::path file = home / "b" / "logs" / "tessarine.log";
        if (!fs::exists(file)) return std::size_t(0);
        const auto log = logLines(file);
        return std::size_t(std::count_if(log.begin(), log.end(), [](const std::string& line) {
            return line.find("] start 1.1.0 (10) on ") != std::string::npos;
        }));
    };
    for (const fs::path& db : {link, real, throughFolders, home / "a" / "second.sqlite"}) {
        SCOPED_TRACE(db);
        for (const char* mode : {"--check-due", "--mcp"}) {
            const auto before = starts();
            auto result = run({mode, "--db", db.string()});
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(starts(), before + 1) << mode;
        }
    }
    EXPECT_TRUE(fs::is_directory(home / "b" / "cache"));
    std::vector<std::string> besideLinks;
    for (const auto& entry : fs::directory_iterator(home / "a"))
        besideLinks.push_back(entry.path().filename().string());
    std::sort(besideLinks.begin(), besideLinks.end());
    EXPECT_EQ(besideLinks, (std::vector<std::string>{"link.sqlite", "second.sqlite"}));
    // The default database, no link on its way, keeps its folders where
    // they always were.
    EXPECT_EQ(run({"--check-due"}).status, 0);
    EXPECT_FALSE(logLines(dataFolder() / "logs" / "tessarine.log").empty());
    EXPECT_TRUE(fs::is_directory(dataFolder() / "cache"));
}

// The background check's unit run as the user's service manager runs it:
// from its ExecStart line, in an environment without the shell's
// XDG_DATA_HOME. A data folder that came from that variable is named in the
// unit, so the check reads the window's database; the home's own default is
// left to the program, which finds it by itself.
TEST_F(CommandLine, TheBackgroundUnitChecksTheDatabaseOfTheWindowThatWroteIt) {
    struct Case {
        const char* name;
        std::optional<fs::path> dataHome;
        bool namesTheDatabase;
    } cases[] = {
        {"a data folder from XDG_DATA_HOME", home / "elsewhere", true},
        {"the home's own data folder named in XDG_DATA_HOME", home / ".local/share", false},
        {"the default data folder", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedEnv homeVariable("HOME", home.path().c_str());
        testsupport::ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome ? c.dataHome->c_str() : nullptr);
        testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", (home / "shell-config").c_str());
        const std::string db = stillbrook::Database::defaultPath();
        { stillbrook::Database made(db); }
        stillbrook::CheckDueAgent::install(TESSARINE_EXE, db, home.path(), false,
                                           [](const std::vector<std::string>&) { return 0; });
        // Where the manager reads the user's units, whatever the shell says.
        const fs::path service = home / ".config/systemd/user/app.tessarine.checkdue.service";
        ASSERT_TRUE(fs::exists(service));
        const std::string text = testsupport::readFile(service);
        std::string line = text.substr(text.find("ExecStart=") + 10);
        line = line.substr(0, line.find('\n'));
        const auto command = stillbrook::SystemdText::splitCommandLine(line);
        ASSERT_GE(command.size(), 2u);
        EXPECT_EQ(std::find(command.begin(), command.end(), "--db") != command.end(), c.namesTheDatabase)
            << line;

        auto result = Subprocess::captureAll(command.front(), {command.begin() + 1, command.end()}, env, 120);
        EXPECT_EQ(result.status, 0) << result.err;
        const auto out = lines(result.out);
        ASSERT_FALSE(out.empty()) << result.err;
        EXPECT_THAT(out[0], testing::EndsWith(" check-due on " + db));
        fs::remove_all(home / ".config");
        fs::remove_all(fs::path(db).parent_path());
    }
}

// A damaged settings record: the background check goes on with the default
// frequency, says once that the stored settings could not be read, ends with
// status 0 and leaves the record as it is.
TEST_F(CommandLine, CheckDueOverADamagedSettingsRecordGoesOnWithTheDefaults) {
    const fs::path db = home / "agent" / "w.sqlite";
    for (const std::string& damaged : {std::string("42"), std::string(""), std::string("{\"checkSpeed\":")}) {
        SCOPED_TRACE(damaged);
        {
            stillbrook::Database made(db.string());
            stillbrook::SettingRows(made).setKV("app", damaged);
        }
        auto result = run({"--check-due", "--db", db.string()});
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        auto out = lines(result.out);
        ASSERT_EQ(out.size(), 3u) << result.out;
        EXPECT_EQ(out[1],
                  "Tessarine could not read your stored settings because their record is damaged, so it used "
                  "the default settings here; the record was left as it is.");
        EXPECT_EQ(out[2], "Checked 0 due apps");
        stillbrook::Database after(db.string());
        EXPECT_EQ(stillbrook::SettingRows(after).kv("app"), damaged);
    }
}

// A path that cannot hold the database is told by what stands there, in one
// sentence on standard error with nothing on standard output and status 1,
// by every mode that opens the database and by the snapshot that copies one,
// and nothing is made or changed anywhere in the home: no log folder, no
// working file, no backup, no table added to another program's file.
TEST_F(CommandLine, APathThatCannotHoldTheDatabaseIsToldByWhatItIs) {
    const fs::path folder = home / "folder.sqlite";
    fs::create_directories(folder);
    const fs::path pipe = home / "pipe.sqlite";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path link = home / "link.sqlite";
    fs::create_symlink(pipe, link);
    const fs::path picture = home / "picture.sqlite";
    testsupport::writeFile(picture, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20));
    const fs::path notes = home / "notes.sqlite";
    testsupport::writeFile(notes, "not a database\n");
    const fs::path dangling = home / "dangling.sqlite";
    fs::create_symlink(home / "gone.sqlite", dangling);
    testsupport::writeFile(home / "plain", "a file, not a folder");
    const fs::path underFile = home / "plain" / "x.sqlite";
    // Another program's database, in WAL mode as such files often are.
    const fs::path recipes = home / "kitchen" / "recipes.sqlite";
    sqliteFile(
        recipes,
        "PRAGMA journal_mode=WAL; CREATE TABLE recipes(name TEXT); INSERT INTO recipes VALUES('soup')");
    // This program's database, damaged past its first page.
    const fs::path damaged = home / "damaged" / "w.sqlite";
    { stillbrook::Database made(damaged.string()); }
    fs::remove_all(damaged.parent_path() / "logs");
    {
        std::string bytes = testsupport::readFile(damaged);
        ASSERT_GT(bytes.size(), 6u * 4096);
        std::fill(bytes.begin() + 4096, bytes.begin() + 6 * 4096, '\x55');
        testsupport::writeFile(damaged, bytes);
    }
    // A newer build's database.
    const fs::path newer = home / "newer" / "w.sqlite";
    {
        stillbrook::Database made(newer.string());
        made.run("INSERT INTO schema_version(v) VALUES(?)",
                 {std::int64_t(stillbrook::Migrations::currentVersion + 1)});
    }
    // A database of two names.
    const fs::path twice = home / "twice" / "w.sqlite";
    { stillbrook::Database made(twice.string()); }
    ASSERT_EQ(::link(twice.c_str(), (twice.parent_path() / "second.sqlite").c_str()), 0);
    // "f/b/../x.sqlite" where f/b is not there: the shell finds nothing, so
    // neither f/x.sqlite nor f/b is made.
    fs::create_directories(home / "f");
    const fs::path throughMissing = home / "f" / "b" / ".." / "x.sqlite";
    struct Case {
        fs::path path;
        std::string sentence;
        // Whether the snapshot, which only reads a copy, refuses it too, and
        // in other words where they differ.
        bool copyRefused = true;
        std::string copySentence = "";
    };
    const std::string nothing = " Nothing was changed.";
    std::vector<Case> cases = {
        {folder, folder.string() + " is a folder, not a database file." + nothing},
        {pipe, pipe.string() + " is a named pipe, not a database file." + nothing},
        {link, link.string() + " is a named pipe, not a database file." + nothing},
        {"/dev/null", "/dev/null is a device, not a database file." + nothing},
        {picture, picture.string() + " is a PNG image, not a database file." + nothing},
        {notes, notes.string() + " is a text file, not a database file." + nothing},
        {dangling, dangling.string() + " is a link to " + (home / "gone.sqlite").string() +
                       ", which is not there." + nothing},
        // Told once, before the server starts (it would tell it again at
        // every call that tries to open the file).
        {underFile,
         "Tessarine cannot create the folder " + (home / "plain").string() +
             " (a file stands where a folder should be)." + nothing,
         true, underFile.string() + " is not there, so there is no database to read." + nothing},
        {recipes,
         recipes.string() + " is another program's database, not a Tessarine database file." + nothing},
        {damaged, damaged.string() + " is a damaged database file, which Tessarine cannot open." + nothing},
        {newer, stillbrook::Migrations::newerSchemaMessage(stillbrook::Migrations::currentVersion + 1,
                                                           stillbrook::Migrations::currentVersion)},
        {twice, stillbrook::Database::hardLinkRefusal(twice.string()), false},
        {throughMissing, throughMissing.string() + " names no file: it goes back out of the folder " +
                             (home / "f" / "b").string() + ", which is not there." + nothing},
    };
    // Root reads every file: only a user meets a file that cannot be read.
    const fs::path shut = home / "shut.sqlite";
    testsupport::writeFile(shut, "x");
    fs::permissions(shut, fs::perms::none);
    if (::access(shut.c_str(), R_OK) != 0)
        cases.push_back({shut, shut.string() +
                                   " is a file that Tessarine is not allowed to read, so it cannot open it." +
                                   nothing});
    // Every mode that is no tool opens the database or keeps its log beside
    // it; a mode added later must be listed here or be a tool.
    const std::vector<std::vector<std::string>> modes = {
        {"--check-due"},
        {"--mcp"},
        {},
        {"--appleads-read", "a"},
        {"--asc-read", "i", "k", "AuthKey_K.p8"},
        {"--b6b-optimize-flow", "1"},
    };
    std::set<quillmere::Mode> covered;
    for (const auto& mode : modes) {
        const auto launch = quillmere::decide(mode, {}, defaultDb().string());
        EXPECT_TRUE(launch.normalMode) << testing::PrintToString(mode);
        covered.insert(launch.mode);
    }
    const std::set<quillmere::Mode> tools = {
        quillmere::Mode::updateProbe, quillmere::Mode::crashTest,  quillmere::Mode::telemetryFlush,
        quillmere::Mode::aiStatus,    quillmere::Mode::renderIcon, quillmere::Mode::bench,
        quillmere::Mode::snapshot,
    };
    for (int m = 0; m <= static_cast<int>(quillmere::Mode::window); ++m)
        EXPECT_TRUE(covered.count(quillmere::Mode(m)) + tools.count(quillmere::Mode(m)) == 1) << m;
    const std::vector<std::string> snapshot = {"--snapshot", "board", (home / "out.png").string()};
    env["DISPLAY"] = ":99";
    for (const auto& c : cases) {
        std::vector<std::vector<std::string>> runs = modes;
        if (c.copyRefused) runs.push_back(snapshot);
        for (const std::vector<std::string>& mode : runs) {
            std::vector<std::string> args = mode;
            args.insert(args.end(), {"--db", c.path.string()});
            const auto before = homeFiles();
            // The server reads its calls first: one that opens the database.
            const auto result = [&] {
                std::vector<std::string> shell{"-c", "printf '%s\\n' \"$0\" | \"$@\"",
                                               R"({"jsonrpc":"2.0","id":1,"method":"tools/call",)"
                                               R"("params":{"name":"status","arguments":{}}})",
                                               TESSARINE_EXE};
                shell.insert(shell.end(), args.begin(), args.end());
                return Subprocess::captureAll("/bin/sh", shell, env, 120);
            }();
            const std::string said =
                mode == snapshot && !c.copySentence.empty() ? c.copySentence : c.sentence;
            EXPECT_EQ(result.status, 1) << testing::PrintToString(args);
            EXPECT_EQ(result.out, "") << testing::PrintToString(args);
            EXPECT_EQ(result.err, "tessarine: " + said + "\n") << testing::PrintToString(args);
            EXPECT_EQ(homeFiles(), before) << testing::PrintToString(args);
        }
    }
    EXPECT_FALSE(fs::exists(home / "logs"));
    EXPECT_FALSE(fs::exists(folder / "logs"));
    EXPECT_FALSE(fs::exists(home / "f" / "b"));
    EXPECT_FALSE(fs::exists(home / "f" / "x.sqlite"));
}

// An empty --db (an empty variable in an agent's configuration) names no
// file: every mode refuses it in one sentence, and nothing is made in the
// working folder (SQLite would open a throw-away database, and the log would
// land there).
TEST_F(CommandLine, AnEmptyDatabasePathIsRefusedInEveryMode) {
    const fs::path work = home / "work";
    fs::create_directories(work);
    const std::string out = (work / "x.png").string();
    const std::vector<std::vector<std::string>> modes = {
        {"--check-due"},
        {"--mcp"},
        {},
        {"--appleads-read", "a"},
        {"--asc-read", "i", "k", "AuthKey_K.p8"},
        {"--b6b-optimize-flow", "1"},
        {"--snapshot", "board", out},
        {"--ai-status"},
    };
    env["DISPLAY"] = ":99";
    for (const auto& mode : modes) {
        std::vector<std::string> shell{"-c", "cd \"$0\" && exec \"$@\"", work.string(), TESSARINE_EXE};
        shell.insert(shell.end(), mode.begin(), mode.end());
        shell.insert(shell.end(), {"--db", ""});
        auto result = Subprocess::captureAll("/bin/sh", shell, env, 120);
        EXPECT_EQ(result.status, 1) << testing::PrintToString(mode);
        EXPECT_EQ(result.out, "") << testing::PrintToString(mode);
        EXPECT_EQ(
            result.err,
            "tessarine: No database file was named (the path is empty), so Tessarine has nowhere to keep "
            "its data. Nothing was changed.\n")
            << testing::PrintToString(mode);
        EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), 0)
            << testing::PrintToString(mode);
    }
}

// A path means what it means to the system: "f/b/../x.sqlite", where b is a
// link to another folder, is x.sqlite beside the link's target, as the shell
// and sqlite3 open it, never f/x.sqlite.
TEST_F(CommandLine, ALinkInTheDatabasePathLeadsWhereTheSystemTakesIt) {
    fs::create_directories(home / "f");
    fs::create_directories(home / "elsewhere" / "inner");
    fs::create_symlink(home / "elsewhere" / "inner", home / "f" / "b");
    const std::string given = (home / "f" / "b" / ".." / "x.sqlite").string();
    auto result = run({"--check-due", "--db", given});
    EXPECT_EQ(result.status, 0) << result.err;
    const fs::path meant = home / "elsewhere" / "x.sqlite";
    EXPECT_THAT(result.out, HasSubstr(" check-due on " + meant.string() + "\n"));
    EXPECT_TRUE(fs::exists(meant));
    EXPECT_FALSE(fs::exists(home / "f" / "x.sqlite"));
    EXPECT_TRUE(fs::exists(home / "elsewhere" / "logs" / "tessarine.log"));
    EXPECT_FALSE(fs::exists(home / "f" / "logs"));
    // sqlite3 reads the very file the program wrote.
    if (testsupport::onPath("sqlite3")) {
        auto tables =
            Subprocess::captureAll("/usr/bin/sqlite3", {given, "SELECT COUNT(*) FROM apps"}, env, 60);
        EXPECT_EQ(tables.out, "0\n") << tables.err;
    }
}

// A folder the user cannot write: run as another user (the tests may run as
// root, who writes everywhere), from a copy that user can load wherever the
// checkout lies.
TEST_F(CommandLine, AFolderThatCannotBeWrittenIsToldAsSuch) {
    if (::geteuid() != 0 || !testsupport::onPath("setpriv"))
        GTEST_SKIP() << "needs root to run the program as another user, and setpriv";
    testsupport::CopyForOthers copy(TESSARINE_EXE);
    if (!copy.whyNot().empty()) GTEST_SKIP() << "cannot run the program as another user: " << copy.whyNot();
    // The other user's home, and the folder it may read but not write.
    const fs::path otherHome = copy.shared() / "home";
    const fs::path shut = otherHome / "shut";
    fs::create_directories(shut);
    fs::permissions(otherHome, fs::perms(0755));
    fs::permissions(shut, fs::perms(0755));
    env["HOME"] = otherHome.string();
    for (const fs::path& db : {shut / "t.sqlite", shut / "new" / "t.sqlite"}) {
        const auto command = testsupport::CopyForOthers::asOtherUser(
            {copy.program().string(), "--check-due", "--db", db.string()});
        auto result = Subprocess::captureAll(command.front(), {command.begin() + 1, command.end()},
                                             copy.environment(env), 120);
        EXPECT_EQ(result.status, 1) << db << result.err;
        EXPECT_EQ(result.out, "") << db;
        EXPECT_EQ(result.err, "tessarine: The folder " + shut.string() +
                                  " cannot be written, so Tessarine cannot keep its database " + db.string() +
                                  " there. Nothing was changed.\n")
            << db;
    }
    EXPECT_FALSE(fs::exists(shut / "logs"));
    EXPECT_FALSE(fs::exists(shut / "new"));
}

// A database of an older version that the user may not write (mode 0444) in
// a folder they may write: refused before its update's safety copy, the log
// and the working files are made, in every mode, and left byte for byte.
TEST_F(CommandLine, AnOlderDatabaseThatCannotBeWrittenIsRefusedBeforeAnythingIsMade) {
    if (::geteuid() != 0 || !testsupport::onPath("setpriv"))
        GTEST_SKIP() << "needs root to run the program as another user, and setpriv";
    testsupport::CopyForOthers copy(TESSARINE_EXE);
    if (!copy.whyNot().empty()) GTEST_SKIP() << "cannot run the program as another user: " << copy.whyNot();
    const fs::path otherHome = copy.shared() / "home";
    const fs::path data = otherHome / "data";
    fs::create_directories(data);
    fs::permissions(otherHome, fs::perms(0755));
    ASSERT_EQ(::chown(data.c_str(), testsupport::otherUser, testsupport::otherGroup), 0);
    const fs::path db = data / "wrenlow.sqlite";
    {
        std::string sql = "CREATE TABLE schema_version(v INTEGER NOT NULL);";
        for (int step = 1; step <= 9; ++step)
            sql += std::string(stillbrook::Migrations::steps[static_cast<std::size_t>(step - 1)]) +
                   ";INSERT INTO schema_version(v) VALUES(" + std::to_string(step) + ");";
        sqliteFile(db, sql);
    }
    ASSERT_EQ(::chown(db.c_str(), testsupport::otherUser, testsupport::otherGroup), 0);
    fs::permissions(db, fs::perms(0444));
    const std::string bytes = testsupport::readFile(db);
    env["HOME"] = otherHome.string();
    env["DISPLAY"] = ":99";
    for (const std::vector<std::string>& mode :
         std::vector<std::vector<std::string>>{{"--check-due"}, {"--mcp"}, {}}) {
        std::vector<std::string> args{copy.program().string()};
        args.insert(args.end(), mode.begin(), mode.end());
        args.insert(args.end(), {"--db", db.string()});
        const auto command = testsupport::CopyForOthers::asOtherUser(args);
        auto result = Subprocess::captureAll(command.front(), {command.begin() + 1, command.end()},
                                             copy.environment(env), 120);
        EXPECT_EQ(result.status, 1) << testing::PrintToString(mode) << result.err;
        EXPECT_EQ(result.out, "") << testing::PrintToString(mode);
        EXPECT_EQ(result.err,
                  "tessarine: " + db.string() +
                      " is a file that Tessarine is not allowed to change, so it cannot keep its data "
                      "there. Nothing was changed.\n")
            << testing::PrintToString(mode);
        std::set<std::string> left;
        for (const auto& entry : fs::directory_iterator(data)) left.insert(entry.path().filename().string());
        EXPECT_EQ(left, std::set<std::string>{"wrenlow.sqlite"}) << testing::PrintToString(mode);
        EXPECT_EQ(testsupport::readFile(db), bytes) << testing::PrintToString(mode);
    }
}

// The copy that another user runs stands on its own: a program built in a
// folder closed to others (a checkout in a 0700 home) loads, as that user,
// nothing from where it was built, only from the copy and the system.
TEST_F(CommandLine, AProgramBuiltWhereOthersCannotEnterRunsAsAnotherUserFromItsCopy) {
    if (::geteuid() != 0 || !testsupport::onPath("setpriv"))
        GTEST_SKIP() << "needs root to run the program as another user, and setpriv";
    // The closed folder lies where others may go, so that it alone shuts them out.
    testsupport::CopyForOthers open(TESSARINE_EXE);
    if (!open.whyNot().empty()) GTEST_SKIP() << "cannot run the program as another user: " << open.whyNot();
    const fs::path closed = open.shared() / "closed";
    const fs::path built = closed / "build" / "tessarine";
    fs::create_directories(built.parent_path());
    fs::copy_file(TESSARINE_EXE, built);
    fs::permissions(closed, fs::perms(0700));
    fs::permissions(built, fs::perms(0755));

    EXPECT_EQ(testsupport::closedToOthers(built, true), closed);
    EXPECT_EQ(testsupport::closedToOthers(closed / "missing"), closed);
    fs::permissions(closed, fs::perms(0711));
    EXPECT_EQ(testsupport::closedToOthers(built, true), std::nullopt);
    fs::permissions(built, fs::perms(0750));
    EXPECT_EQ(testsupport::closedToOthers(built, true), built);
    EXPECT_EQ(testsupport::closedToOthers(built / "below"), built);
    fs::permissions(built, fs::perms(0755));
    fs::permissions(closed, fs::perms(0700));

    // Whether the other user may start the closed program itself differs
    // between kernels (some sandboxes let it); the loader's opening of the
    // build's libraries fails on every one, so that is what is checked.
    testsupport::CopyForOthers copy(built);
    ASSERT_EQ(copy.whyNot(), "");
    const auto asOther = [&](const std::vector<std::string>& args) {
        const auto command = testsupport::CopyForOthers::asOtherUser(args);
        return Subprocess::captureAll(command.front(), {command.begin() + 1, command.end()},
                                      copy.environment(env), 120);
    };
    EXPECT_EQ(testsupport::closedToOthers(copy.program(), true), std::nullopt);
    const auto version = asOther({copy.program().string(), "--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, "1.1.0 10\n");

    // What that user's loader takes: the copy's own libraries and the
    // system's, never the build's.
    const auto loaded = asOther({"/usr/bin/env", "LD_TRACE_LOADED_OBJECTS=1", copy.program().string()});
    ASSERT_EQ(loaded.status, 0) << loaded.out << loaded.err;
    const fs::path copied = copy.program().parent_path().parent_path();
    int ours = 0;
    for (const std::string& line : lines(loaded.out)) {
        EXPECT_EQ(line.find("not found"), std::string::npos) << line;
        const auto at = line.find(" => /");
        if (at == std::string::npos) continue;
        const std::string file = line.substr(at + 4, line.find(" (", at) - at - 4);
        const bool fromCopy = file.rfind(copied.string() + "/", 0) == 0;
        ours += fromCopy;
        EXPECT_TRUE(fromCopy || file.rfind("/usr/", 0) == 0 || file.rfind("/lib", 0) == 0) << line;
    }
    EXPECT_GT(ours, 0) << "the program loads libraries of its own build\n" << loaded.out;
}

// Every sanitizer option that names a file names one the other user can read.
TEST_F(CommandLine, ACopyForAnotherUserReadsItsSanitizerSuppressionsFromACopy) {
    testsupport::CopyForOthers copy(TESSARINE_EXE);
    if (!copy.whyNot().empty()) GTEST_SKIP() << copy.whyNot();
    const fs::path list = home / "closed" / "leaks.supp";
    fs::create_directories(list.parent_path());
    testsupport::writeFile(list, "leak:libfontconfig\n");
    auto given = env;
    given["LSAN_OPTIONS"] = "report_objects=1:suppressions=" + list.string() + ":verbosity=0";
    given["LD_LIBRARY_PATH"] = "/opt/elsewhere";
    const auto made = copy.environment(given);
    const std::string options = made.at("LSAN_OPTIONS");
    ASSERT_EQ(options.rfind("report_objects=1:suppressions=", 0), 0u) << options;
    const fs::path read = options.substr(30, options.find(":verbosity=0") - 30);
    EXPECT_EQ(options.substr(options.size() - 12), ":verbosity=0");
    EXPECT_NE(read, list);
    EXPECT_EQ(testsupport::readFile(read), "leak:libfontconfig\n");
    EXPECT_EQ(testsupport::closedToOthers(read), std::nullopt);
    EXPECT_EQ(made.at("LD_LIBRARY_PATH"),
              (copy.program().parent_path().parent_path() / "lib").string() + ":/opt/elsewhere");
    EXPECT_EQ(made.at("HOME"), env.at("HOME"));
}

// A data folder that cannot be made (a file where a folder should be) ends
// the modes with the program's own sentence, never the library's text.
TEST_F(CommandLine, ADataFolderThatCannotBeMadeEndsWithASentenceInTheUsersWords) {
    testsupport::writeFile(home / "plain", "a file, not a folder");
    const fs::path db = home / "plain" / "sub" / "t.sqlite";
    const std::string sentence = "Tessarine cannot create the folder " + (home / "plain").string() +
                                 " (a file stands where a folder should be).";

    auto due = run({"--check-due", "--db", db.string()});
    EXPECT_EQ(due.status, 1);
    EXPECT_EQ(due.out, "");
    EXPECT_THAT(due.err, HasSubstr(sentence));
    EXPECT_THAT(due.out + due.err, Not(HasSubstr("filesystem error")));

    auto mcp = run({"--mcp", "--db", db.string()});
    EXPECT_EQ(mcp.status, 1);
    EXPECT_THAT(mcp.err, HasSubstr(sentence));
    EXPECT_THAT(mcp.out + mcp.err, Not(HasSubstr("filesystem error")));
}

TEST_F(CommandLine, McpServesItsPipesAndEndsWithInput) {
    const fs::path db = home / "mcp.sqlite";
    ChildProcess child({TESSARINE_EXE, "--mcp", "--db", db.string()}, env);
    // A reviewed reply line: the file's text without its final line feed.
    auto fixture = [](const std::string& name) {
        std::string text = testsupport::readFile(fs::path(TESSARINE_FIXTURES) / "mcp" / name);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    };
    auto call = [&](const std::string& line) {
        child.send(line);
        return child.readLine().value_or("<no reply>");
    };
    EXPECT_EQ(call(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"),
              fixture("initialize_reply.json"));
    child.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    EXPECT_EQ(call(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"), fixture("tools_list_reply.json"));
    EXPECT_EQ(call(R"({"jsonrpc":"2.0","id":"p","method":"ping"})"),
              R"({"id":"p","jsonrpc":"2.0","result":{}})");
    child.closeInput();
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(child.readLine(std::chrono::seconds(1)), std::nullopt) << "nothing after the last reply";
    EXPECT_TRUE(fs::exists(db));
}

// Another process holds the database's write lock beyond the busy time-out
// (a long import, a backup). A file that is up to date opens without the
// write lock, so the server's reads answer; a file that needs its format
// updated cannot be opened yet: the call is answered with the busy sentence,
// the server stays up, and the next call opens the file once the lock is free.
TEST_F(CommandLine, McpStartedBesideAWriterAnswersEveryCallAndOpensTheFileOnceItIsFree) {
    auto tool = [](int id, const std::string& name) {
        return nlohmann::json{{"jsonrpc", "2.0"},
                              {"id", id},
                              {"method", "tools/call"},
                              {"params", {{"name", name}, {"arguments", nlohmann::json::object()}}}}
            .dump();
    };
    auto holding = [](ChildProcess& holder, const std::string& statement) {
        holder.send(".timeout 5000");
        // In WAL mode, as the program's files are.
        holder.send("PRAGMA journal_mode=WAL;");
        holder.send("BEGIN IMMEDIATE;");
        holder.send(statement);
        holder.send("SELECT 'holding';");
        for (int i = 0; i < 3; ++i) {
            auto line = holder.readLine();
            if (!line || *line == "holding") return line.has_value();
        }
        return false;
    };
    {
        const fs::path current = home / "current.sqlite";
        { stillbrook::Database made(current.string()); }
        ChildProcess holder({"/usr/bin/sqlite3", current.string()});
        ASSERT_TRUE(holding(holder, "INSERT INTO folders(name) VALUES('theirs');"));
        ChildProcess server({TESSARINE_EXE, "--mcp", "--db", current.string()}, env);
        server.send(tool(1, "status"));
        auto reply = nlohmann::json::parse(server.readLine().value_or("{}"));
        EXPECT_EQ(reply["id"], 1);
        EXPECT_EQ(reply["result"]["isError"], false) << reply.dump();
        server.closeInput();
        EXPECT_EQ(server.wait(), 0);
        holder.closeInput();
        EXPECT_EQ(holder.wait(), 0);
    }

    // A new, empty file (another program's tables would be refused), whose
    // tables the server must make before it can answer.
    const fs::path fresh = home / "fresh.sqlite";
    ChildProcess holder({"/usr/bin/sqlite3", fresh.string()});
    ASSERT_TRUE(holding(holder, "SELECT 1;"));
    ChildProcess server({TESSARINE_EXE, "--mcp", "--db", fresh.string()}, env);
    server.send(tool(1, "status"));
    auto busy = nlohmann::json::parse(server.readLine().value_or("{}"));
    EXPECT_EQ(busy["id"], 1);
    EXPECT_EQ(busy["result"]["isError"], true) << busy.dump();
    // A read that could not even open the file says so, not that nothing was changed.
    EXPECT_EQ(
        busy["result"]["content"][0]["text"],
        "Another Tessarine process is using the database, so Tessarine could not open it; try again in a "
        "moment.");

    holder.send("COMMIT;");
    // The server, started later, holds a copy of the holder's input pipe, so
    // the holder is told to end rather than waiting for the end of its input.
    holder.send(".quit");
    EXPECT_EQ(holder.wait(), 0);
    server.send(tool(2, "status"));
    auto opened = nlohmann::json::parse(server.readLine().value_or("{}"));
    EXPECT_EQ(opened["id"], 2);
    EXPECT_EQ(opened["result"]["isError"], false) << opened.dump();
    server.closeInput();
    EXPECT_EQ(server.wait(), 0);
    stillbrook::Database after(fresh.string());
    EXPECT_EQ(after.scalar("SELECT MAX(v) FROM schema_version").int_(),
              stillbrook::Migrations::currentVersion);
}

TEST_F(CommandLine, AscReadFailureIsReportedWithStatusOne) {
    auto missing = run({"--asc-read", "issuer", "key", (home / "AuthKey.p8").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_THAT(missing.err, testing::StartsWith("ASC error: "));
    EXPECT_THAT(missing.err, HasSubstr("AuthKey.p8"));

    // Far too large for a key: refused without reading it whole.
    testsupport::writeFile(home / "big.p8", std::string(200 * 1024, 'k'));
    auto big = run({"--asc-read", "issuer", "key", (home / "big.p8").string()});
    EXPECT_EQ(big.status, 1);
    EXPECT_THAT(big.err, testing::StartsWith("ASC error: "));

    // A key that is not a private key: the signing fails, nothing is sent.
    testsupport::writeFile(home / "bad.p8",
                           "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n");
    auto bad = run({"--asc-read", "issuer", "key", (home / "bad.p8").string(), "--app", "1"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_THAT(bad.out + bad.err, HasSubstr("ASC error: "));
    EXPECT_EQ(lines(bad.out + bad.err).size(), 1u);
}

// --b6b-optimize-flow with the fake claude tool: the options answer first,
// then one answer for every locale.
class OptimizeFlow : public AIModes {
protected:
    fs::path db;
    std::int64_t app = 0;

    void SetUp() override {
        AIModes::SetUp();
        db = home / "copy.sqlite";
        stillbrook::Wrenlow core(db.string(), nullptr, nullptr, nullptr, nullptr);
        app = rowsOf(core).apps.insertApp("Lumen", std::string("1000000001"), stillbrook::AppKind::mine,
                                          {"us", "de"}, "A photo editor");
        answer("run.1", {{"options",
                          {{{"title", "Editor first"},
                            {"why", "Own the head phrase"},
                            {"name", "Photo Editor"},
                            {"subtitle", "Crop and collage"},
                            {"keywords", "filters,retouch"}},
                           {{"title", "Collage"},
                            {"why", "A quieter phrase"},
                            {"name", "Lumen Collage"},
                            {"subtitle", "Grids for photos"},
                            {"keywords", "layout,frames"}}}}});
        answer("run", {{"name", "Lumen Foto"},
                       {"subtitle", "Bilder schneiden"},
                       {"keywords", "foto,bild"},
                       {"picks", {"foto"}}});
    }

    void answer(const std::string& step, const nlohmann::json& value) {
        script("claude", step,
               {{"stdout",
                 nlohmann::json{{"type", "result"}, {"result", value.dump()}, {"is_error", false}}.dump()}});
    }

    // The lines without their time stamps, each checked to have one.
    static std::vector<std::string> texts(const std::string& out) {
        std::vector<std::string> result;
        for (const auto& line : lines(out)) {
            EXPECT_THAT(line,
                        testing::MatchesRegex("20[0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:"
                                              "[0-9][0-9]Z  .*"));
            result.push_back(line.size() > 22 ? line.substr(22) : line);
        }
        return result;
    }
};

// The options name phrases of their own, and no store answers here: the
// flow ends at measuring and keeps what the first step stored.
TEST_F(OptimizeFlow, PrintsEachStepAndStopsAtTheFirstFailure) {
    env["https_proxy"] = "http://127.0.0.1:9";
    auto result = run({"--b6b-optimize-flow", std::to_string(app), "--db", db.string()});
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    auto said = texts(result.out);
    ASSERT_EQ(said.size(), 6u) << result.out;
    EXPECT_EQ(said[0], "App: Lumen \u00b7 AI claude default");
    EXPECT_THAT(said[1], testing::MatchesRegex("Step 1: 2 options in [0-9]+ s"));
    EXPECT_EQ(said[2],
              "  \u00b7 Editor first: Photo Editor | Crop and collage | filters,retouch \u2014 Own the head "
              "phrase");
    EXPECT_EQ(said[3],
              "  \u00b7 Collage: Lumen Collage | Grids for photos | layout,frames \u2014 A quieter phrase");
    EXPECT_THAT(said[4], testing::MatchesRegex("Measuring [1-9][0-9]* phrases"));
    EXPECT_THAT(said[5], testing::StartsWith("Failed: "));

    stillbrook::Wrenlow core(db.string(), nullptr, nullptr, nullptr, nullptr);
    auto audit = rowsOf(core).audits.audit(app);
    EXPECT_EQ(audit.options.size(), 2u);
    EXPECT_FALSE(audit.chosenOptionId);
    EXPECT_TRUE(audit.locales.empty());
}

TEST_F(OptimizeFlow, RefusalsAndFailuresSayOneSentenceWithTheirStatus) {
    struct Case {
        std::string name;
        std::function<void()> prepare;
        std::vector<std::string> args;
        int status;
        std::string said;
    };
    const std::string id = std::to_string(app);
    const Case cases[] = {
        {"unknown app", [] {}, {"--b6b-optimize-flow", "42", "--db", db.string()}, 2, "No app 42"},
        {"database that cannot be opened",
         [&] { fs::create_directories(home / "folder.sqlite"); },
         {"--b6b-optimize-flow", id, "--db", (home / "folder.sqlite").string()},
         1,
         "tessarine: " + (home / "folder.sqlite").string() + " is a folder, not a database file."},
        {"linked to App Store Connect",
         [&] {
             stillbrook::Wrenlow core(db.string(), nullptr, nullptr, nullptr, nullptr);
             rowsOf(core).settings.addASCAccount("Work", "issuer", "KEY1");
         },
         {"--b6b-optimize-flow", id, "--db", db.string()},
         2,
         "Refusing: this database has an App Store Connect account. Use a copy without one."},
    };
    // In this order: the last one links the database.
    for (const auto& c : cases) {
        c.prepare();
        auto result = run(c.args);
        EXPECT_EQ(result.status, c.status) << c.name << result.out << result.err;
        // A path that cannot hold the database is refused before the flow
        // starts, on standard error; the flow's own steps say theirs.
        if (c.said.rfind("tessarine: ", 0) == 0) {
            EXPECT_EQ(result.out, "") << c.name;
            EXPECT_THAT(result.err, testing::StartsWith(c.said)) << c.name;
        } else {
            auto said = texts(result.out);
            ASSERT_EQ(said.size(), 1u) << c.name << result.out;
            EXPECT_THAT(said[0], testing::StartsWith(c.said)) << c.name;
        }
        // Nothing was asked of the AI.
        EXPECT_FALSE(fs::exists(fake / "claude.calls")) << c.name;
    }
}

TEST_F(OptimizeFlow, AFailingAIStepEndsWithItsSentenceAndStatusOne) {
    script("claude", "run.1", {{"stdout", ""}, {"stderr", "Error: OAuth token has expired"}, {"exit", 1}});
    auto result = run({"--b6b-optimize-flow", std::to_string(app), "--db", db.string()});
    EXPECT_EQ(result.status, 1) << result.out;
    auto said = texts(result.out);
    ASSERT_EQ(said.size(), 2u) << result.out;
    EXPECT_THAT(said[1], testing::StartsWith("Failed: "));
    stillbrook::Wrenlow core(db.string(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(rowsOf(core).audits.audit(app).options.empty());
}

TEST_F(OptimizeFlow, AnArgumentThatIsNoWholeNumberLeavesTheModeUnstarted) {
    auto result = run({"--b6b-optimize-flow", "twelve", "--db", db.string()});
    // Start-up goes on to the window, which needs a display.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, HasSubstr("The window needs a display"));
}
