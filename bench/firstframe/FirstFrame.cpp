// Spawn to the window on screen, for the window program and for a bare Qt
// program that opens one empty window, timed by one outside clock: the
// driver watches the display for the program's top-level window being mapped
// (an X MapNotify on the root window) and measures from just before it
// spawns the program. Both programs run on the same virtual display, in
// turns, so a slow moment of the machine hits both alike.
//
//   first_frame_bench [rounds]
//
// With DISPLAY unset the driver starts its own Xvfb for the run. Goals:
// the window program's median at most 2x the bare window's (ratio), and the
// window program on a 500 keywords x 52 markets board at most 250 MB peak
// resident memory for the whole process (its VmHWM once the board has
// loaded). The programs' own first-paint lines (from their process start, on
// the kernel's clock) are shown beside the outside figures, and the moments
// of their start they mark on the steady clock (main, the application object
// made, the window built and shown) as a table of medians from the spawn.
// Rounds: 15 unless given, plus one warm-up round. With 7, the bare window's
// median alone moved by a fifth from one run to the next on two processors.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FacadeStorage.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Records.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Sample {
    double mappedMs = 0;     // outside clock: spawn to window mapped
    double ownPaintMs = -1;  // the program's own "launch to first paint"
    double peakMB = 0;       // VmHWM once settled
    // The program's "start: ..." marks (the steady clock, which this driver
    // reads too), as milliseconds from the spawn.
    std::map<std::string, double> phases;
};

// The start's moments both programs mark, in order; the bare window has no
// window of its own to build.
const char* const phaseNames[] = {"main", "application object", "window built", "window shown"};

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

std::optional<double> peakOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return std::nullopt;
}

std::vector<std::string> environmentFor(const fs::path& home, const fs::path& log,
                                        const std::string& display) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        std::string item(*entry);
        for (const char* dropped :
             {"HOME=", "TESSARINE_", "QUILLMERE_", "DISPLAY=", "QT_QPA_PLATFORM=", "WAYLAND_DISPLAY="})
            if (item.rfind(dropped, 0) == 0) item.clear();
        if (!item.empty()) env.push_back(item);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    env.push_back("TESSARINE_SECRETS=" + (home / "secrets.json").string());
    env.push_back("TESSARINE_TIMING=" + log.string());
    env.push_back("DISPLAY=" + display);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// The display's root, watched for windows being mapped on it.
class Display {
public:
    explicit Display(const std::string& name) {
        connection_ = xcb_connect(name.c_str(), nullptr);
        if (xcb_connection_has_error(connection_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        ok_ = true;
    }
    ~Display() {
        if (connection_) xcb_disconnect(connection_);
    }
    bool ok() const { return ok_; }

    void drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
    }

    // Waits until a top-level window (not an override-redirect popup) is
    // mapped; the time it was seen. None after the deadline.
    std::optional<Clock::time_point> waitForMap(Clock::time_point deadline) {
        const int fd = xcb_get_file_descriptor(connection_);
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                                    !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
                std::free(event);
                if (mapped) return Clock::now();
            }
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 20);
        }
        return std::nullopt;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    bool ok_ = false;
};

// An Xvfb of our own when no display is given. The server writes its number,
// then a line end, and ends when the second write fails: closing the pipe
// once the number had come lost the server in one run of several, before the
// first connection. The pipe's reading end stays open while it runs.
struct OwnServer {
    pid_t pid = -1;
    std::string display;
    int numbers = -1;

    bool start() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args{"Xvfb", "-displayfd",   fd,          "-screen",
                                      "0",    "1600x1000x24", "-nolisten", "tcp"};
        auto argv = pointers(args);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The writing end is the server's under the same number, without
        // close-on-exec; the reading end stays behind.
        posix_spawn_file_actions_adddup2(&actions, fds[1], fds[1]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int failed = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (failed != 0) {
            close(fds[0]);
            return false;
        }
        numbers = fds[0];
        char number[32] = {};
        const ssize_t got = read(fds[0], number, sizeof number - 1);
        if (got <= 0) return false;
        display = ":" + std::to_string(std::atoi(number));
        return true;
    }
    ~OwnServer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (numbers >= 0) close(numbers);
    }
};

// Spawns the program, waits for its window to be mapped (at most 60 s),
// then for its first-paint lines, and (with `settle`) for its memory to stop
// growing; then ends it.
std::optional<Sample> runOnce(Program& program, Display& display, const fs::path& home,
                              const std::string& name, bool settle) {
    const fs::path log = home / "timing.log";
    fs::remove(log);
    auto env = environmentFor(home, log, name);
    auto args = program.argv;
    auto argv = pointers(args);
    auto envp = pointers(env);
    display.drain();
    pid_t pid = 0;
    const auto spawned = Clock::now();
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return std::nullopt;
    std::optional<Sample> sample;
    const auto deadline = spawned + std::chrono::seconds(60);
    if (auto mapped = display.waitForMap(deadline)) {
        Sample s;
        s.mappedMs = std::chrono::duration<double, std::milli>(*mapped - spawned).count();
        while (Clock::now() < deadline) {
            auto values = readTiming(log);
            if (auto paint = values.find("launch to first paint"); paint != values.end()) {
                s.ownPaintMs = paint->second;
                const double spawnedMs =
                    std::chrono::duration<double, std::milli>(spawned.time_since_epoch()).count();
                for (const char* phase : phaseNames)
                    if (auto mark = values.find(std::string("start: ") + phase); mark != values.end())
                        s.phases[phase] = mark->second - spawnedMs;
                break;
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (settle) {
            // The shown app's data loads off the GUI thread after the first
            // frame: wait until the peak has held for two seconds.
            double last = peakOf(pid).value_or(0);
            auto still = Clock::now();
            while (Clock::now() < deadline && Clock::now() - still < std::chrono::seconds(2)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const double now = peakOf(pid).value_or(last);
                if (now > last + 0.5) still = Clock::now();
                last = std::max(last, now);
            }
        }
        s.peakMB = peakOf(pid).value_or(-1);
        sample = s;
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
void seedSmall(const fs::path& db) {
    stillbrook::Wrenlow core(db.string(), nullptr, nullptr, nullptr, nullptr);
    auto id = rowsOf(core).apps.insertApp("Focus Timer: Deep Work Planner", std::nullopt,
                                          stillbrook::AppKind::mine, {"us", "gb", "de"}, "");
    for (const char* label : {"focus timer", "pomodoro", "deep work"})
        rowsOf(core).keywords.addKeyword(id, label);
}

// One app with 500 keywords read today in 52 markets.
void seedLarge(const fs::path& db) {
    using namespace stillbrook;
    Wrenlow core(db.string(), nullptr, nullptr, nullptr, nullptr);
    std::vector<std::string> codes;
    for (const auto& front : Markets::all())
        if (codes.size() < 52) codes.push_back(front.code);
    dbOf(core).transaction([&] {
        auto app = rowsOf(core).apps.insertApp("Bench", "1000000001", AppKind::mine, codes, "");
        for (int k = 0; k < 500; ++k) {
            auto id = rowsOf(core).keywords.addKeyword(app, "keyword " + std::to_string(k), "all",
                                                       k % 7 ? "idea" : "listing");
            for (std::size_t m = 0; m < codes.size(); ++m) {
                CheckRecord r;
                r.keywordId = id;
                r.storefront = codes[m];
                r.day = Clock::today();
                r.term = "keyword " + std::to_string(k);
                if ((k + int(m)) % 3) r.rank = 1 + (k * 7 + int(m)) % 180;
                r.resultsSeen = 200;
                r.demand = (k * 13 + int(m)) % 90;
                r.demandSource = DemandSource::autocomplete;
                r.difficulty = (k * 17 + int(m)) % 100;
                rowsOf(core).readings.saveCheck(r, "bench");
            }
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    OwnServer own;
    std::string name;
    if (const char* given = std::getenv("DISPLAY"); given && *given) {
        name = given;
    } else if (own.start()) {
        name = own.display;
    } else {
        std::fprintf(stderr, "no DISPLAY and Xvfb could not be started\n");
        return 1;
    }
    Display display(name);
    if (!display.ok()) {
        std::fprintf(stderr, "cannot open display %s\n", name.c_str());
        return 1;
    }
    char pattern[] = "/tmp/first-frame-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path home(pattern);
    const fs::path small = home / "small.sqlite", large = home / "large.sqlite";
    seedSmall(small);
    seedLarge(large);
    std::vector<Program> programs = {
        {"tessarine", {TESSARINE_EXE, "--db", small.string()}, {}},
        {"bare Qt window", {BARE_WINDOW_EXE}, {}},
    };
    Program big{"tessarine 500x52", {TESSARINE_EXE, "--db", large.string()}, {}};
    int failures = 0;
    // Round 0 warms the disk cache and the font cache and is not counted.
    for (int round = 0; round <= rounds; ++round) {
        for (auto& program : programs) {
            auto sample = runOnce(program, display, home, name, false);
            if (!sample) {
                std::fprintf(stderr, "%s did not open its window\n", program.name.c_str());
                ++failures;
                continue;
            }
            if (round > 0) program.samples.push_back(*sample);
        }
    }
    for (int round = 0; round < 3; ++round)
        if (auto sample = runOnce(big, display, home, name, true))
            big.samples.push_back(*sample);
        else
            ++failures;
    fs::remove_all(home);
    if (programs[0].samples.empty() || programs[1].samples.empty() || big.samples.empty()) return 1;
    std::printf("Spawn to window mapped on display %s (outside clock), %d rounds each after one warm-up\n",
                name.c_str(), rounds);
    std::printf("%-18s %12s %10s %10s %18s %14s\n", "program", "median ms", "min ms", "max ms",
                "own first paint", "peak MB");
    for (const auto* program : {&programs[0], &programs[1], &big}) {
        auto times = column(*program, &Sample::mappedMs);
        std::printf("%-18s %12.1f %10.1f %10.1f %18.1f %14.1f\n", program->name.c_str(), median(times),
                    *std::min_element(times.begin(), times.end()),
                    *std::max_element(times.begin(), times.end()),
                    median(column(*program, &Sample::ownPaintMs)), median(column(*program, &Sample::peakMB)));
    }
    // Where the time to the window goes: each mark's median, from the spawn.
    std::printf("\nStart marks, median ms from the spawn (outside clock)\n%-18s", "program");
    for (const char* phase : phaseNames) std::printf(" %20s", phase);
    std::printf(" %12s\n", "mapped");
    for (const auto* program : {&programs[0], &programs[1]}) {
        std::printf("%-18s", program->name.c_str());
        for (const char* phase : phaseNames) {
            std::vector<double> at;
            for (const auto& sample : program->samples)
                if (auto found = sample.phases.find(phase); found != sample.phases.end())
                    at.push_back(found->second);
            if (at.empty())
                std::printf(" %20s", "-");
            else
                std::printf(" %20.1f", median(at));
        }
        std::printf(" %12.1f\n", median(column(*program, &Sample::mappedMs)));
    }
    const double ratio =
        median(column(programs[0], &Sample::mappedMs)) / median(column(programs[1], &Sample::mappedMs));
    std::printf("ratio %.2fx (goal at most 2x): %s\n", ratio, ratio <= 2.0 ? "met" : "not met");
    const double peak = median(column(big, &Sample::peakMB));
    std::printf("500x52 board, peak resident %.1f MB (goal at most 250 MB): %s\n", peak,
                peak <= 250.0 ? "met" : "not met");
    return failures > 0 ? 1 : 0;
}
