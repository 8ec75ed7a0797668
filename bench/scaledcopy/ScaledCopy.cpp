// Writes two databases into a folder, the neutral demo and a scaled copy of
// a heavy user's data, runs the program's --bench mode over each (first app
// only) and sets the frame medians side by side. Goal: "board scroll frame"
// and "map hover frame" at most 1.5x apart between the two, either way.
// Status 0 when both goals hold, 1 otherwise. Measure a release build.
//
//   scaled_copy_bench <folder> [--apps 10] [--keywords 200] [--markets 20]
//                              [--days 90] [--iterations 7] [--generate-only]
//
// The scaled copy is repeatable: every value comes from one seeded generator.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "FacadeStorage.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/demo/DemoSeed.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/TextTools.h"

namespace fs = std::filesystem;
using namespace stillbrook;

namespace {

// Writes two databases, runs the program's --bench mode over each in a child process and compares
// the frame medians. Scale holds the size of the generated copy, which the command line can
// change. writeDemo and writeScaled return the id of the app to open; bench runs the program on a
// throwaway copy and reads its tab-separated report, from which median picks a series. writeDemo
// has to come before writeScaled, because it clears the fixed clock and writeScaled counts its
// days back from today.
struct Scale {
    int apps = 10;
    int keywords = 200;
    int markets = 20;
    int days = 90;
};

// The order counts too: phrase picks words by position, so moving one changes the generated
// keywords.
const std::vector<std::string> words{"habit",   "tracker", "daily", "focus",   "timer", "journal", "water",
                                     "sleep",   "budget",  "notes", "planner", "mood",  "streak",  "goal",
                                     "reading", "workout", "calm",  "list",    "study", "routine"};

// The number at the end keeps phrases distinct within an app while the words repeat. Keyword 45
// takes word 45 % 20 = 5 and, in app 0, word 45 / 7 + 0 = 6: "journal water 45". In app 1 it is
// "journal sleep 45".
std::string phrase(int app, int keyword) {
    return words[std::size_t(keyword) % words.size()] + " " +
           words[std::size_t(keyword / 7 + app) % words.size()] + " " + std::to_string(keyword);
}

// The generator comes by reference, so these draws move the one shared sequence on. Adding,
// dropping or reordering a draw changes every value generated after it.
std::vector<StoreApp> topApps(TextTools::SeededRandom& random, int count) {
    std::vector<StoreApp> apps;
    for (int i = 0; i < count; ++i) {
        StoreApp app;
        app.id = std::to_string(1'000'000'000 + random.below(9'000'000));
        app.name = "Rival " + std::to_string(random.below(400));
        app.ratingCount = int(random.below(200'000));
        // Steps of a tenth from 3.0 up: a draw of 15 gives 4.5.
        app.rating = 3.0 + double(random.below(20)) / 10;
        apps.push_back(std::move(app));
    }
    return apps;
}

// 10 apps of 200 keywords, each checked in 20 markets on each of 90 days,
// ranks walking up and down; the newest day carries a top ten.
std::int64_t writeScaled(const fs::path& path, const Scale& scale) {
    fs::remove(path);
    // Lives only as long as this function, so it is gone before bench copies the file.
    Wrenlow core(path.string(), nullptr, nullptr, nullptr, nullptr);
    RowStores& rows = rowsOf(core);
    // The fixed seed gives the same draws on every run; the dates still move, as they are counted
    // back from today.
    TextTools::SeededRandom random("tessarine-scaled-copy");
    std::vector<std::string> markets;
    for (const auto& storefront : Markets::all()) {
        if (int(markets.size()) == scale.markets) break;
        markets.push_back(storefront.code);
    }
    const std::string today = Clock::today();
    // 0 stands for no app yet, and is what the caller gets when no apps are asked for.
    std::int64_t first = 0;
    for (int a = 0; a < scale.apps; ++a) {
        const std::int64_t app =
            rows.apps.insertApp("Scaled app " + std::to_string(a + 1), std::to_string(6'400'000'000 + a),
                                AppKind::mine, markets, "");
        if (!first) first = app;
        // One transaction for each app: at the default scale that is 200 x 20 x 90 = 360,000
        // checks in one commit.
        dbOf(core).transaction([&] {
            for (int k = 0; k < scale.keywords; ++k) {
                const std::int64_t keyword =
                    rows.keywords.addKeyword(app, phrase(a, k), "all", k < 20 ? "listing" : "idea");
                for (const auto& market : markets) {
                    int rank = 1 + int(random.below(200));
                    // Demand and difficulty are drawn once for a keyword in a market and stay the
                    // same on all its days; rank and verdict change from day to day.
                    const int demand = int(random.below(101));
                    const int difficulty = int(random.below(101));
                    // From the oldest day to today (d = 89 down to 0 by default), so that the rank
                    // walks forward in time.
                    for (int d = scale.days - 1; d >= 0; --d) {
                        CheckRecord check;
                        check.keywordId = keyword;
                        check.storefront = market;
                        check.day = Clock::addDays(today, -d);
                        check.term = phrase(a, k);
                        // The walk may go on past 200, up to 240, but a rank above 200 is not
                        // stored, which leaves gaps in the history. From 198 a draw of 9 leads to
                        // 202: no rank that day, and later steps can bring it back.
                        rank = std::clamp(rank + int(random.below(11)) - 5, 1, 240);
                        if (rank <= 200) check.rank = rank;
                        check.resultsSeen = 200;
                        check.demand = demand;
                        check.demandSource = DemandSource::autocomplete;
                        check.difficulty = difficulty;
                        check.verdict = Verdict(random.below(6));
                        if (d == 0) check.topApps = topApps(random, 10);
                        rows.readings.saveCheck(check, "check");
                    }
                }
            }
        });
        std::cout << "scaled app " << a + 1 << " of " << scale.apps << " written" << std::endl;
    }
    return first;
}

std::int64_t writeDemo(const fs::path& path) {
    fs::remove(path);
    Wrenlow core(path.string(), nullptr, nullptr, nullptr, nullptr);
    const std::int64_t main = DemoSeed::seedNeutral(core).at("main");
    // Back to the real clock, or the scaled copy could be dated by the demo's.
    Clock::fixedNow.reset();
    return main;
}

// One --bench run over a copy; the report's medians by series name.
std::map<std::string, double> bench(const fs::path& db, std::int64_t app, int iterations,
                                    const fs::path& report) {
    // The program gets a copy, so whatever it writes during the run stays out of the generated
    // database.
    const fs::path copy = db.string() + ".bench-copy";
    // Overwriting takes care of a copy left by a run that was cut short.
    fs::copy_file(db, copy, fs::copy_options::overwrite_existing);
    std::vector<std::string> args{
        TESSARINE_EXE, "--bench",           "--db",         copy.string(),
        "--app",       std::to_string(app), "--iterations", std::to_string(iterations),
        "--out",       report.string()};
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until execv has read
    // them. execv also needs the null pointer at the end.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves without the parent's exit handlers and
        // without flushing its buffered output a second time.
        _exit(127);
    }
    int status = 0;
    // The report is complete, and the copy free to delete, only after the child has ended.
    waitpid(child, &status, 0);
    fs::remove(copy);
    std::map<std::string, double> medians;
    std::ifstream in(report);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, median;
        // Only the first two columns are read, the name and the median; std::stod throws if the
        // median is not a number.
        std::getline(fields, name, '\t');
        std::getline(fields, median, '\t');
        medians[name] = std::stod(median);
    }
    return medians;
}

// The median of the first series whose name starts with `prefix`.
std::optional<double> median(const std::map<std::string, double>& medians, const std::string& prefix) {
    // The map is sorted, so the first match is the first by name. rfind from position 0 can match
    // only at the start of the name.
    for (const auto& [name, value] : medians)
        if (name.rfind(prefix, 0) == 0) return value;
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: scaled_copy_bench <folder> [--apps n] [--keywords n] [--markets n] [--days n] "
                     "[--iterations n] [--generate-only]"
                  << std::endl;
        // Status 2 keeps wrong usage apart from a missed goal, which is 1.
        return 2;
    }
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    Scale scale;
    int iterations = 7;
    bool generateOnly = false;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        // The one option without a value; it must be handled before the next argument is taken as
        // a number.
        if (option == "--generate-only") {
            generateOnly = true;
            continue;
        }
        // An option at the end without its value stops the reading, and its default stays.
        if (i + 1 >= argc) break;
        // Moves past the value as well, so an unknown option is skipped together with its value.
        const int value = std::atoi(argv[++i]);
        if (option == "--apps") scale.apps = value;
        if (option == "--keywords") scale.keywords = value;
        if (option == "--markets") scale.markets = value;
        if (option == "--days") scale.days = value;
        if (option == "--iterations") iterations = value;
    }
    const std::int64_t demoApp = writeDemo(folder / "demo.sqlite");
    const std::int64_t scaledApp = writeScaled(folder / "scaled.sqlite", scale);
    std::cout << "Wrote " << (folder / "demo.sqlite").string() << " and "
              << (folder / "scaled.sqlite").string() << std::endl;
    if (generateOnly) return 0;

    // The runs follow one another, so they do not compete for the processor.
    const auto demo = bench(folder / "demo.sqlite", demoApp, iterations, folder / "demo.tsv");
    const auto scaled = bench(folder / "scaled.sqlite", scaledApp, iterations, folder / "scaled.tsv");
    bool within = true;
    // The space at the end makes the prefix stop at a whole word.
    for (const std::string series : {"board scroll frame ", "map hover frame "}) {
        const auto small = median(demo, series);
        const auto large = median(scaled, series);
        // A series that is absent or zero has no usable ratio and counts as a missed goal, so the
        // status becomes 1.
        if (!small || !large || *small <= 0 || *large <= 0) {
            std::cout << series << ": not measured" << std::endl;
            within = false;
            continue;
        }
        // Apart either way: a slower small database is as much a miss.
        const double ratio = std::max(*large, *small) / std::min(*large, *small);
        std::printf("%-20s demo %8.2f ms   scaled %8.2f ms   %.2fx apart (goal at most 1.5x)\n",
                    series.c_str(), *small, *large, ratio);
        // Exactly 1.5 still passes: 4 ms against 6 ms holds, whichever database is the slower. One
        // miss keeps the result false for good.
        within = within && ratio <= 1.5;
    }
    return within ? 0 : 1;
}
