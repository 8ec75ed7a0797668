// The built program's --bench mode, run as a child process with no display
// over a copy of the neutral demo database: its refusals, the order of the
// series it prints, the report it writes and its counts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "FacadeStorage.h"
#include "TempDir.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/demo/DemoSeed.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/platform/Subprocess.h"

namespace fs = std::filesystem;
using stillbrook::Subprocess;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

const std::string refusal = "--bench needs --db <copy of the database>. It never opens your real data.\n";

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The series name of a console line: everything before " median".
std::string nameOf(const std::string& line) {
    auto at = line.find(" median ");
    if (at == std::string::npos) return "";
    auto name = line.substr(0, at);
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

// The sample count at the end of a console line.
int countOf(const std::string& line) {
    return std::stoi(line.substr(line.rfind("n=") + 2));
}

class BenchMode : public ::testing::Test {
protected:
    static inline testsupport::TempDir* seeded = nullptr;
    static inline std::int64_t mainApp = 0;
    testsupport::TempDir home;
    std::map<std::string, std::string> env;

    static void SetUpTestSuite() {
        seeded = new testsupport::TempDir;
        stillbrook::Wrenlow core((*seeded / "demo.sqlite").string(), nullptr, nullptr, nullptr, nullptr);
        mainApp = stillbrook::DemoSeed::seedNeutral(core).at("main");
        stillbrook::Clock::fixedNow.reset();
    }
    static void TearDownTestSuite() {
        delete seeded;
        seeded = nullptr;
    }

    void SetUp() override {
        // No DISPLAY and no WAYLAND_DISPLAY: the mode needs neither.
        env = {{"HOME", home.path().string()},
               {"PATH", "/usr/bin:/bin"},
               {"TMPDIR", home.path().string()},
               {"XDG_DATA_HOME", (home / "data").string()},
               {"XDG_CACHE_HOME", (home / "cache").string()},
               {"XDG_RUNTIME_DIR", home.path().string()},
               {"TZ", "UTC"},
               {"ASAN_OPTIONS", "detect_leaks=0"}};
        // Under the thread checker the program reads the same suppressions.
        if (const char* tsan = std::getenv("TSAN_OPTIONS")) env["TSAN_OPTIONS"] = tsan;
    }

    // A fresh copy of the demo database: the bench writes to what it opens.
    fs::path copy(const std::string& name = "copy.sqlite") {
        fs::copy_file(*seeded / "demo.sqlite", home / name);
        return home / name;
    }

    fs::path defaultDatabase() const { return home / "data" / "Tessarine" / "wrenlow.sqlite"; }

    Subprocess::Capture run(std::vector<std::string> args) {
        return Subprocess::captureAll(TESSARINE_EXE, args, env, 300);
    }
};

}  // namespace

TEST_F(BenchMode, RefusesToRunWithoutACopyOfTheDatabase) {
    fs::create_directories(defaultDatabase().parent_path());
    fs::copy_file(*seeded / "demo.sqlite", defaultDatabase());
    fs::create_symlink(defaultDatabase(), home / "link.sqlite");
    fs::create_hard_link(defaultDatabase(), home / "hard.sqlite");
    const auto before = fs::last_write_time(defaultDatabase());
    const std::vector<std::vector<std::string>> cases{
        {"--bench"},
        {"--bench", "--db"},
        {"--bench", "--db", ""},
        {"--bench", "--db", defaultDatabase().string()},
        {"--bench", "--db", (home / "data" / "." / "Tessarine" / "wrenlow.sqlite").string()},
        // A link or a second name of the real file is the real file.
        {"--bench", "--db", (home / "link.sqlite").string()},
        {"--bench", "--db", (home / "hard.sqlite").string()},
    };
    for (const auto& args : cases) {
        auto result = run(args);
        EXPECT_EQ(result.status, 2) << args.back();
        // A refusal of the command line goes to standard error.
        EXPECT_EQ(result.out, "") << args.back();
        EXPECT_EQ(result.err, refusal) << args.back();
    }
    // The database named by the environment does not count.
    env["TESSARINE_DB"] = copy().string();
    auto result = run({"--bench"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, refusal);
    EXPECT_EQ(fs::last_write_time(defaultDatabase()), before);
    EXPECT_FALSE(fs::exists(defaultDatabase().string() + "-wal"));
}

TEST_F(BenchMode, AFileThatIsNoDatabaseEndsAfterOneLineWithStatusZero) {
    testsupport::writeFile(home / "junk.sqlite", std::string(4096, 'x'));
    auto result =
        run({"--bench", "--db", (home / "junk.sqlite").string(), "--out", (home / "r.tsv").string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.out, StartsWith("open failed: "));
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
    EXPECT_FALSE(fs::exists(home / "r.tsv"));
}

TEST_F(BenchMode, OneAppRunsEverySeriesInOrderAndWritesTheReport) {
    const fs::path db = copy();
    {
        // A job of any app and state is the template of the job-tick series.
        stillbrook::Wrenlow core(db.string(), nullptr, nullptr, nullptr, nullptr);
        rowsOf(core).jobs.createJob(std::nullopt, "check", 10);
    }
    const fs::path report = home / "bench.tsv";
    auto result = run({"--bench", "--db", db.string(), "--app", std::to_string(mainApp), "--iterations", "2",
                       "--out", report.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    // Kept for review beside the snapshot pictures.
    fs::create_directories(TESSARINE_TEST_OUTPUT);
    testsupport::writeFile(fs::path(TESSARINE_TEST_OUTPUT) / "bench-one-app.txt", result.out);
    const auto lines = splitLines(result.out);
    ASSERT_GE(lines.size(), 3u) << result.out;

    // The second line lists the one app: "apps: <id> <name>", no separator.
    EXPECT_THAT(lines[1], StartsWith("apps: " + std::to_string(mainApp) + " "));
    EXPECT_THAT(lines[1], testing::Not(HasSubstr("\u00b7")));

    std::vector<std::string> names;
    std::map<std::string, int> counts;
    for (const auto& line : lines) {
        const auto name = nameOf(line);
        if (name.empty()) continue;
        names.push_back(name);
        counts[name] = countOf(line);
    }
    ASSERT_FALSE(names.empty());
    const std::string tag = names.size() > 1 ? names[1].substr(std::string("board build cold ").size()) : "";
    ASSERT_THAT(tag, StartsWith("[" + std::to_string(mainApp) + " "));
    // The series that every database has, in recording order (the board
    // size, the node count, jobs and the scroll view depend on the data).
    const std::vector<std::string> expected{"open database (migrations, reap)",
                                            "board build cold " + tag,
                                            "opportunities " + tag,
                                            "losingTo " + tag,
                                            "historyForApp " + tag,
                                            "model init + first app",
                                            "model.select cold (app switch, data read)",
                                            "model.select cached (app switch)",
                                            "model.select stale cache, main thread (app)",
                                            "first paint (board)",
                                            "cpu raster of the window (board)",
                                            "app switch + paint (board)",
                                            "app switch + paint (map)",
                                            "board idle republish " + tag,
                                            "board job tick (progress) " + tag,
                                            "board toast " + tag,
                                            "map hover frame " + tag,
                                            "map job tick (progress) " + tag,
                                            "map toast " + tag};
    std::size_t at = 0;
    for (const auto& want : expected) {
        auto found = std::find(names.begin() + at, names.end(), want);
        ASSERT_NE(found, names.end()) << want << "\n" << result.out;
        at = std::size_t(found - names.begin()) + 1;
    }
    EXPECT_EQ(counts["open database (migrations, reap)"], 1);
    EXPECT_EQ(counts["board build cold " + tag], 1);
    EXPECT_EQ(counts["losingTo " + tag], 2);
    EXPECT_EQ(counts["model.select cold (app switch, data read)"], 1);
    EXPECT_EQ(counts["cpu raster of the window (board)"], 3);
    EXPECT_EQ(counts["map hover frame " + tag], 20);
    EXPECT_EQ(counts["board toast " + tag], 2);
    EXPECT_EQ(counts["map job tick (progress) " + tag], 2);
    // The demo board is taller than the window: the scroll series run.
    EXPECT_EQ(counts["board scroll frame " + tag], 60) << result.out;
    EXPECT_EQ(counts["board sideways frame " + tag], 30);
    EXPECT_THAT(names, testing::Contains(testing::StartsWith("board build " + tag + " ")));
    EXPECT_THAT(names, testing::Contains(testing::StartsWith("map label layout " + tag + " ")));

    const std::string footprint = lines[lines.size() - 2];
    EXPECT_THAT(footprint,
                testing::MatchesRegex("memory footprint \\(all apps visited\\): [0-9]+ MB, peak [0-9]+ MB"));
    EXPECT_EQ(lines.back(), "Wrote " + report.string());

    const std::string text = testsupport::readFile(report);
    EXPECT_THAT(text, StartsWith("name\tmedian_ms\tp95_ms\tmax_ms\tn\n"));
    EXPECT_NE(text.back(), '\n');
    const auto rows = splitLines(text);
    ASSERT_EQ(rows.size(), names.size() + 1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_THAT(rows[i + 1],
                    testing::MatchesRegex(
                        ".*\t[0-9]+\\.[0-9][0-9]\t[0-9]+\\.[0-9][0-9]\t[0-9]+\\.[0-9][0-9]\t[0-9]+"));
        EXPECT_THAT(rows[i + 1], StartsWith(names[i] + "\t"));
    }
}

TEST_F(BenchMode, AnUnknownAppAndANegativeCountStillPaintAndReport) {
    const fs::path db = copy();
    const fs::path report = home / "none.tsv";
    auto result = run(
        {"--bench", "--db", db.string(), "--app", "999999", "--iterations", "-3", "--out", report.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto lines = splitLines(result.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "apps: ");
    std::vector<std::pair<std::string, int>> series;
    for (const auto& line : lines)
        if (!nameOf(line).empty()) series.emplace_back(nameOf(line), countOf(line));
    const std::vector<std::pair<std::string, int>> expected{
        {"open database (migrations, reap)", 1},
        {"model init + first app", 1},
        {"model.select cold (app switch, data read)", 0},
        {"model.select cached (app switch)", 0},
        {"model.select stale cache, main thread (app)", 0},
        {"first paint (board)", 1},
        {"cpu raster of the window (board)", 3},
        {"app switch + paint (board)", 0},
        {"app switch + paint (map)", 0},
    };
    EXPECT_EQ(series, expected) << result.out;
    EXPECT_EQ(lines.back(), "Wrote " + report.string());
    EXPECT_EQ(splitLines(testsupport::readFile(report)).size(), expected.size() + 1);
}

TEST_F(BenchMode, ANegativeIterationCountRecordsEmptySeriesAndTwentyHovers) {
    const fs::path db = copy();
    auto result =
        run({"--bench", "--db", db.string(), "--app", std::to_string(mainApp), "--iterations", "-1"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::map<std::string, int> counts;
    std::string tag;
    for (const auto& line : splitLines(result.out)) {
        const auto name = nameOf(line);
        if (name.rfind("losingTo ", 0) == 0) tag = name.substr(9);
        if (!name.empty()) counts[name] = countOf(line);
    }
    ASSERT_FALSE(tag.empty()) << result.out;
    EXPECT_EQ(counts["losingTo " + tag], 0);
    EXPECT_EQ(counts["board toast " + tag], 0);
    EXPECT_EQ(counts["model.select cached (app switch)"], 1);
    EXPECT_EQ(counts["map hover frame " + tag], 20);
    EXPECT_EQ(counts["board scroll frame " + tag], 60);
    // No report asked for: none written, no closing line.
    EXPECT_THAT(result.out, testing::Not(HasSubstr("Wrote ")));
}

TEST_F(BenchMode, LoopModesRunTwelveSecondsOverOnePathAndWriteNoReport) {
    struct Case {
        std::string loop;
        std::string app;
        std::string last;   // the beginning of the last line
        bool windowSeries;  // series 9 to 16 come before it
    };
    const std::vector<Case> cases{
        {"board", std::to_string(mainApp), "loop board: ", false},
        {"hover", std::to_string(mainApp), "loop hover: ", true},
        // With no app the loop is ignored and the normal run follows.
        {"board", "999999", "Wrote ", true},
    };
    for (const auto& c : cases) {
        const fs::path report = home / ("loop-" + c.loop + "-" + c.app + ".tsv");
        env["QM_BENCH_LOOP"] = c.loop;
        auto result = run({"--bench", "--db", copy("loop-" + c.loop + c.app + ".sqlite").string(), "--app",
                           c.app, "--iterations", "1", "--out", report.string()});
        ASSERT_EQ(result.status, 0) << result.err;
        const auto lines = splitLines(result.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_THAT(lines.back(), StartsWith(c.last)) << result.out;
        if (c.last != "Wrote ") {
            EXPECT_THAT(lines.back(),
                        testing::MatchesRegex("loop " + c.loop + ": [1-9][0-9]* (builds|frames) in 12 s"));
            EXPECT_FALSE(fs::exists(report));
            EXPECT_THAT(result.out, testing::Not(HasSubstr("memory footprint")));
            EXPECT_THAT(result.out, testing::Not(HasSubstr("board idle republish")));
        }
        EXPECT_EQ(result.out.find("app switch + paint (map)") != std::string::npos, c.windowSeries)
            << result.out;
    }
}
