// The program as a desktop application: `cmake --install` into a temporary
// prefix (with a space and a percent sign in its path), then real window processes under a
// virtual display on a session bus of the test's own, started by
// dbus-run-session with the prefix's services on XDG_DATA_DIRS.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QCoreApplication>

#include "FacadeStorage.h"
#include "Shell.h"
#include "TempDir.h"
#include "quillmere/app/DictationLoader.h"
#include "quillmere/services/AppBus.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

namespace {

constexpr const char* appId = "app.tessarine.Tessarine";

using testsupport::onPath;

std::string quoted(const fs::path& path) {
    return testsupport::shellQuoted(path);
}

// Width and height of a PNG file, from its header; 0 x 0 when it is none.
std::pair<int, int> pngSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    if (!in || head[1] != 'P' || head[2] != 'N' || head[3] != 'G') return {0, 0};
    auto number = [&](int at) {
        return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3];
    };
    return {number(16), number(20)};
}

// A database with one tracked app; returns its id.
std::int64_t databaseWithOneApp(const fs::path& db, const char* name) {
    fs::create_directories(db.parent_path());
    stillbrook::Wrenlow core(db.string(), nullptr, nullptr, nullptr, nullptr);
    return rowsOf(core).apps.insertApp(name, std::nullopt, stillbrook::AppKind::mine, {"us"}, "");
}

class Desktop : public ::testing::Test {
protected:
    // One installation for every test of the suite.
    static void SetUpTestSuite() {
        installRoot = std::make_unique<testsupport::TempDir>();
        prefix = installRoot->path() / "my 100% prefix";
        const std::string command = std::string(TESSARINE_CMAKE) + " --install " +
                                    quoted(TESSARINE_BUILD_DIR) + " --prefix " + quoted(prefix) + " > " +
                                    quoted(installRoot->path() / "install.txt") + " 2>&1";
        installStatus = std::system(command.c_str());
    }
    static void TearDownTestSuite() { installRoot.reset(); }

    void SetUp() override {
        ASSERT_EQ(installStatus, 0) << testsupport::readFile(installRoot->path() / "install.txt");
        if (!onPath("dbus-run-session") || !onPath("gdbus") || !onPath("Xvfb"))
            GTEST_SKIP() << "dbus-run-session, gdbus or Xvfb missing (scripts/setup)";
    }

    fs::path share() const { return prefix / "share"; }
    fs::path program() const { return prefix / "bin" / "tessarine"; }
    fs::path defaultDb() const { return home.path() / ".local/share/Tessarine/wrenlow.sqlite"; }
    static fs::path logOf(const fs::path& db) { return db.parent_path() / "logs" / "tessarine.log"; }

    // Runs the script's body on a session bus of its own, under a virtual
    // display, and returns what it wrote to "$RESULT".
    std::string onOwnBus(const std::string& body) {
        const fs::path script = home / "run.sh";
        std::ofstream(script)
            << "set -u\n"
            << "RESULT=" << quoted(home / "result.txt") << "\n"
            << "owned() { gdbus call --session --dest org.freedesktop.DBus --object-path "
               "/org/freedesktop/DBus "
               "--method org.freedesktop.DBus.NameHasOwner \"$1\" 2>/dev/null | grep -q true; }\n"
            << "waitfor() { for i in $(seq 600); do eval \"$1\" && return 0; sleep 0.1; done; return 1; }\n"
            << "pidof_name() { gdbus call --session --dest org.freedesktop.DBus --object-path "
               "/org/freedesktop/DBus "
               "--method org.freedesktop.DBus.GetConnectionUnixProcessID \"$1\" | sed -E 's/.*uint32 "
               "([0-9]+).*/\\1/'; }\n"
            << body;
        const std::string command =
            "env -u XDG_DATA_HOME -u XDG_STATE_HOME -u DBUS_SESSION_BUS_ADDRESS -u QT_QPA_PLATFORM HOME=" +
            quoted(home.path()) + " TESSARINE_SECRETS=" + quoted(home / "secrets.json") +
            " LSAN_OPTIONS=suppressions=" + quoted(LSAN_SUPPRESSIONS) + " XDG_DATA_DIRS=" + quoted(share()) +
            ":/usr/share timeout 240 sh " + quoted(OWN_DISPLAY) +
            " '-screen 0 1600x1000x24' dbus-run-session -- sh " + quoted(script) + " > " +
            quoted(home / "bus.txt") + " 2>&1";
        std::system(command.c_str());
        return testsupport::readFile(home / "result.txt");
    }

    static inline std::unique_ptr<testsupport::TempDir> installRoot;
    static inline fs::path prefix;
    static inline int installStatus = -1;
    testsupport::TempDir home;
};

}  // namespace

TEST_F(Desktop, InstallsTheProgramEntryIconsMetainfoAndBusService) {
    EXPECT_TRUE(fs::is_regular_file(program()));
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const fs::path png = share() / "icons/hicolor" / (std::to_string(size) + "x" + std::to_string(size)) /
                             "apps" / (std::string(appId) + ".png");
        EXPECT_EQ(pngSize(png), std::make_pair(size, size)) << png;
    }
    const std::string svg =
        testsupport::readFile(share() / "icons/hicolor/scalable/apps" / (std::string(appId) + ".svg"));
    EXPECT_THAT(svg, HasSubstr("<svg"));
    EXPECT_THAT(svg, HasSubstr("viewBox=\"0 0 1024 1024\""));

    // Every file names the program by its absolute path, quoted for the
    // space in the prefix; the desktop entry's Exec key doubles the percent
    // sign, which it would read as a field code.
    const fs::path entry = share() / "applications" / (std::string(appId) + ".desktop");
    const std::string entryText = testsupport::readFile(entry);
    std::string entryProgram = program().string();
    entryProgram.replace(entryProgram.find('%'), 1, "%%");
    EXPECT_THAT(entryText, HasSubstr("Exec=\"" + entryProgram + "\"\n"));
    for (const char* line : {"DBusActivatable=true\n", "StartupWMClass=app.tessarine.Tessarine\n",
                             "Icon=app.tessarine.Tessarine\n", "Categories=Development;\n"})
        EXPECT_THAT(entryText, HasSubstr(line));
    const std::string service =
        testsupport::readFile(share() / "dbus-1/services" / (std::string(appId) + ".service"));
    EXPECT_EQ(service,
              "[D-BUS Service]\nName=app.tessarine.Tessarine\nExec=\"" + program().string() + "\"\n");
    const fs::path metainfo = share() / "metainfo" / (std::string(appId) + ".metainfo.xml");
    EXPECT_THAT(testsupport::readFile(metainfo), HasSubstr("<release version=\"1.1.0\""));

    ASSERT_TRUE(onPath("desktop-file-validate")) << "desktop-file-validate missing (scripts/setup)";
    EXPECT_EQ(std::system(("desktop-file-validate " + quoted(entry)).c_str()), 0);
    if (onPath("appstreamcli")) {
        EXPECT_EQ(
            std::system(("appstreamcli validate --no-net " + quoted(metainfo) + " > /dev/null").c_str()), 0);
    }
}

// A prefix with "%" in its path gets a valid desktop entry that GLib 2.74
// will not load: the install says so, once.
TEST_F(Desktop, AnInstallIntoAPrefixWithAPercentSignSaysOnceThatTheDesktopWillNotListIt) {
    const std::string said = testsupport::readFile(installRoot->path() / "install.txt");
    const std::string note = "GLib 2.74 (Debian 12's) does not load a desktop entry";
    const auto first = said.find(note);
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find(note, first + 1), std::string::npos);
}

// The removal script takes away what every install put into the prefix (the
// list grows with each, where install_manifest.txt holds only the last),
// then the folders that leaves empty; what another program put there stays.
TEST_F(Desktop, TheRemovalScriptTakesAwayEveryInstallsFilesAndTheFoldersItLeavesEmpty) {
    const fs::path root = home / "prefix";
    for (const char* folder : {"lib/tessarine", "share/tessarine", "share/applications"})
        fs::create_directories(root / folder);
    // What an earlier install put there and this one does not.
    testsupport::writeFile(root / "lib/tessarine/libstillbrook_former.so", "x");
    testsupport::writeFile(root / "share/tessarine/installed-files",
                           "lib/tessarine/libstillbrook_former.so\n");
    // Another program's entry beside this one's.
    testsupport::writeFile(root / "share/applications/other.desktop", "[Desktop Entry]\n");
    const std::string install = std::string(TESSARINE_CMAKE) + " --install " + quoted(TESSARINE_BUILD_DIR) +
                                " --prefix " + quoted(root) + " >> " + quoted(home / "install.txt") + " 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << testsupport::readFile(home / "install.txt");
    ASSERT_EQ(std::system(install.c_str()), 0) << testsupport::readFile(home / "install.txt");
    ASSERT_TRUE(fs::is_regular_file(root / "bin/tessarine"));
    ASSERT_TRUE(fs::is_regular_file(root / "share/tessarine/Composer/base.css"));
    const std::string list = testsupport::readFile(root / "share/tessarine/installed-files");
    EXPECT_THAT(list, HasSubstr("lib/tessarine/libstillbrook_former.so\n"));
    EXPECT_THAT(list, HasSubstr("bin/tessarine\n"));
    EXPECT_THAT(list, Not(HasSubstr(root.string())));

    const std::string removal = "sh " + quoted(root / "share/tessarine/uninstall.sh") + " > " +
                                quoted(home / "removal.txt") + " 2>&1";
    ASSERT_EQ(std::system(removal.c_str()), 0) << testsupport::readFile(home / "removal.txt");
    EXPECT_EQ(testsupport::readFile(home / "removal.txt"),
              "Tessarine was removed from " + root.string() + ".\n");
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        left.push_back(fs::relative(entry.path(), root).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{"share", "share/applications", "share/applications/other.desktop"}));
}

// The modules the program loads on first use are installed where it looks
// for them, and load there with the libraries installed beside them.
TEST_F(Desktop, InstallsTheModulesWhereTheProgramLooksForThem) {
    const auto places = quillmere::DictationLoader::candidates(program());
    ASSERT_EQ(places.size(), 2u);
    EXPECT_TRUE(fs::is_regular_file(places[1])) << places[1];
    // The microphone's device list needs the application object.
    static int argc = 1;
    static char name[] = "test_quillmere_app";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    auto backend = quillmere::DictationLoader::makeFrom(places);
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(dynamic_cast<quillmere::UnavailableDictation*>(backend.get()), nullptr)
        << backend->unavailable().value_or(QString()).toStdString();
}

TEST_F(Desktop, SecondStartOnTheSameDatabaseHandsOverAndEndsAnotherDatabaseGetsItsOwnWindow) {
    const fs::path db = home / "one" / "w.sqlite";
    const fs::path other = home / "two" / "w.sqlite";
    const auto first = databaseWithOneApp(db, "Focus Timer");
    const auto second = databaseWithOneApp(db, "Sleep Sounds");
    databaseWithOneApp(other, "Other");
    const std::string exe = quoted(TESSARINE_EXE);
    const std::string result =
        onOwnBus(exe + " --db " + quoted(db) + " --app " + std::to_string(first) + " > " +
                 quoted(home / "first.txt") + " 2>&1 &\n" + "first=$!\n" +
                 "waitfor 'owned app.tessarine.Tessarine' || echo 'the first window never took the name' >> "
                 "\"$RESULT\"\n" +
                 exe + " --db " + quoted(db) + " --app " + std::to_string(second) + " > " +
                 quoted(home / "second.txt") + " 2>&1\n" + "echo \"second ended $?\" >> \"$RESULT\"\n" +
                 "waitfor 'grep -q \"shows app " + std::to_string(second) + "\" " + quoted(logOf(db)) +
                 "' && echo 'first shows the second app' >> \"$RESULT\"\n" +
                 "[ \"$(pidof_name app.tessarine.Tessarine)\" = \"$first\" ] && echo 'first keeps the name' "
                 ">> \"$RESULT\"\n" +
                 exe + " --db " + quoted(other) + " > " + quoted(home / "third.txt") + " 2>&1 &\n" +
                 "third=$!\n" + "waitfor 'grep -q \"another database open\" " + quoted(logOf(other)) +
                 "' && echo 'third runs alone' >> \"$RESULT\"\n" +
                 "kill -0 $third 2>/dev/null && echo 'third still open' >> \"$RESULT\"\n" +
                 "kill $first $third\nwait\n");
    EXPECT_EQ(result,
              "second ended 0\nfirst shows the second app\nfirst keeps the name\nthird runs alone\nthird "
              "still open\n")
        << testsupport::readFile(home / "bus.txt") << testsupport::readFile(home / "second.txt")
        << testsupport::readFile(logOf(db));
    EXPECT_THAT(testsupport::readFile(logOf(db)),
                HasSubstr("was asked to show app:" + std::to_string(second)));
}

TEST_F(Desktop, OpeningAnAppWithNoWindowOpenStartsTheInstalledProgramThroughTheBus) {
    const auto id = databaseWithOneApp(defaultDb(), "Focus Timer");
    const std::string result = onOwnBus(
        "gdbus call --session --timeout 120 --dest app.tessarine.Tessarine --object-path "
        "/app/tessarine/Tessarine "
        "--method org.freedesktop.Application.Open \"['app:" +
        std::to_string(id) + "']\" '@a{sv} {}' > /dev/null && echo opened >> \"$RESULT\"\n" +
        "waitfor 'grep -q \"shows app " + std::to_string(id) + "\" " + quoted(logOf(defaultDb())) +
        "' && echo 'shows the app' >> \"$RESULT\"\n" + "pid=$(pidof_name app.tessarine.Tessarine)\n" +
        "[ \"$(readlink /proc/$pid/exe)\" = " + quoted(program()) +
        " ] && echo 'the installed program' >> \"$RESULT\"\n" + "kill $pid\n");
    EXPECT_EQ(result, "opened\nshows the app\nthe installed program\n")
        << testsupport::readFile(home / "bus.txt");
}

// A click on a notification that a process which has ended posted (the
// background check, an MCP server): the desktop's service delivers it to the
// application by its id, and the bus starts the installed program, whose
// window takes the "open" action for the app.
TEST_F(Desktop, NotificationClickedAfterItsPosterEndedOpensTheAppInANewWindow) {
    const auto id = databaseWithOneApp(defaultDb(), "Focus Timer");
    const fs::path record = home / "notifications.txt";
    const std::string target = "app:" + std::to_string(id);
    const std::string result = onOwnBus(
        quoted(FAKE_NOTIFICATION_SERVER) + " " + quoted(record) + " &\n" + "server=$!\n" +
        "waitfor 'owned org.gtk.Notifications'\n" + quoted(POST_NOTIFICATION) + " " + target +
        " && echo 'posted and ended' >> \"$RESULT\"\n" +
        "waitfor 'grep -q \"notification.s click asks to show " + target + "\" " +
        quoted(logOf(defaultDb())) + " 2>/dev/null || grep -q \"open failed\" " + quoted(record) + "'\n" +
        "grep -q \"notification.s click asks to show " + target + "\" " + quoted(logOf(defaultDb())) +
        " 2>/dev/null && echo 'the window takes the click' >> \"$RESULT\"\n" +
        "pid=$(pidof_name app.tessarine.Tessarine)\n" + "[ \"$(readlink /proc/$pid/exe)\" = " +
        quoted(program()) + " ] && echo 'the installed program' >> \"$RESULT\"\n" +
        "owned app.tessarine.Tessarine && kill $pid\n" + "kill $server\n");
    const std::string seen = testsupport::readFile(record);
    EXPECT_THAT(seen, HasSubstr(std::string("app=") + appId +
                                " title=Focus Timer moved up action=app.open target=" + target));
    EXPECT_THAT(seen, HasSubstr(std::string("clicked ") + appId + "\nopened\n"));
    EXPECT_EQ(result, "posted and ended\nthe window takes the click\nthe installed program\n")
        << seen << testsupport::readFile(home / "bus.txt");
}

// Where the desktop offers only the plain notification service, a note is
// still shown, naming the desktop entry; its click goes to the connection
// that posted, which has ended, so no window is started for it. The README
// says as much.
TEST_F(Desktop, OnAPlainNotificationServiceANoteOfAnEndedPosterIsShownAndItsClickStartsNothing) {
    const auto id = databaseWithOneApp(defaultDb(), "Focus Timer");
    const fs::path record = home / "notifications.txt";
    const std::string target = "app:" + std::to_string(id);
    const std::string result = onOwnBus(
        quoted(FAKE_NOTIFICATION_SERVER) + " " + quoted(record) + " --plain-only &\n" + "server=$!\n" +
        "waitfor 'owned org.freedesktop.Notifications'\n" + quoted(POST_NOTIFICATION) + " " + target +
        " && echo 'posted and ended' >> \"$RESULT\"\n" + "waitfor 'grep -q clicked " + quoted(record) +
        "'\n" + "sleep 2\n" + "owned app.tessarine.Tessarine && echo 'a window started' >> \"$RESULT\"\n" +
        "kill $server\n");
    const std::string seen = testsupport::readFile(record);
    EXPECT_THAT(seen, HasSubstr(std::string("entry=") + appId + " open=" + target));
    EXPECT_THAT(seen, HasSubstr("clicked "));
    EXPECT_EQ(result, "posted and ended\n") << seen << testsupport::readFile(home / "bus.txt");
}

// The database is compared as a file, not as the text typed: two folders
// with a file of one name are two databases, each with its window, and every
// spelling of one file (relative from another folder, absolute, through a
// link, with "." and "..") reaches the window open on it, also when that
// window does not own the application's name.
TEST_F(Desktop, ADatabaseIsOneFileHoweverItIsSpelt) {
    const fs::path one = home / "one";
    const fs::path two = home / "two";
    databaseWithOneApp(one / "x.sqlite", "Focus Timer");
    databaseWithOneApp(two / "x.sqlite", "Sleep Sounds");
    fs::create_directories(one / "a");
    fs::create_symlink(one / "x.sqlite", home / "link.sqlite");
    const std::string exe = quoted(TESSARINE_EXE);
    std::string body = "cd " + quoted(one) + "\n" + exe + " --db ./x.sqlite > " + quoted(home / "first.txt") +
                       " 2>&1 &\nfirst=$!\n" +
                       "waitfor 'owned app.tessarine.Tessarine' || echo 'no name' >> \"$RESULT\"\n" + "cd " +
                       quoted(two) + "\n" + exe + " --db ./x.sqlite > " + quoted(home / "second.txt") +
                       " 2>&1 &\nsecond=$!\n" + "waitfor 'grep -q \"another database open\" " +
                       quoted(logOf(two / "x.sqlite")) +
                       "' && sleep 1 && kill -0 $second 2>/dev/null && echo 'the second folder has its own "
                       "window' >> \"$RESULT\"\n";
    // From the first folder, from the second and from HOME: each start ends
    // at once, handing over to the window on its file.
    const std::pair<fs::path, std::string> starts[] = {
        {one, "x.sqlite"},
        {one, "./a/../x.sqlite"},
        {two, (one / "x.sqlite").string()},
        {home.path(), "link.sqlite"},
        {home.path(), "two/./x.sqlite"},
    };
    for (const auto& [folder, spelling] : starts)
        body += "cd " + quoted(folder) + "\n" + exe + " --db " + testsupport::shellQuoted(spelling) + " >> " +
                quoted(home / "others.txt") + " 2>&1\necho \"" + spelling + " ended $?\" >> \"$RESULT\"\n";
    // Once the window that owns the application's name has closed, a start
    // on the second database still reaches its window, never a second one.
    body += "kill $first\nwait $first\nwaitfor '! owned app.tessarine.Tessarine'\ncd " + quoted(two) + "\n" +
            exe + " --db x.sqlite >> " + quoted(home / "others.txt") +
            " 2>&1\necho \"after the first closed ended $?\" >> \"$RESULT\"\n";
    body += "kill $second\nwait\n";
    const std::string result = onOwnBus(body);
    std::string expected = "the second folder has its own window\n";
    for (const auto& [folder, spelling] : starts) expected += spelling + " ended 0\n";
    expected += "after the first closed ended 0\n";
    EXPECT_EQ(result, expected) << testsupport::readFile(home / "bus.txt")
                                << testsupport::readFile(home / "others.txt");
    auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(testsupport::readFile(logOf(one / "x.sqlite")), "asked to come forward"), 4u);
    EXPECT_EQ(count(testsupport::readFile(logOf(two / "x.sqlite")), "asked to come forward"), 2u);
    EXPECT_THAT(testsupport::readFile(logOf(one / "x.sqlite")),
                HasSubstr(" on " + (one / "x.sqlite").string() + "\n"));
}

// A click on a notification names the database it came from. The window on
// another database that takes it (it owns the application's name) starts a
// window on that database for the app when none is open, and hands a later
// click to that window.
TEST_F(Desktop, AClickAboutAnotherDatabaseReachesAWindowOnIt) {
    const auto id = databaseWithOneApp(defaultDb(), "Focus Timer");
    const fs::path other = home / "two" / "w.sqlite";
    databaseWithOneApp(other, "Other");
    const fs::path record = home / "notifications.txt";
    const std::string target = "app:" + std::to_string(id) + "?db=" + defaultDb().string();
    const std::string defaultsName = quillmere::AppBus::nameFor(defaultDb().string());
    const std::string exe = quoted(TESSARINE_EXE);
    const std::string result = onOwnBus(
        quoted(FAKE_NOTIFICATION_SERVER) + " " + quoted(record) + " &\n" + "server=$!\n" +
        "waitfor 'owned org.gtk.Notifications'\n" + exe + " --db " + quoted(other) + " > " +
        quoted(home / "other.txt") + " 2>&1 &\nother=$!\n" + "waitfor 'owned app.tessarine.Tessarine'\n" +
        quoted(POST_NOTIFICATION) + " " + testsupport::shellQuoted(target) +
        " && echo 'posted and ended' >> \"$RESULT\"\n" + "waitfor 'owned " + defaultsName +
        "' && echo 'a window on the default database started' >> \"$RESULT\"\n" + "pid=$(pidof_name " +
        defaultsName + ")\n" +
        "[ \"$(pidof_name app.tessarine.Tessarine)\" = \"$other\" ] && echo 'the other keeps the name' >> "
        "\"$RESULT\"\n" +
        quoted(POST_NOTIFICATION) + " " + testsupport::shellQuoted(target) +
        " && echo 'posted again' >> \"$RESULT\"\n" +
        "waitfor 'grep -q \"notification.s click asks to show app:" + std::to_string(id) + "\" " +
        quoted(logOf(defaultDb())) +
        " 2>/dev/null' && echo 'the default window takes the second click' >> \"$RESULT\"\n" +
        "kill $pid $other $server\nwait $other\n");
    EXPECT_EQ(result,
              "posted and ended\na window on the default database started\nthe other keeps the name\nposted "
              "again\nthe default window takes the second click\n")
        << testsupport::readFile(record) << testsupport::readFile(home / "bus.txt");
    const std::string otherLog = testsupport::readFile(logOf(other));
    EXPECT_THAT(otherLog, HasSubstr("started a window on it for app " + std::to_string(id)));
    EXPECT_THAT(otherLog, HasSubstr("handed to its window"));
    EXPECT_THAT(otherLog, Not(HasSubstr("asks to show")));
    EXPECT_THAT(testsupport::readFile(logOf(defaultDb())), HasSubstr(" on " + defaultDb().string() + "\n"));
}

// A second start hands the desktop's focus token it was given to the running
// window with its request, so that the window raises itself with it; a start
// without one hands none.
TEST_F(Desktop, ASecondStartHandsItsFocusTokenToTheRunningWindow) {
    const fs::path db = home / "one" / "w.sqlite";
    databaseWithOneApp(db, "Focus Timer");
    const std::string exe = quoted(TESSARINE_EXE);
    const std::string forward = "comes forward with the desktop's focus token of the start that asked";
    const std::string result = onOwnBus(
        exe + " --db " + quoted(db) + " > " + quoted(home / "first.txt") + " 2>&1 &\n" + "first=$!\n" +
        "waitfor 'owned app.tessarine.Tessarine' || echo 'the first window never took the name' >> "
        "\"$RESULT\"\n" +
        "env -u XDG_ACTIVATION_TOKEN -u DESKTOP_STARTUP_ID " + exe + " --db " + quoted(db) +
        " > /dev/null 2>&1 && echo 'plain start handed over' >> \"$RESULT\"\n" +
        "waitfor 'grep -q \"asked to come forward\" " + quoted(logOf(db)) + "'\n" +
        "XDG_ACTIVATION_TOKEN=wayland-token-1 DESKTOP_STARTUP_ID=x11-startup-1 " + exe + " --db " +
        quoted(db) + " > /dev/null 2>&1 && echo 'start with a token handed over' >> \"$RESULT\"\n" +
        "waitfor 'grep -q \"focus token\" " + quoted(logOf(db)) +
        "' && echo 'the window took the token' >> \"$RESULT\"\n" + "kill $first\nwait\n");
    EXPECT_EQ(result, "plain start handed over\nstart with a token handed over\nthe window took the token\n")
        << testsupport::readFile(home / "bus.txt") << testsupport::readFile(home / "first.txt");
    const std::string log = testsupport::readFile(logOf(db));
    auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    // Heard once: for the start that had a token, not for the plain one.
    EXPECT_EQ(count(log, forward), 1u) << log;
    EXPECT_EQ(count(log, "asked to come forward"), 2u) << log;
    // The token is the desktop's to use, not the log's.
    EXPECT_THAT(log, Not(HasSubstr("wayland-token-1")));
}

// A click about another database when no window is open at all: the bus
// starts the installed program for the application's name, and it starts a
// window on the database the click names, which takes the whole click (a
// Google Play note's store as well) as a click heard there.
TEST_F(Desktop, AClickAboutAnotherDatabaseWithNoWindowOpenStartsOneOnIt) {
    databaseWithOneApp(defaultDb(), "Focus Timer");
    const fs::path other = home / "two" / "w.sqlite";
    const auto id = databaseWithOneApp(other, "Other");
    const fs::path record = home / "notifications.txt";
    const std::string target = "app:" + std::to_string(id) + "/play?db=" + other.string();
    const std::string othersName = quillmere::AppBus::nameFor(other.string());
    const std::string result = onOwnBus(
        quoted(FAKE_NOTIFICATION_SERVER) + " " + quoted(record) + " &\n" + "server=$!\n" +
        "waitfor 'owned org.gtk.Notifications'\n" + quoted(POST_NOTIFICATION) + " " +
        testsupport::shellQuoted(target) + " && echo 'posted and ended' >> \"$RESULT\"\n" +
        "waitfor 'owned " + othersName +
        "' && echo 'a window on the other database started' >> \"$RESULT\"\n" +
        "waitfor 'grep -q \"takes the notification.s click it was started for\" " + quoted(logOf(other)) +
        "' && echo 'it takes the click' >> \"$RESULT\"\n" + "pid=$(pidof_name " + othersName + ")\n" +
        "[ \"$(readlink /proc/$pid/exe)\" = " + quoted(program()) +
        " ] && echo 'the installed program' >> \"$RESULT\"\n" +
        // The window the bus started on the default database only handed the
        // click on: it ends, and the application's name passes to the window
        // that took the click.
        "waitfor '[ \"$(pidof_name app.tessarine.Tessarine)\" = \"$pid\" ]' && echo 'one window stays' >> "
        "\"$RESULT\"\n" +
        "started=$(pidof_name app.tessarine.Tessarine)\n" + "kill $pid $started $server\n");
    EXPECT_EQ(result,
              "posted and ended\na window on the other database started\nit takes the click\nthe installed "
              "program\none window stays\n")
        << testsupport::readFile(record) << testsupport::readFile(home / "bus.txt");
    EXPECT_THAT(testsupport::readFile(logOf(defaultDb())),
                HasSubstr("was started only to hand a notification's click on; it ends"));
    EXPECT_THAT(testsupport::readFile(logOf(defaultDb())),
                HasSubstr("started a window on it for app " + std::to_string(id)));
    EXPECT_THAT(testsupport::readFile(logOf(other)), HasSubstr(" on " + other.string() + "\n"));
    EXPECT_THAT(testsupport::readFile(logOf(other)),
                HasSubstr("takes the notification's click it was started for: " + target + "\n"));
}

// The application's name is what the desktop's launcher and a click on a
// notification call. When the window that owns it closes, it passes to a
// window still open (on another database), in the order they started,
// rather than leaving the next call to start a window on the default
// database; a start handed over to a window never waits in that line.
TEST_F(Desktop, TheApplicationsNamePassesToAWindowStillOpenWhenItsOwnerCloses) {
    const fs::path one = home / "one" / "w.sqlite";
    const fs::path two = home / "two" / "w.sqlite";
    const fs::path three = home / "three" / "w.sqlite";
    for (const auto& db : {one, two, three}) databaseWithOneApp(db, "Focus Timer");
    const std::string exe = quoted(TESSARINE_EXE);
    auto start = [&](const fs::path& db, const char* var) {
        return exe + " --db " + quoted(db) + " >> " + quoted(home / "windows.txt") + " 2>&1 &\n" + var +
               "=$!\n";
    };
    const std::string result = onOwnBus(
        start(one, "first") + "waitfor 'owned app.tessarine.Tessarine' || echo 'no name' >> \"$RESULT\"\n" +
        start(two, "second") + "waitfor 'owned " + quillmere::AppBus::nameFor(two.string()) + "'\n" +
        start(three, "third") + "waitfor 'owned " + quillmere::AppBus::nameFor(three.string()) + "'\n" +
        // A start on the first database while it is open: handed over, ended.
        exe + " --db " + quoted(one) + " >> " + quoted(home / "windows.txt") +
        " 2>&1\necho \"a second start ended $?\" >> \"$RESULT\"\n" +
        "[ \"$(pidof_name app.tessarine.Tessarine)\" = \"$first\" ] && echo 'the first owns the name' >> "
        "\"$RESULT\"\n" +
        "kill $first\nwait $first\n" +
        "waitfor '[ \"$(pidof_name app.tessarine.Tessarine)\" = \"$second\" ]' && echo 'the second takes it' "
        ">> \"$RESULT\"\n" +
        // The launcher's call names no database: the window with the name comes forward.
        "gdbus call --session --dest app.tessarine.Tessarine --object-path /app/tessarine/Tessarine "
        "--method org.freedesktop.Application.Activate '@a{sv} {}' > /dev/null && echo 'the launcher is "
        "answered' >> \"$RESULT\"\n" +
        "waitfor 'grep -q \"asked to come forward\" " + quoted(logOf(two)) +
        "' && echo 'the second comes forward' >> \"$RESULT\"\n" + "kill $second\nwait $second\n" +
        "waitfor '[ \"$(pidof_name app.tessarine.Tessarine)\" = \"$third\" ]' && echo 'then the third' >> "
        "\"$RESULT\"\n" +
        "kill $third\nwait\n" + "owned app.tessarine.Tessarine && echo 'still owned' >> \"$RESULT\"\n");
    EXPECT_EQ(result,
              "a second start ended 0\nthe first owns the name\nthe second takes it\nthe launcher is "
              "answered\nthe second comes forward\nthen the third\n")
        << testsupport::readFile(home / "bus.txt") << testsupport::readFile(home / "windows.txt");
    // No window ever started on the default database.
    EXPECT_FALSE(fs::exists(defaultDb()));
    EXPECT_THAT(testsupport::readFile(logOf(one)), HasSubstr("asked to come forward"));
    EXPECT_THAT(testsupport::readFile(logOf(three)), Not(HasSubstr("asked to come forward")));
}

// A database path is any bytes; a D-Bus text is UTF-8. A start on a path
// that is not UTF-8 is not taken by the window open on another database as
// one naming no database (its own): it opens its own window, which a second
// start on the same path reaches.
TEST_F(Desktop, ADatabasePathThatIsNotUtf8OpensItsOwnWindow) {
    const fs::path db = home / "one" / "w.sqlite";
    databaseWithOneApp(db, "Focus Timer");
    const fs::path odd = home / "caf\xe9.sqlite";
    const std::string exe = quoted(TESSARINE_EXE);
    const std::string result = onOwnBus(
        exe + " --db " + quoted(db) + " > " + quoted(home / "first.txt") + " 2>&1 &\nfirst=$!\n" +
        "waitfor 'owned app.tessarine.Tessarine' || echo 'no name' >> \"$RESULT\"\n" + exe + " --db " +
        quoted(odd) + " > " + quoted(home / "odd.txt") + " 2>&1 &\nodd=$!\n" + "waitfor 'owned " +
        quillmere::AppBus::nameFor(odd.string()) + "' && echo 'its own window' >> \"$RESULT\"\n" +
        "kill -0 $odd 2>/dev/null && echo 'still open' >> \"$RESULT\"\n" + exe + " --db " + quoted(odd) +
        " >> " + quoted(home / "odd.txt") + " 2>&1\necho \"a second start ended $?\" >> \"$RESULT\"\n" +
        "waitfor 'grep -q \"asked to come forward\" " + quoted(logOf(odd)) +
        "' && echo 'its window comes forward' >> \"$RESULT\"\n" + "kill $first $odd\nwait\n");
    EXPECT_EQ(result, "its own window\nstill open\na second start ended 0\nits window comes forward\n")
        << testsupport::readFile(home / "bus.txt") << testsupport::readFile(home / "odd.txt");
    EXPECT_TRUE(fs::exists(odd));
    EXPECT_THAT(testsupport::readFile(logOf(db)), Not(HasSubstr("asked to come forward")));
}
