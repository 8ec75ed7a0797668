// The built program under a virtual display, started as a user starts it
// (as whichever user runs the tests; here often root, as in a container):
// Settings by its shortcut, then "Sign in" on the Apple Ads card pressed with
// the real mouse where it sits on the screen. The program stays, and either
// the sign-in window opens, centred on the screen and inside it, or the
// settings say in one sentence why it cannot; the log names which.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Shell.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

using testsupport::onPath;

std::string quoted(const fs::path& path) {
    return testsupport::shellQuoted(path);
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) out.push_back(field);
    return out;
}

// The shown windows and texts the locator plugin wrote from inside the program.
struct Seen {
    std::vector<std::vector<std::string>> windows, widgets;

    explicit Seen(const std::string& text) {
        std::stringstream in(text);
        for (std::string line; std::getline(in, line);) {
            auto row = fields(line);
            if (row.size() == 6 && row[0] == "window") windows.push_back(row);
            if (row.size() == 5 && row[0] == "widget") widgets.push_back(row);
        }
    }
    const std::vector<std::string>* window(const std::string& title) const {
        for (const auto& row : windows)
            if (row[1] == title) return &row;
        return nullptr;
    }
    std::vector<std::string> textsStartingWith(const std::string& start) const {
        std::vector<std::string> out;
        for (const auto& row : widgets)
            if (row[1].rfind(start, 0) == 0) out.push_back(row[1]);
        return out;
    }
};

}  // namespace

TEST(SignInProcess, PressingSignInKeepsTheWindowAndOpensTheSignInOrSaysWhy) {
    for (const char* tool : {"xvfb-run", "xdotool", "dbus-run-session"})
        if (!onPath(tool)) GTEST_SKIP() << tool << " missing (scripts/setup)";
    testsupport::TempDir dir;
    const fs::path where = dir / "where.txt";
    const fs::path script = dir / "run.sh";
    // What a user's start has: no switch of the web engine's sandbox. The
    // view loads nothing from outside (no name resolves) and draws without GL.
    std::ofstream(script)
        << "set -u\n"
        << "env -u QTWEBENGINE_DISABLE_SANDBOX QTWEBENGINE_CHROMIUM_FLAGS='--disable-gpu --host-resolver-rules=MAP * ~NOTFOUND'"
        << " HOME=" << quoted(dir.path()) << " XDG_CACHE_HOME=" << quoted(dir / "cache")
        << " TESSARINE_SECRETS=" << quoted(dir / "secrets.json")
        << " ASAN_OPTIONS=new_delete_type_mismatch=0:alloc_dealloc_mismatch=0:detect_leaks=0"
        << " QT_PLUGIN_PATH=" << quoted(LOCATOR_PLUGINS) << " QT_QPA_GENERIC_PLUGINS=tessarine-locator"
        << " TESSARINE_LOCATOR_OUT=" << quoted(where) << " " << quoted(TESSARINE_EXE) << " --db "
        << quoted(dir / "wrenlow.sqlite") << " > " << quoted(dir / "out.txt") << " 2>&1 &\n"
        << "pid=$!\n"
        // The centre of an enabled control with this text, as "x y".
        << "at() { awk -F '\\t' -v t=\"$1\" '$1==\"widget\" && $2==t && $5==1 {print $3, $4; exit}' " << quoted(where)
        << " 2>/dev/null; }\n"
        << "for i in $(seq 600); do grep -q '^window\tTessarine\t' " << quoted(where)
        << " 2>/dev/null && break; sleep 0.1; done\n"
        << "wid=$(xdotool search --name '^Tessarine$' | head -n 1)\n"
        << "xdotool windowfocus --sync \"$wid\" key ctrl+comma\n"
        // The Apple Ads card lies below the fold: the wheel brings it up.
        << "for i in $(seq 80); do [ -n \"$(at 'Sign in')\" ] && break; xdotool mousemove 900 500 click 5 click 5; "
           "sleep 0.3; done\n"
        << "set -- $(at 'Sign in')\n"
        << "[ $# -eq 2 ] || { echo 'no Sign in button' > " << quoted(dir / "result.txt") << "; kill $pid; exit 0; }\n"
        << "xdotool mousemove \"$1\" \"$2\" click 1\n"
        << "for i in $(seq 300); do grep -q -e '^window\tSign in to Apple Ads\t' -e 'sign-in window cannot open' "
        << quoted(where) << " && break; kill -0 $pid 2>/dev/null || break; sleep 0.2; done\n"
        // The program must still be there a while later.
        << "sleep 3\n"
        << "if kill -0 $pid 2>/dev/null; then echo alive; else echo gone; fi > " << quoted(dir / "result.txt") << "\n"
        << "cp " << quoted(where) << " " << quoted(dir / "seen.txt") << "\n"
        << "xdotool windowfocus --sync \"$wid\" key ctrl+q\n"
        << "for i in $(seq 150); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done\n"
        << "kill -9 $pid 2>/dev/null\n"
        << "wait $pid\n";
    const std::string command = "env -u QT_QPA_PLATFORM timeout 200 dbus-run-session -- xvfb-run -a -s "
                                "'-screen 0 1600x1000x24' sh " +
                                quoted(script) + " > " + quoted(dir / "shell.txt") + " 2>&1";
    std::system(command.c_str());
    const std::string out = readAll(dir / "out.txt");
    ASSERT_EQ(readAll(dir / "result.txt"), "alive\n") << out << readAll(dir / "shell.txt");

    const Seen seen(readAll(dir / "seen.txt"));
    ASSERT_NE(seen.window("Tessarine"), nullptr) << readAll(dir / "seen.txt");
    // The log of a database's folder lies beside it.
    const std::string log = readAll(dir / "logs" / "tessarine.log");
    const auto* signIn = seen.window("Sign in to Apple Ads");
    const auto why = seen.textsStartingWith("The Apple Ads sign-in window cannot open here: ");
    if (signIn) {
        // Centred on the 1600 × 1000 screen and inside it.
        const int x = std::stoi((*signIn)[2]), y = std::stoi((*signIn)[3]);
        const int width = std::stoi((*signIn)[4]), height = std::stoi((*signIn)[5]);
        EXPECT_NEAR(x + width / 2, 800, 1);
        EXPECT_NEAR(y + height / 2, 500, 1);
        EXPECT_GE(y, 0);
        EXPECT_LE(y + height, 1000);
        EXPECT_TRUE(why.empty());
        // As root the engine's sandbox cannot run: it was switched off, and the log says so.
        if (::geteuid() == 0)
            EXPECT_NE(log.find("signin: the web engine runs without its sandbox"), std::string::npos) << log;
    } else {
        ASSERT_EQ(why.size(), 1u) << readAll(dir / "seen.txt") << out;
        EXPECT_EQ(why[0].back(), '.');
        EXPECT_NE(log.find("signin: " + why[0]), std::string::npos) << log;
    }
}
