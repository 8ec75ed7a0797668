// The built program under a virtual display, started as a user starts it
// (as whichever user runs the tests, often root, as in a container; and,
// where the tests run as root, as another user too):
// Settings by its shortcut, then "Sign in" on the Apple Ads card pressed with
// the real mouse where it sits on the screen. The program stays, and either
// the sign-in window opens, centred on the screen and inside it, or the
// settings say in one sentence why it cannot; the log names which.
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "OtherUser.h"
#include "Shell.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

using testsupport::onPath;

std::string quoted(const fs::path& path) {
    return testsupport::shellQuoted(path);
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
    // Each text once: a toast is read out by the sentence its label shows,
    // so the locator lists the sentence for both.
    std::vector<std::string> textsStartingWith(const std::string& start) const {
        std::vector<std::string> out;
        for (const auto& row : widgets)
            if (row[1].rfind(start, 0) == 0 && std::find(out.begin(), out.end(), row[1]) == out.end())
                out.push_back(row[1]);
        return out;
    }
};

// What one start of the program showed after "Sign in" was pressed.
struct Shown {
    std::string result, out, log;
    Seen seen{""};
};

// Starts the program as the given user (empty: the one running the tests)
// on its own session bus, presses Settings and "Sign in", and reads what
// the program showed then.
// `program` and `plugins` are the built ones unless a copy stands in.
Shown pressSignIn(const fs::path& dir, const std::string& asUser, const std::string& environment = "",
                  const std::string& awaited = "", const fs::path& program = TESSARINE_EXE,
                  const fs::path& plugins = LOCATOR_PLUGINS) {
    const fs::path where = dir / "where.txt";
    const fs::path script = dir / "run.sh";
    // Another user writes its home and files here.
    fs::permissions(dir, fs::perms::all);
    // What a user's start has: no switch of the web engine's sandbox. The
    // view reaches nothing outside (a proxy that is not there) and draws
    // without GL.
    std::ofstream(script)
        << "set -u\n"
        << asUser << " dbus-run-session -- env -u QTWEBENGINE_DISABLE_SANDBOX"
        << " QTWEBENGINE_CHROMIUM_FLAGS='--disable-gpu --proxy-server=http://127.0.0.1:9'"
        << " HOME=" << quoted(dir) << " XDG_CACHE_HOME=" << quoted(dir / "cache")
        << " TESSARINE_SECRETS=" << quoted(dir / "secrets.json")
        << " ASAN_OPTIONS=new_delete_type_mismatch=0:alloc_dealloc_mismatch=0:detect_leaks=0 " << environment
        << " QT_PLUGIN_PATH=" << quoted(plugins) << " QT_QPA_GENERIC_PLUGINS=tessarine-locator"
        << " TESSARINE_LOCATOR_OUT=" << quoted(where) << " " << quoted(program) << " --db "
        << quoted(dir / "wrenlow.sqlite") << " > " << quoted(dir / "out.txt") << " 2>&1 &\n"
        << "pid=$!\n"
        // The centre of an enabled control with this text, as "x y".
        << "at() { awk -F '\\t' -v t=\"$1\" '$1==\"widget\" && $2==t && $5==1 {print $3, $4; exit}' "
        << quoted(where) << " 2>/dev/null; }\n"
        << "for i in $(seq 600); do grep -q '^window\tTessarine\t' " << quoted(where)
        << " 2>/dev/null && break; sleep 0.1; done\n"
        << "wid=$(xdotool search --name '^Tessarine$' | head -n 1)\n"
        // A window that is shown may not take keys yet on a loaded machine:
        // the shortcut is given again until Settings is there. Its first
        // card's words show at its top whatever the cards below it hold (the
        // AI card grows once the tools are looked for, and may push the next
        // card's rows below the fold).
        << "seen() { awk -F '\\t' -v t=\"$1\" '$1==\"widget\" && index($2, t)==1 {f=1} END {exit !f}' "
        << quoted(where) << " 2>/dev/null; }\n"
        << "for i in $(seq 30); do [ -n \"$wid\" ] || wid=$(xdotool search --name '^Tessarine$' | head -n "
           "1); "
           "xdotool windowfocus --sync \"$wid\" key ctrl+comma; for j in $(seq 10); do "
           "seen 'Writes listing options and local phrases' && break 2; sleep 0.3; done; done\n"
        // The Apple Ads card lies below the fold: the wheel brings it up.
        << "for i in $(seq 80); do [ -n \"$(at 'Sign in')\" ] && break; xdotool mousemove 900 500 click 5 "
           "click 5; "
           "sleep 0.3; done\n"
        // A slow program may still be moving the card when it is first
        // seen: the press waits until the button stays where it is.
        << "last=''; for i in $(seq 20); do now=\"$(at 'Sign in')\"; [ -n \"$now\" ] && [ \"$now\" = "
           "\"$last\" ] "
           "&& break; last=\"$now\"; sleep 0.5; done\n"
        << "press() { set -- $(at 'Sign in'); [ $# -eq 2 ] && xdotool mousemove \"$1\" \"$2\" click 1; }\n"
        << "[ -n \"$(at 'Sign in')\" ] || { echo 'no Sign in button' > " << quoted(dir / "result.txt")
        << "; kill $pid; exit 0; }\n"
        << "press\n"
        // A press that reached nothing (the card moved under it) is made
        // again, as a user would, until the sign-in answers.
        << "answered=0\n"
        << "for i in $(seq 500); do grep -q "
        << (awaited.empty()
                ? std::string("-e '^window\tSign in to Apple Ads\t' -e 'sign-in window cannot open'")
                : "-e " + quoted(fs::path(awaited)))
        << " " << quoted(where) << " && break; kill -0 $pid 2>/dev/null || break; "
        << "grep -q -e '^window\tSign in to Apple Ads\t' -e 'The Apple Ads sign-in' " << quoted(where)
        << " && answered=1; "
        << "if [ $answered -eq 0 ] && [ $((i % 25)) -eq 0 ]; then press; fi; sleep 0.2; done\n"
        // What it shows is taken as soon as the answer is there: a toast
        // goes after a few seconds, which a loaded machine may pass before
        // the check below ends.
        << "cp " << quoted(where) << " " << quoted(dir / "seen.txt")
        << "\n"
        // The program must still be there a while later.
        << "sleep 3\n"
        << "if kill -0 $pid 2>/dev/null; then echo alive; else echo gone; fi > " << quoted(dir / "result.txt")
        << "\n"
        << "xdotool windowfocus --sync \"$wid\" key ctrl+q\n"
        << "for i in $(seq 150); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done\n"
        << "kill -9 $pid 2>/dev/null\n"
        << "wait $pid\n";
    // Any user may draw on this display.
    const std::string command = "env -u QT_QPA_PLATFORM timeout 260 sh " + quoted(OWN_DISPLAY) +
                                " '-ac -screen 0 1600x1000x24' sh " + quoted(script) + " > " +
                                quoted(dir / "shell.txt") + " 2>&1";
    std::system(command.c_str());
    Shown run;
    run.result = testsupport::readFile(dir / "result.txt");
    run.out = testsupport::readFile(dir / "out.txt") + testsupport::readFile(dir / "shell.txt");
    // The log of a database's folder lies beside it.
    run.log = testsupport::readFile(dir / "logs" / "tessarine.log");
    run.seen = Seen(testsupport::readFile(dir / "seen.txt"));
    return run;
}

// The program stayed, and either the sign-in window opened, centred on the
// 1600 × 1000 screen and inside it, or one sentence says why it cannot.
// Whether the engine's sandbox was switched off: the log's word.
void expectSignInOrItsReason(const Shown& run) {
    ASSERT_EQ(run.result, "alive\n") << run.out;
    ASSERT_NE(run.seen.window("Tessarine"), nullptr) << run.out;
    const auto* signIn = run.seen.window("Sign in to Apple Ads");
    const auto why = run.seen.textsStartingWith("The Apple Ads sign-in window cannot open here: ");
    if (signIn) {
        const int x = std::stoi((*signIn)[2]), y = std::stoi((*signIn)[3]);
        const int width = std::stoi((*signIn)[4]), height = std::stoi((*signIn)[5]);
        EXPECT_NEAR(x + width / 2, 800, 1);
        EXPECT_NEAR(y + height / 2, 500, 1);
        EXPECT_GE(y, 0);
        EXPECT_LE(y + height, 1000);
        EXPECT_TRUE(why.empty());
    } else {
        ASSERT_EQ(why.size(), 1u) << run.out;
        EXPECT_EQ(why[0].back(), '.');
        EXPECT_NE(run.log.find("signin: " + why[0]), std::string::npos) << run.log;
    }
}

bool toolsThere() {
    for (const char* tool : {"Xvfb", "xdotool", "dbus-run-session"})
        if (!onPath(tool)) return false;
    return true;
}

}  // namespace

TEST(SignInProcess, PressingSignInKeepsTheWindowAndOpensTheSignInOrSaysWhy) {
    if (!toolsThere()) GTEST_SKIP() << "Xvfb, xdotool or dbus-run-session missing (scripts/setup)";
    testsupport::TempDir dir;
    const Shown run = pressSignIn(dir.path(), "");
    expectSignInOrItsReason(run);
    // As root the engine's sandbox cannot run: it is switched off, and the log says so.
    const bool off = run.log.find("signin: the web engine runs without its sandbox") != std::string::npos;
    EXPECT_EQ(off, ::geteuid() == 0 && run.seen.window("Sign in to Apple Ads")) << run.log;
}

TEST(SignInProcess, AnotherUserKeepsTheSandbox) {
    if (!toolsThere()) GTEST_SKIP() << "Xvfb, xdotool or dbus-run-session missing (scripts/setup)";
    if (::geteuid() != 0 || !onPath("setpriv"))
        GTEST_SKIP() << "only root starts the program as another user";
    // A clone in root's own home (mode 700) is out of another user's reach:
    // that user runs a copy, with the modules the program opens beside it.
    const fs::path built = fs::path(TESSARINE_EXE).parent_path();
    std::vector<fs::path> modules;
    for (const char* name : {"tessarine-signin.so", "tessarine-dictation.so"})
        if (fs::exists(built / name)) modules.push_back(built / name);
    testsupport::CopyForOthers copy(TESSARINE_EXE, modules);
    if (!copy.whyNot().empty()) GTEST_SKIP() << "cannot run the program as another user: " << copy.whyNot();
    const fs::path plugins = copy.copyFolder(LOCATOR_PLUGINS);
    std::map<std::string, std::string> given;
    if (const char* tsan = std::getenv("TSAN_OPTIONS")) given["TSAN_OPTIONS"] = tsan;
    std::string environment;
    for (const auto& [name, value] : copy.environment(given))
        environment += " " + name + "=" + testsupport::shellQuoted(value);
    const fs::path dir = copy.shared() / "run";
    fs::create_directories(dir);
    const Shown run = pressSignIn(dir, "setpriv --reuid=65534 --regid=65534 --clear-groups", environment, "",
                                  copy.program(), plugins);
    expectSignInOrItsReason(run);
    EXPECT_EQ(run.log.find("without its sandbox"), std::string::npos) << run.log;
    if (run.seen.window("Sign in to Apple Ads")) {
        EXPECT_EQ(run.out.find("Sandboxing disabled"), std::string::npos) << run.out;
    }
}

TEST(SignInProcess, AWebEngineThatCannotStartIsNamedAndTheWindowStays) {
    if (!toolsThere()) GTEST_SKIP() << "Xvfb, xdotool or dbus-run-session missing (scripts/setup)";
    testsupport::TempDir dir;
    // The engine's helper program is not where it is looked for: the engine
    // would end the program at its start.
    const Shown run = pressSignIn(
        dir.path(), "", "QTWEBENGINEPROCESS_PATH=" + quoted(dir / "missing" / "QtWebEngineProcess"));
    ASSERT_EQ(run.result, "alive\n") << run.out;
    EXPECT_EQ(run.seen.window("Sign in to Apple Ads"), nullptr);
    const auto why = run.seen.textsStartingWith("The Apple Ads sign-in window cannot open here: ");
    ASSERT_EQ(why.size(), 1u) << run.out;
    EXPECT_EQ(why[0],
              "The Apple Ads sign-in window cannot open here: the web engine's helper program is missing.");
    EXPECT_NE(run.log.find("ERROR [app"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("signin: " + why[0]), std::string::npos) << run.log;
}

TEST(SignInProcess, AWebEngineWhoseHelperEndsAtOnceClosesTheWindowAndSaysWhy) {
    if (!toolsThere()) GTEST_SKIP() << "Xvfb, xdotool or dbus-run-session missing (scripts/setup)";
    testsupport::TempDir dir;
    // The helper is there and starts, then ends at once: the engine's page
    // never draws.
    const fs::path helper = dir / "QtWebEngineProcess";
    std::ofstream(helper) << "#!/bin/sh\nexit 1\n";
    fs::permissions(helper, fs::perms::all);
    const Shown run = pressSignIn(dir.path(), "", "QTWEBENGINEPROCESS_PATH=" + quoted(helper),
                                  "The Apple Ads sign-in \\(window stopped\\|page did not load\\)");
    ASSERT_EQ(run.result, "alive\n") << run.out;
    EXPECT_EQ(run.seen.window("Sign in to Apple Ads"), nullptr) << run.out;
    auto why = run.seen.textsStartingWith("The Apple Ads sign-in window stopped: ");
    for (const auto& late : run.seen.textsStartingWith("The Apple Ads sign-in page did not load"))
        why.push_back(late);
    ASSERT_EQ(why.size(), 1u) << run.out << run.log;
    EXPECT_EQ(why[0].back(), '.');
    EXPECT_NE(run.log.find("ERROR [app"), std::string::npos) << run.log;
}
