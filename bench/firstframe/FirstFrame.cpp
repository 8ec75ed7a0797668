// Start to first painted frame of the window program, next to a bare Qt
// program that opens one empty window, in one run and on the same display.
// The window program wants a display, so run this under a virtual one:
//
//   xvfb-run -a -s '-screen 0 1600x1000x24' first_frame_bench [rounds]
//
// Without DISPLAY both use Qt's off-screen platform, which the window program
// refuses. Both programs write the time from their own process
// start to their first painted frame, and their peak memory then, to the
// timing log; the driver starts each one, waits for those lines, ends it and
// reports the medians, the ratio (goal: at most 2x) and the peak memory.
// Rounds: 7 unless given, plus one warm-up round.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "stillbrook/db/Repo.h"
#include "stillbrook/facade/Wrenlow.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Sample {
    double firstPaintMs = 0;
    double peakMB = 0;
};

struct Program {
    std::string name;
    std::vector<std::string> argv;
    std::vector<Sample> samples;
};

std::map<std::string, double> readTiming(const fs::path& log) {
    std::map<std::string, double> values;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        auto tab = line.rfind('\t');
        if (tab == std::string::npos) continue;
        try {
            values[line.substr(0, tab)] = std::stod(line.substr(tab + 1));
        } catch (...) {
        }
    }
    return values;
}

std::vector<std::string> environmentFor(const fs::path& home, const fs::path& log) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        std::string item(*entry);
        for (const char* dropped : {"HOME=", "TESSARINE_", "QUILLMERE_"})
            if (item.rfind(dropped, 0) == 0) item.clear();
        if (!item.empty()) env.push_back(item);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("TESSARINE_SECRETS=" + (home / "secrets.json").string());
    env.push_back("TESSARINE_TIMING=" + log.string());
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")) env.push_back("QT_QPA_PLATFORM=offscreen");
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// Runs the program until it has written its first-paint lines (at most 60
// seconds), then ends it. None when it did not paint.
std::optional<Sample> runOnce(Program& program, const fs::path& home, const fs::path& log) {
    fs::remove(log);
    auto env = environmentFor(home, log);
    auto args = program.argv;
    auto argv = pointers(args);
    auto envp = pointers(env);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return std::nullopt;
    std::optional<Sample> sample;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        auto values = readTiming(log);
        auto paint = values.find("launch to first paint");
        auto peak = values.find("memory footprint peak MB at first paint");
        if (paint != values.end() && peak != values.end()) {
            sample = Sample{paint->second, peak->second};
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return sample;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<double> column(const Program& program, double Sample::*field) {
    std::vector<double> out;
    for (const auto& sample : program.samples) out.push_back(sample.*field);
    return out;
}

// A database with one app and a few keywords: the window opens on its
// header, tabs and board, as it does for a user who tracks an app.
void seed(const fs::path& db) {
    stillbrook::Wrenlow core(db.string(), nullptr, nullptr, nullptr, nullptr);
    auto id = core.repo().insertApp("Focus Timer: Deep Work Planner", std::nullopt, stillbrook::AppKind::mine,
                                    {"us", "gb", "de"}, "");
    for (const char* label : {"focus timer", "pomodoro", "deep work"}) core.repo().addKeyword(id, label);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    char pattern[] = "/tmp/first-frame-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path home(pattern);
    const fs::path db = home / "wrenlow.sqlite";
    seed(db);
    std::vector<Program> programs = {
        {"tessarine", {TESSARINE_EXE, "--db", db.string()}, {}},
        {"bare Qt window", {BARE_WINDOW_EXE}, {}},
    };
    int failures = 0;
    // Round 0 warms the disk cache and the font cache and is not counted;
    // the programs alternate so that a slow moment of the machine hits both.
    for (int round = 0; round <= rounds; ++round) {
        for (auto& program : programs) {
            auto sample = runOnce(program, home, home / "timing.log");
            if (!sample) {
                std::fprintf(stderr, "%s did not paint a frame\n", program.name.c_str());
                ++failures;
                continue;
            }
            if (round > 0) program.samples.push_back(*sample);
        }
    }
    fs::remove_all(home);
    if (programs[0].samples.empty() || programs[1].samples.empty()) return 1;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("Start to first painted frame, platform %s, %d rounds each after one warm-up\n",
                platform ? platform : std::getenv("DISPLAY") ? "xcb" : "offscreen", rounds);
    std::printf("%-16s %12s %10s %10s %16s\n", "program", "median ms", "min ms", "max ms", "peak memory MB");
    for (const auto& program : programs) {
        auto times = column(program, &Sample::firstPaintMs);
        auto peaks = column(program, &Sample::peakMB);
        std::printf("%-16s %12.1f %10.1f %10.1f %16.1f\n", program.name.c_str(), median(times),
                    *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                    median(peaks));
    }
    const double ratio =
        median(column(programs[0], &Sample::firstPaintMs)) / median(column(programs[1], &Sample::firstPaintMs));
    std::printf("ratio %.2fx (goal at most 2x): %s\n", ratio, ratio <= 2.0 ? "met" : "not met");
    return failures > 0 ? 1 : 0;
}
