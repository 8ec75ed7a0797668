// The built program under a virtual display: it opens on a database with one
// app and its keywords, paints the sidebar, header and tabs, and quits
// cleanly on Ctrl+Q. A picture of the screen goes to the test output folder.
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "TempDir.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/facade/Wrenlow.h"

namespace fs = std::filesystem;

namespace {

bool onPath(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string quoted(const fs::path& path) {
    std::string out = "'";
    for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(RealWindow, OpensOnOneAppAndQuitsCleanly) {
    if (!onPath("xvfb-run") || !onPath("xdotool")) GTEST_SKIP() << "xvfb-run or xdotool missing (scripts/setup)";
    testsupport::TempDir dir;
    const fs::path db = dir / "wrenlow.sqlite";
    {
        stillbrook::Wrenlow core(db.string(), nullptr, nullptr, nullptr, nullptr);
        auto id = core.repo().insertApp("Focus Timer: Deep Work Planner", std::nullopt, stillbrook::AppKind::mine,
                                        {"us", "gb", "de"}, "");
        for (const char* label : {"focus timer", "pomodoro", "deep work"}) core.repo().addKeyword(id, label);
    }
    fs::create_directories(TESSARINE_TEST_OUTPUT);
    const fs::path shot = fs::path(TESSARINE_TEST_OUTPUT) / "real-window.png";
    fs::remove(shot);
    const fs::path timing = dir / "timing.log";
    const fs::path script = dir / "run.sh";
    std::ofstream(script) << "set -u\n"
                          << "HOME=" << quoted(dir.path()) << " XDG_CACHE_HOME=" << quoted(dir / "cache")
                          << " TESSARINE_SECRETS=" << quoted(dir / "secrets.json")
                          << " TESSARINE_TIMING=" << quoted(timing)
                          << " LSAN_OPTIONS=suppressions=" << quoted(LSAN_SUPPRESSIONS) << " " << quoted(TESSARINE_EXE) << " --db "
                          << quoted(db) << " > " << quoted(dir / "out.txt") << " 2>&1 &\n"
                          << "pid=$!\n"
                          << "for i in $(seq 600); do grep -q 'launch to first paint' " << quoted(timing)
                          << " 2>/dev/null && break; sleep 0.1; done\n"
                          // The shown app's data loads off the GUI thread after the first frame.
                          << "sleep 2\n"
                          << quoted(SCREEN_PROBE) << " " << quoted(shot) << "\n"
                          << "wid=$(xdotool search --name '^Tessarine$' | head -n 1)\n"
                          << "xdotool windowfocus --sync \"$wid\" key ctrl+q\n"
                          << "wait $pid\n"
                          << "echo \"status $?\" > " << quoted(dir / "status.txt") << "\n";
    const std::string command = "env -u QT_QPA_PLATFORM timeout 120 xvfb-run -a -s '-screen 0 1600x1000x24' sh " +
                                quoted(script) + " > /dev/null 2>&1";
    std::system(command.c_str());
    EXPECT_EQ(readAll(dir / "status.txt"), "status 0\n") << readAll(dir / "out.txt");
    EXPECT_NE(readAll(timing).find("launch to first paint"), std::string::npos);
    // App icons are kept in the user's own cache folder, private to them.
    const auto icons = fs::status(dir / "cache" / "Tessarine" / "icons");
    EXPECT_EQ(icons.type(), fs::file_type::directory);
    EXPECT_EQ(icons.permissions() & fs::perms::all, fs::perms::owner_all);
    QImage picture(QString::fromStdString(shot.string()));
    ASSERT_FALSE(picture.isNull());
    // The window is on the screen: its sidebar column differs from its screen area.
    EXPECT_NE(picture.pixelColor(120, 500), picture.pixelColor(900, 500));
}
