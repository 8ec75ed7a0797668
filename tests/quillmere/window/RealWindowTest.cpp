// The built program under a virtual display: it opens on a database with one
// app and its keywords, paints the sidebar, header and tabs, and quits
// cleanly on Ctrl+Q. A picture of the screen goes to the test output folder.
#include <gtest/gtest.h>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "FacadeStorage.h"
#include "Shell.h"
#include "TempDir.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"

namespace fs = std::filesystem;

namespace {

using testsupport::onPath;

std::string quoted(const fs::path& path) {
    return testsupport::shellQuoted(path);
}

}  // namespace

// Mesa's GL drivers are loaded for the window's GL context and unloaded at
// exit, before the leak check runs: a small allocation the driver keeps then
// shows under no module or under whatever library later took its addresses,
// and no suppression can name it. Keeping the drivers loaded for the whole
// run lets the suppression file name the driver itself.
std::string glDriverKeptLoaded() {
    std::string preload;
    for (const char* driver :
         {"/usr/lib/x86_64-linux-gnu/libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
        if (!std::filesystem::exists(driver)) continue;
        preload += (preload.empty() ? "" : " ") + std::string(driver);
    }
    if (preload.empty()) return "";
    return " ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1 LD_PRELOAD='" + preload + "'";
}

TEST(RealWindow, OpensOnOneAppAndQuitsCleanly) {
    if (!onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing (scripts/setup)";
    testsupport::TempDir dir;
    const fs::path db = dir / "wrenlow.sqlite";
    {
        stillbrook::Wrenlow core(db.string(), nullptr, nullptr, nullptr, nullptr);
        auto id = rowsOf(core).apps.insertApp("Focus Timer: Deep Work Planner", std::nullopt,
                                              stillbrook::AppKind::mine, {"us", "gb", "de"}, "");
        for (const char* label : {"focus timer", "pomodoro", "deep work"})
            rowsOf(core).keywords.addKeyword(id, label);
        // A competitor with a 70-character name, filed in a folder, with a
        // check running: its row is cut in the sidebar, which keeps its width,
        // the folder's count and the progress arc.
        auto rival = rowsOf(core).apps.insertApp(
            "Supercalifragilistic Productivity Suite Pro Max Edition for Teams 2026", std::nullopt,
            stillbrook::AppKind::competitor, {"us"}, "");
        auto folder = rowsOf(core).apps.createFolder("Rivals", stillbrook::AppKind::competitor);
        rowsOf(core).apps.updateApp(rival, {.folderId = folder});
        auto job = rowsOf(core).jobs.createJob(rival, "check", 40, std::string("Checking"));
        rowsOf(core).jobs.updateJob(job, 10, std::nullopt, std::nullopt, std::string("running"));
    }
    fs::create_directories(TESSARINE_TEST_OUTPUT);
    const fs::path shot = fs::path(TESSARINE_TEST_OUTPUT) / "real-window.png";
    fs::remove(shot);
    const fs::path timing = dir / "timing.log";
    const fs::path script = dir / "run.sh";
    // Without a session bus nothing starts one: libdbus would run
    // dbus-launch from the path for the accessibility bridge.
    const fs::path tools = dir / "tools";
    fs::create_directories(tools);
    std::ofstream(tools / "dbus-launch")
        << "#!/bin/sh\necho \"$@\" >> " << quoted(dir / "dbus-launch.txt") << "\nexit 1\n";
    fs::permissions(tools / "dbus-launch", fs::perms::owner_all);
    std::ofstream(script) << "set -u\n"
                          << "env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR=" << quoted(dir / "cache")
                          << " PATH=" << quoted(tools) << ":\"$PATH\""
                          << " HOME=" << quoted(dir.path()) << " XDG_CACHE_HOME=" << quoted(dir / "cache")
                          << " TESSARINE_SECRETS=" << quoted(dir / "secrets.json")
                          << " TESSARINE_TIMING=" << quoted(timing)
                          << " LSAN_OPTIONS=suppressions=" << quoted(LSAN_SUPPRESSIONS)
                          << glDriverKeptLoaded() << " " << quoted(TESSARINE_EXE) << " --db " << quoted(db)
                          << " > " << quoted(dir / "out.txt") << " 2>&1 &\n"
                          << "pid=$!\n"
                          << "for i in $(seq 600); do grep -q 'launch to first paint' " << quoted(timing)
                          << " 2>/dev/null && break; sleep 0.1; done\n"
                          // The shown app's data loads off the GUI thread after the first frame.
                          << "sleep 2\n"
                          << quoted(SCREEN_PROBE) << " " << quoted(shot)
                          << "\n"
                          // The web engine of the sign-in window is not loaded
                          // until that window is opened.
                          << "grep -c 'libQt6WebEngine' /proc/$pid/maps > " << quoted(dir / "webengine.txt")
                          << "\n"
                          << "wid=$(xdotool search --name '^Tessarine$' | head -n 1)\n"
                          // The window class names the desktop entry.
                          << "xdotool search --classname '^app\\.tessarine\\.Tessarine$' > "
                          << quoted(dir / "class.txt") << "\n"
                          << "xdotool windowfocus --sync \"$wid\" key ctrl+q\n"
                          << "wait $pid\n"
                          << "echo \"status $?\" > " << quoted(dir / "status.txt") << "\n";
    const std::string command = "env -u QT_QPA_PLATFORM timeout 120 sh " + quoted(OWN_DISPLAY) +
                                " '-screen 0 1600x1000x24' sh " + quoted(script) + " > /dev/null 2>&1";
    std::system(command.c_str());
    EXPECT_EQ(testsupport::readFile(dir / "status.txt"), "status 0\n")
        << testsupport::readFile(dir / "out.txt");
    EXPECT_NE(testsupport::readFile(timing).find("launch to first paint"), std::string::npos);
    // The start's moments, for the first-frame benchmark, on one clock and
    // in the order they happen.
    {
        std::vector<std::pair<std::string, double>> marks;
        std::istringstream lines(testsupport::readFile(timing));
        for (std::string line; std::getline(lines, line);) {
            const auto tab = line.rfind('\t');
            if (line.rfind("start: ", 0) == 0 && tab != std::string::npos)
                marks.emplace_back(line.substr(0, tab), std::stod(line.substr(tab + 1)));
        }
        const std::vector<std::string> order{"start: main", "start: application object",
                                             "start: window built", "start: window shown"};
        ASSERT_EQ(marks.size(), order.size()) << testsupport::readFile(timing);
        for (std::size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(marks[i].first, order[i]);
            if (i > 0) {
                EXPECT_GE(marks[i].second, marks[i - 1].second) << marks[i].first;
            }
        }
    }
    // App icons are kept in the user's own cache folder, private to them.
    const auto icons = fs::status(dir / "cache" / "Tessarine" / "icons");
    EXPECT_EQ(icons.type(), fs::file_type::directory);
    EXPECT_EQ(icons.permissions() & fs::perms::all, fs::perms::owner_all);
    QImage picture(QString::fromStdString(shot.string()));
    ASSERT_FALSE(picture.isNull());
    // The window is on the screen: its sidebar column differs from its screen area.
    EXPECT_NE(picture.pixelColor(120, 500), picture.pixelColor(900, 500));
    EXPECT_FALSE(testsupport::readFile(dir / "class.txt").empty());
    EXPECT_EQ(testsupport::readFile(dir / "webengine.txt"), "0\n");
    EXPECT_FALSE(fs::exists(dir / "dbus-launch.txt")) << testsupport::readFile(dir / "dbus-launch.txt");
}

namespace {

// Where the real program's window lies on a virtual screen of the given
// size and scale, as the X server holds it (physical pixels), and the
// smallest size it asks the desktop for.
struct Placed {
    int x = -1, y = -1, width = 0, height = 0;
    int minWidth = 0, minHeight = 0;
    std::string out;
};

int numberAfter(const std::string& text, const std::string& label) {
    const auto at = text.find(label);
    if (at == std::string::npos) return -1;
    return std::atoi(text.c_str() + at + label.size());
}

Placed openOn(const testsupport::TempDir& dir, const std::string& screen, const std::string& scale,
              const std::string& picture) {
    const fs::path db = dir / "wrenlow.sqlite";
    if (!fs::exists(db)) {
        stillbrook::Wrenlow core(db.string(), nullptr, nullptr, nullptr, nullptr);
        auto id = rowsOf(core).apps.insertApp("Focus Timer: Deep Work Planner", std::nullopt,
                                              stillbrook::AppKind::mine, {"us", "gb", "de"}, "");
        for (const char* label : {"focus timer", "pomodoro", "deep work"})
            rowsOf(core).keywords.addKeyword(id, label);
    }
    const fs::path timing = dir / ("timing-" + picture + ".log");
    const fs::path script = dir / ("run-" + picture + ".sh");
    const fs::path shot = fs::path(TESSARINE_TEST_OUTPUT) / (picture + ".png");
    fs::create_directories(TESSARINE_TEST_OUTPUT);
    fs::remove(shot);
    const fs::path tools = dir / "tools";
    fs::create_directories(tools);
    std::ofstream(tools / "dbus-launch") << "#!/bin/sh\nexit 1\n";
    fs::permissions(tools / "dbus-launch", fs::perms::owner_all);
    std::ofstream(script) << "set -u\n"
                          << "env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR=" << quoted(dir / "cache")
                          << " PATH=" << quoted(tools) << ":\"$PATH\""
                          << " HOME=" << quoted(dir.path()) << " XDG_CACHE_HOME=" << quoted(dir / "cache")
                          << " TESSARINE_SECRETS=" << quoted(dir / "secrets.json")
                          << " TESSARINE_TIMING=" << quoted(timing) << " QT_SCALE_FACTOR=" << scale
                          << " ASAN_OPTIONS=detect_leaks=0 " << quoted(TESSARINE_EXE) << " --db "
                          << quoted(db) << " > " << quoted(dir / "out.txt") << " 2>&1 &\n"
                          << "pid=$!\n"
                          << "for i in $(seq 600); do grep -q 'launch to first paint' " << quoted(timing)
                          << " 2>/dev/null && break; sleep 0.1; done\n"
                          << "sleep 2\n"
                          << quoted(SCREEN_PROBE) << " " << quoted(shot) << "\n"
                          << "wid=$(xdotool search --name '^Tessarine$' | head -n 1)\n"
                          << "xwininfo -id \"$wid\" > " << quoted(dir / "geometry.txt") << "\n"
                          << "xprop -id \"$wid\" WM_NORMAL_HINTS > " << quoted(dir / "hints.txt") << "\n"
                          << "xdotool windowfocus --sync \"$wid\" key ctrl+q\n"
                          << "for i in $(seq 150); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done\n"
                          << "kill -9 $pid 2>/dev/null\n"
                          << "wait $pid\n";
    const std::string command = "env -u QT_QPA_PLATFORM timeout 120 sh " + quoted(OWN_DISPLAY) +
                                " '-screen 0 " + screen + "x24' sh " + quoted(script) + " > /dev/null 2>&1";
    std::system(command.c_str());
    Placed placed;
    const std::string geometry = testsupport::readFile(dir / "geometry.txt");
    const std::string hints = testsupport::readFile(dir / "hints.txt");
    placed.x = numberAfter(geometry, "Absolute upper-left X:");
    placed.y = numberAfter(geometry, "Absolute upper-left Y:");
    placed.width = numberAfter(geometry, "Width:");
    placed.height = numberAfter(geometry, "Height:");
    const auto minimum = hints.find("minimum size:");
    if (minimum != std::string::npos) {
        std::istringstream in(hints.substr(minimum + 13));
        std::string by;
        in >> placed.minWidth >> by >> placed.minHeight;
    }
    placed.out = geometry + hints + testsupport::readFile(dir / "out.txt");
    return placed;
}

}  // namespace

// A laptop of 1920 × 1080 at 150 % has 1280 × 720 of room; a screen at 150 %
// has two thirds of its pixels. The window opens inside whatever screen it
// meets, and never asks to be larger than it.
TEST(RealWindow, OpensInsideASmallOrScaledScreenAndAsksForNoMoreThanItsRoom) {
    if (!onPath("Xvfb") || !onPath("xdotool") || !onPath("xwininfo") || !onPath("xprop"))
        GTEST_SKIP() << "Xvfb, xdotool, xwininfo or xprop missing (scripts/setup)";
    struct Case {
        std::string screen, scale, picture;
        int width, height;
    } cases[] = {
        {"1600x1000", "1.5", "real-window-1600x1000-at-1.5", 1600, 1000},
        {"1280x720", "1", "real-window-1280x720-at-1", 1280, 720},
        // A roomy screen keeps the window's own size.
        {"1920x1200", "1", "real-window-1920x1200-at-1", 1920, 1200},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        const Placed placed = openOn(dir, c.screen, c.scale, c.picture);
        ASSERT_GT(placed.width, 0) << placed.out;
        EXPECT_GE(placed.x, 0) << placed.out;
        EXPECT_GE(placed.y, 0) << placed.out;
        EXPECT_LE(placed.x + placed.width, c.width) << placed.out;
        EXPECT_LE(placed.y + placed.height, c.height) << placed.out;
        ASSERT_GT(placed.minWidth, 0) << placed.out;
        EXPECT_LE(placed.minWidth, c.width) << placed.out;
        EXPECT_LE(placed.minHeight, c.height) << placed.out;
        if (c.width == 1920) {
            EXPECT_EQ(placed.width, 1440) << placed.out;
            EXPECT_EQ(placed.height, 900) << placed.out;
        }
    }
}
