/*
 * Checks how command-line arguments and environment variables become a start-up plan: the database
 * path, the run mode, the log settings, a frozen clock, and whether a benchmark or a data move may
 * run. The first tests cover the small readers for options, variables and numbers; later ones send
 * whole argument lists through decide and compare fields of the resulting Launch, or call the
 * separate checks directly. Variables are passed in as values, but relative paths are resolved
 * against the working folder, which the whole process shares.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TempDir.h"
#include "quillmere/app/Launch.h"
#include "stillbrook/db/DataHome.h"

using namespace quillmere;

namespace {

// Absolute and already normalised, so it can be compared as plain text with the path in a Launch.
const std::string defaultDb = "/home/u/.local/share/Tessarine/wrenlow.sqlite";

// Fixes the default path so that a case varies only its arguments and variables; leaving env out
// passes an empty environment.
Launch launchOf(const Arguments& args, const Environment& env = {}) {
    return decide(args, env, defaultDb);
}

}  // namespace

TEST(Options, ValueIsTheArgumentAfterTheFirstOccurrence) {
    Arguments args{"--db", "a.sqlite", "--db", "b.sqlite", "--app", "--tab", "--last"};
    EXPECT_EQ(optionValue(args, "--db"), "a.sqlite");
    // Whatever follows is the value, also another option.
    EXPECT_EQ(optionValue(args, "--app"), "--tab");
    // An option in last place has no value and reads the same as a missing one, so optionValue
    // alone cannot tell the two apart.
    EXPECT_EQ(optionValue(args, "--last"), std::nullopt);
    EXPECT_EQ(optionValue(args, "--missing"), std::nullopt);
    // Exact, case-sensitive names; no "--db=path" form.
    EXPECT_EQ(optionValue({"--DB", "x", "--db=y"}, "--db"), std::nullopt);
    // Counted from the first occurrence, and a repeat of the option counts too: a, b and the
    // second --asc-read make 3.
    EXPECT_EQ(argumentsAfter({"--asc-read", "a", "b", "--asc-read"}, "--asc-read"), 3u);
    // A missing option gives 0 rather than an error, so a test for enough arguments simply fails.
    EXPECT_EQ(argumentsAfter({"x"}, "--asc-read"), 0u);
}

TEST(Options, EnvironmentNewNameFirstAndEmptyMeansUnset) {
    struct Case {
        Environment env;
        std::optional<std::string> expected;
    };
    // The name is given without a prefix: DB is looked up as TESSARINE_DB, then as QUILLMERE_DB.
    // The bare name and a longer one such as TESSARINE_DBX must not match.
    const Case cases[] = {
        {{{"TESSARINE_DB", "/n.sqlite"}, {"QUILLMERE_DB", "/o.sqlite"}}, "/n.sqlite"},
        {{{"QUILLMERE_DB", "/o.sqlite"}}, "/o.sqlite"},
        // An empty new-prefix variable hides the old-prefix one.
        {{{"TESSARINE_DB", ""}, {"QUILLMERE_DB", "/o.sqlite"}}, std::nullopt},
        {{{"QUILLMERE_DB", ""}}, std::nullopt},
        {{{"DB", "/plain.sqlite"}, {"TESSARINE_DBX", "/x"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(envValue(c.env, "DB"), c.expected);
}

TEST(Options, WholeNumbersAndFlushSeconds) {
    EXPECT_EQ(wholeNumber(std::string("42")), 42);
    EXPECT_EQ(wholeNumber(std::string("-7")), -7);
    EXPECT_EQ(wholeNumber(std::string("+7")), 7);
    // The largest 64-bit value is still accepted; one more, ending in 808, is refused below
    // instead of wrapping round or being clamped.
    EXPECT_EQ(wholeNumber(std::string("9223372036854775807")), INT64_MAX);
    // The whole text has to be a decimal number with at most one sign, so a valid start such as
    // the 12 in 12a is not enough.
    for (const char* bad : {"", "+", "++1", "1.5", "12a", " 3", "9223372036854775808", "0x10"})
        EXPECT_EQ(wholeNumber(std::string(bad)), std::nullopt) << bad;
    EXPECT_EQ(wholeNumber(std::nullopt), std::nullopt);

    EXPECT_EQ(flushSeconds({"--telemetry-flush"}), 45);
    // The option takes --db as its value, which is no number, so the fallback of 45 applies.
    EXPECT_EQ(flushSeconds({"--telemetry-flush", "--db", "x"}), 45);
    // Zero is a real value and must not be mistaken for a missing one.
    EXPECT_EQ(flushSeconds({"--telemetry-flush", "0"}), 0);
    EXPECT_EQ(flushSeconds({"--telemetry-flush", "2.5"}), 2.5);
    // Numbers that never end a wait are replaced.
    for (const char* endless : {"inf", "nan", "-inf", "1e999"})
        EXPECT_EQ(flushSeconds({"--telemetry-flush", endless}), 45) << endless;
}

TEST(Decide, VersionWinsAndDecidesNothingElse) {
    Launch launch =
        launchOf({"--mcp", "--db", "/x.sqlite", "--version"}, {{"TESSARINE_NOW", "2026-03-01T09:00:00Z"}});
    EXPECT_TRUE(launch.version);
    // Comparing with a fresh Launch that has only version set catches any compared field that
    // --mcp, --db or the clock variable might still fill in.
    Launch expected;
    expected.version = true;
    EXPECT_EQ(launch, expected);
}

TEST(Decide, DatabasePathAndWhenTheDataMoveRuns) {
    struct Case {
        Arguments args;
        Environment env;
        std::string path;
        bool normal;
        bool move;
    };
    // A move is expected only where the mode is normal and the path fell back to the default;
    // naming a database by option or variable turns it off. --check-due still counts as normal. A
    // tool option ends normal mode by its mere presence, in any position, even where dispatch
    // would skip it for want of an argument, as with --render-icon and no file.
    const Case cases[] = {
        {{}, {}, defaultDb, true, true},
        {{"--db", "/a.sqlite"}, {{"TESSARINE_DB", "/e.sqlite"}}, "/a.sqlite", true, false},
        {{}, {{"TESSARINE_DB", "/e.sqlite"}}, "/e.sqlite", true, false},
        {{}, {{"QUILLMERE_DB", "/o.sqlite"}}, "/o.sqlite", true, false},
        // The empty new name hides the old one: default path, and the move runs.
        {{}, {{"TESSARINE_DB", ""}, {"QUILLMERE_DB", "/o.sqlite"}}, defaultDb, true, true},
        // --db as the last argument counts as absent.
        {{"--check-due", "--db"}, {{"TESSARINE_DB", "/e.sqlite"}}, "/e.sqlite", true, false},
        {{"--check-due", "--db"}, {}, defaultDb, true, true},
        // Any tool option: tool mode, never a move.
        {{"--ai-status"}, {}, defaultDb, false, false},
        {{"--render-icon"}, {}, defaultDb, false, false},
        {{"--x", "--telemetry-flush"}, {}, defaultDb, false, false},
    };
    for (const auto& c : cases) {
        Launch launch = launchOf(c.args, c.env);
        EXPECT_EQ(launch.dbPath, c.path) << testing::PrintToString(c.args);
        EXPECT_EQ(launch.normalMode, c.normal) << testing::PrintToString(c.args);
        EXPECT_EQ(launch.moveData, c.move) << testing::PrintToString(c.args);
    }
}

// A named database is absolute against the working folder before anything
// compares it: a window started in another folder reads the same text.
TEST(Decide, NamedDatabaseIsAbsoluteAndNormalised) {
    const std::filesystem::path here = std::filesystem::current_path();
    struct Case {
        Arguments args;
        Environment env;
        std::filesystem::path path;
    };
    // Expected paths start from the real working folder. The row with ".." climbs to the parent
    // and comes back by the folder's own name, so it must end at the same x.sqlite.
    const Case cases[] = {
        {{"--db", "x.sqlite"}, {}, here / "x.sqlite"},
        {{"--db", "./x.sqlite"}, {}, here / "x.sqlite"},
        {{"--db", "../" + here.filename().string() + "/x.sqlite"}, {}, here / "x.sqlite"},
        {{"--db", "a//b/./x.sqlite"}, {}, here / "a/b/x.sqlite"},
        {{}, {{"TESSARINE_DB", "rel/e.sqlite"}}, here / "rel/e.sqlite"},
        {{"--db", "/abs/./x.sqlite"}, {}, "/abs/x.sqlite"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launchOf(c.args, c.env).dbPath, c.path.lexically_normal().string())
            << testing::PrintToString(c.args);
    // A folder that is not there is not gone back out of (the system finds
    // no file there): the path is kept as written, for the start-up to
    // refuse, never read as x.sqlite here.
    EXPECT_EQ(launchOf({"--db", "./no-such-folder/../x.sqlite"}).dbPath,
              (here / "no-such-folder" / ".." / "x.sqlite").string());
}

TEST(Decide, SecretsAndFrozenClock) {
    // Unlike the database, the secrets file has no default path: with nothing set, the result
    // stays empty.
    EXPECT_EQ(launchOf({}).secretsPath, std::nullopt);
    EXPECT_EQ(launchOf({}, {{"QUILLMERE_SECRETS", "/s.json"}}).secretsPath, "/s.json");
    EXPECT_EQ(launchOf({}, {{"TESSARINE_SECRETS", ""}, {"QUILLMERE_SECRETS", "/s.json"}}).secretsPath,
              std::nullopt);

    // The assertion below ends the test before an empty value could be dereferenced.
    auto now = launchOf({}, {{"TESSARINE_NOW", "2026-03-01T09:00:00Z"}}).now;
    ASSERT_TRUE(now);
    EXPECT_EQ(stillbrook::Clock::isoText(*now), "2026-03-01T09:00:00Z");
    // The offset is applied, not dropped: 10:30 at +01:00 is 09:30 UTC. A time with neither Z nor
    // an offset is among the ignored texts below.
    EXPECT_EQ(stillbrook::Clock::isoText(*launchOf({}, {{"QUILLMERE_NOW", "2026-03-01T10:30:00+01:00"}}).now),
              "2026-03-01T09:30:00Z");
    // Fractional seconds, a bare day or other text: ignored, the clock runs.
    for (const char* text : {"2026-03-01T09:00:00.5Z", "2026-03-01", "soon", "2026-03-01T09:00:00"})
        EXPECT_EQ(launchOf({}, {{"TESSARINE_NOW", text}}).now, std::nullopt) << text;
}

TEST(Decide, LogModeAndWhetherALogIsWritten) {
    struct Case {
        Arguments args;
        std::string mode;
        bool logs;
    };
    // Mode name and writing are separate results: --asc-read and --bench both give "app", but only
    // the first logs. Where names compete, mcp beats check-due, whatever the order of the
    // arguments.
    const Case cases[] = {
        {{}, "app", true},
        {{"--mcp", "--check-due"}, "mcp", true},
        {{"--check-due"}, "check-due", true},
        {{"--ai-status"}, "cli", true},
        {{"--ai-test", "claude"}, "cli", true},
        {{"--update-probe"}, "cli", true},
        {{"--asc-read", "i", "k", "f"}, "app", true},
        {{"--snapshot", "board", "out.png"}, "app", false},
        {{"--bench"}, "app", false},
        {{"--render-icon", "i.png"}, "app", false},
        {{"--crash-test"}, "app", false},
        {{"--telemetry-flush"}, "app", false},
        // A tool that writes no log still logs when a logging option comes with it.
        {{"--crash-test", "--check-due"}, "check-due", true},
        {{"--bench", "--mcp"}, "mcp", true},
    };
    for (const auto& c : cases) {
        Launch launch = launchOf(c.args);
        EXPECT_EQ(launch.logMode, c.mode) << testing::PrintToString(c.args);
        EXPECT_EQ(launch.writesLog, c.logs) << testing::PrintToString(c.args);
    }
}

TEST(Decide, DispatchTakesTheFirstRowWhoseConditionHolds) {
    struct Case {
        Arguments args;
        Mode mode;
    };
    // Priority comes from the order of the rows, not of the arguments: --check-due before --mcp
    // still gives mcp. A row may also need usable values. In "--asc-read i --ai-status" only two
    // arguments follow, so that row is passed over and aiStatus matches; "twelve" is no whole
    // number, so --bench gets its turn. Moving a row changes which option wins when two are given.
    const Case cases[] = {
        {{}, Mode::window},
        {{"--unknown", "x"}, Mode::window},
        {{"--check-due", "--mcp"}, Mode::mcp},
        {{"--ai-status", "--check-due"}, Mode::checkDue},
        {{"--asc-read", "i", "k", "f"}, Mode::ascRead},
        // Fewer than three arguments: skipped, later rows are tested.
        {{"--asc-read", "i", "k"}, Mode::window},
        {{"--asc-read", "i", "--ai-status"}, Mode::aiStatus},
        {{"--appleads-read", "a,b"}, Mode::appleAds},
        {{"--appleads-calibrate", "--update-probe"}, Mode::appleAds},
        {{"--update-probe", "--crash-test"}, Mode::updateProbe},
        {{"--telemetry-flush", "--crash-test"}, Mode::crashTest},
        {{"--ai-test", "--telemetry-flush"}, Mode::telemetryFlush},
        {{"--ai-test"}, Mode::aiStatus},
        {{"--b6b-optimize-flow", "12"}, Mode::optimizeFlow},
        {{"--b6b-optimize-flow", "twelve", "--bench"}, Mode::bench},
        {{"--render-icon", "icon.png"}, Mode::renderIcon},
        // Without its file: skipped, and with nothing else the window starts.
        {{"--render-icon"}, Mode::window},
        {{"--bench", "--snapshot", "a", "b"}, Mode::bench},
        {{"--snapshot", "board", "out.png"}, Mode::snapshot},
        {{"--snapshot", "board"}, Mode::window},
    };
    for (const auto& c : cases) {
        // Asked directly and through decide, so that the two cannot drift apart.
        EXPECT_EQ(dispatch(c.args), c.mode) << testing::PrintToString(c.args);
        EXPECT_EQ(launchOf(c.args).mode, c.mode) << testing::PrintToString(c.args);
    }
}

TEST(Decide, BenchNeedsACopyOfTheDatabase) {
    // With no --db, or one without a value, the benchmark would fall back to the default database,
    // so it is refused.
    EXPECT_FALSE(benchAllowed({"--bench"}, defaultDb));
    EXPECT_FALSE(benchAllowed({"--bench", "--db"}, defaultDb));
    EXPECT_FALSE(benchAllowed({"--bench", "--db", defaultDb}, defaultDb));
    // Another spelling of the same file is still the real database.
    EXPECT_FALSE(
        benchAllowed({"--bench", "--db", "/home/u/.local/share/Tessarine/./wrenlow.sqlite"}, defaultDb));
    // Stepping into x and back out leads to the default path again, so comparing the raw text
    // would not be enough.
    EXPECT_FALSE(
        benchAllowed({"--bench", "--db", "/home/u/.local/share/x/../Tessarine/wrenlow.sqlite"}, defaultDb));
    EXPECT_TRUE(benchAllowed({"--bench", "--db", "/tmp/copy.sqlite"}, defaultDb));

    testsupport::TempDir dir;
    auto cwd = std::filesystem::current_path();
    // Relative names resolve against the working folder. From inside dir, the bare name
    // wrenlow.sqlite is the default file itself and must be refused, while copy.sqlite beside it
    // is allowed.
    std::filesystem::current_path(dir.path());
    bool relativeToDefault =
        benchAllowed({"--bench", "--db", "wrenlow.sqlite"}, (dir / "wrenlow.sqlite").string());
    bool relativeCopy = benchAllowed({"--bench", "--db", "copy.sqlite"}, (dir / "wrenlow.sqlite").string());
    // Restored before dir goes out of scope and before another test reads the working folder; the
    // results are kept in variables until then.
    std::filesystem::current_path(cwd);
    EXPECT_FALSE(relativeToDefault);
    EXPECT_TRUE(relativeCopy);
}

TEST(Decide, LogFolderBesideTheDatabaseOrInTheToolFolder) {
    EXPECT_EQ(logFolder(true, "/data/x/wrenlow.sqlite", "/home/u"), std::filesystem::path("/data/x/logs"));
    // With false the database path plays no part. The expected folder is taken from DataHome, so
    // this check follows that layout instead of repeating it.
    EXPECT_EQ(logFolder(false, "/data/x/wrenlow.sqlite", "/home/u"),
              stillbrook::DataHome::cliLogFolder("/home/u"));
}

TEST(Decide, OnlyAnInstalledProgramMovesTheFormerAgent) {
    // The path alone decides: the accepted ones are absolute and have bin as the direct parent
    // folder. The build path has another parent, bin/tessarine is relative, and /tessarine has no
    // bin at all.
    struct Case {
        const char* executable;
        bool installed;
    } cases[] = {
        {"/usr/bin/tessarine", true},
        {"/home/u/.local/bin/tessarine", true},
        {"/opt/Tessarine/bin/tessarine", true},
        {"/home/u/src/tessarine/build/release/src/quillmere/tessarine", false},
        {"bin/tessarine", false},
        {"/tessarine", false},
    };
    for (const auto& c : cases) EXPECT_EQ(installedProgram(c.executable), c.installed) << c.executable;
}
