#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "FileModes.h"
#include "TempDir.h"
#include "stillbrook/platform/DatabaseFiles.h"
#include "stillbrook/platform/FileError.h"
#include "stillbrook/platform/Files.h"
#include "stillbrook/platform/Paths.h"
#include "stillbrook/platform/Process.h"
#include "stillbrook/platform/Words.h"

using namespace stillbrook;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

// A child that names itself and waits until killed.
pid_t spawnNamed(const char* name) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_NAME, name, 0, 0, 0);
        char byte = 1;
        (void)::write(ready[1], &byte, 1);
        for (;;) ::pause();
    }
    char byte = 0;
    (void)::read(ready[0], &byte, 1);
    ::close(ready[0]);
    ::close(ready[1]);
    return pid;
}

void reap(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace

TEST(Paths, HomeComesFromHomeWhenSetElseFromThePasswordRecord) {
    {
        ScopedEnv home("HOME", "/tmp/someone");
        EXPECT_EQ(platform::userHome(), std::filesystem::path("/tmp/someone"));
    }
    ScopedEnv empty("HOME", "");
    EXPECT_FALSE(platform::userHome().empty());
    EXPECT_NE(platform::userHome(), std::filesystem::path(""));
}

TEST(Paths, PasswordRecordIsReadSafelyFromManyThreads) {
    // AI runs on several threads fill in HOME, USER and LOGNAME for their
    // tools from the password record when the environment lacks them.
    ScopedEnv empty("HOME", "");
    const auto home = platform::userHome();
    const auto name = platform::accountName();
    const auto shell = platform::loginShell();
    ASSERT_TRUE(name.has_value());
    std::vector<std::thread> threads;
    std::atomic<int> differing{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (platform::userHome() != home || platform::accountName() != name ||
                    platform::loginShell() != shell)
                    ++differing;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(differing.load(), 0);
}

TEST(Paths, XdgFoldersFollowTheVariablesAndIgnoreRelativeValues) {
    const std::filesystem::path home = "/home/u";
    struct Case {
        const char* value;
        std::filesystem::path data;
        std::filesystem::path state;
    };
    const Case cases[] = {
        {nullptr, "/home/u/.local/share", "/home/u/.local/state"},
        {"/x/data", "/x/data", "/x/data"},
        {"relative/data", "/home/u/.local/share", "/home/u/.local/state"},
        {"", "/home/u/.local/share", "/home/u/.local/state"},
    };
    for (const auto& c : cases) {
        ScopedEnv data("XDG_DATA_HOME", c.value);
        ScopedEnv state("XDG_STATE_HOME", c.value);
        EXPECT_EQ(platform::dataHome(home), c.data) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(platform::stateHome(home), c.state) << (c.value ? c.value : "(unset)");
    }
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(platform::configHome(home), std::filesystem::path("/home/u/.config"));
}

TEST(Files, PrivateFoldersAreOwnerOnlyAndExistingOnesKeepTheirMode) {
    TempDir dir;
    auto existing = dir / "shared";
    std::filesystem::create_directory(existing);
    ::chmod(existing.c_str(), 0755);
    auto nested = existing / "a" / "b";
    platform::makePrivateFolders(nested);
    EXPECT_EQ(modeOf(existing / "a"), 0700u);
    EXPECT_EQ(modeOf(nested), 0700u);
    EXPECT_EQ(modeOf(existing), 0755u);
    platform::makePrivateFolders(nested);  // again: nothing to do

    testsupport::writeFile(dir / "file", "x");
    EXPECT_THROW(platform::makePrivateFolders(dir / "file" / "sub"), FileError);
}

// A folder that cannot be made says so in a user's words: where, and why,
// never the library's "filesystem error: ... [path]".
TEST(Files, AFolderThatCannotBeMadeSaysWhereAndWhy) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "file", "x");
    try {
        platform::makePrivateFolders(dir / "file" / "sub");
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.plainSentence(), "Tessarine cannot create the folder " + (dir / "file").string() +
                                             " (a file stands where a folder should be).");
        EXPECT_EQ(error.path(), dir / "file");
        EXPECT_EQ(error.code(), std::errc::not_a_directory);
    }
    try {
        platform::writeFileAtomically(dir / "missing" / "x", "y");
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.plainSentence(), "Tessarine cannot write the file " +
                                             (dir / "missing" / "x").string() + " (it does not exist).");
    }
}

TEST(Files, PrivateFileIsCreatedOwnerOnlyAndNeverReplaced) {
    TempDir dir;
    auto file = dir / "db.sqlite";
    EXPECT_TRUE(platform::createPrivateFile(file));
    EXPECT_EQ(modeOf(file), 0600u);
    testsupport::writeFile(file, "content");
    EXPECT_FALSE(platform::createPrivateFile(file));
    EXPECT_EQ(testsupport::readFile(file), "content");
}

TEST(Files, AtomicWriteReplacesWholeOwnerOnlyAndLeavesNoTemporaryFile) {
    TempDir dir;
    auto file = dir / "note.txt";
    testsupport::writeFile(file, "old and longer");
    platform::writeFileAtomically(file, "new\n");
    EXPECT_EQ(testsupport::readFile(file), "new\n");
    EXPECT_EQ(modeOf(file), 0600u);
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
    EXPECT_THROW(platform::writeFileAtomically(dir / "missing" / "x", "y"), FileError);
}

// A file named up to the folder's limit of a name is written as any other:
// the temporary name beside it is the one cut to fit, never the file's.
TEST(Files, AtomicWriteTakesEveryNameTheFolderTakes) {
    TempDir dir;
    for (const std::size_t length : {1u, 200u, 245u, 246u, 250u, 254u, 255u}) {
        SCOPED_TRACE(length);
        const auto file = dir / std::string(length, 'n');
        platform::writeFileAtomically(file, "picture");
        EXPECT_EQ(testsupport::readFile(file), "picture");
        platform::writeFileAtomically(file, "again");
        EXPECT_EQ(testsupport::readFile(file), "again");
        std::filesystem::remove(file);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a temporary file was left";
    }
    // A name past the limit is no name of this folder: refused, nothing left.
    EXPECT_THROW(platform::writeFileAtomically(dir / std::string(256, 'n'), "x"), FileError);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A shared file (an export) is readable as the user's other files are,
// whatever the umask; a file of the user's own data stays owner-only.
TEST(Files, AtomicWriteOfASharedFileTakesTheUmasksMode) {
    TempDir dir;
    for (mode_t mask : testsupport::commonUmasks) {
        SCOPED_TRACE(mask);
        testsupport::ScopedUmask scoped(mask);
        const auto shared = dir / ("shared-" + std::to_string(mask) + ".csv");
        platform::writeFileAtomically(shared, "a,b\n", platform::FileMode::shared);
        EXPECT_EQ(testsupport::permissionsOf(shared), 0666 & ~mask);
        // Replacing a file gives the new one the same mode.
        platform::writeFileAtomically(shared, "c,d\n", platform::FileMode::shared);
        EXPECT_EQ(testsupport::permissionsOf(shared), 0666 & ~mask);
        EXPECT_EQ(testsupport::readFile(shared), "c,d\n");
        const auto own = dir / ("own-" + std::to_string(mask) + ".json");
        platform::writeFileAtomically(own, "{}");
        EXPECT_EQ(testsupport::permissionsOf(own), 0600u);
    }
}

// A write lands by a rename over the name, so what stands there and is no
// plain file (a pipe, a folder, a link to either; a device when run as root)
// is told and left as it was, where the rename would have replaced it.
TEST(Files, AWriteOverWhatIsNoPlainFileIsRefusedAndLeavesItStanding) {
    TempDir tmp;
    const std::filesystem::path dir = tmp.path();
    const auto pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto folder = dir / "folder";
    std::filesystem::create_directory(folder);
    const auto linked = dir / "to-pipe";
    std::filesystem::create_symlink(pipe, linked);
    for (const auto& target : {pipe, folder, linked}) {
        SCOPED_TRACE(target.string());
        try {
            platform::writeFileAtomically(target, "picture");
            ADD_FAILURE() << "written";
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what())
                          .rfind("Nothing was written to " + target.string() + ": it is a ", 0),
                      0u)
                << error.what();
        }
    }
    struct stat standing {};
    ASSERT_EQ(::stat(pipe.c_str(), &standing), 0);
    EXPECT_TRUE(S_ISFIFO(standing.st_mode));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_symlink(linked));
    // Only the three names are there: no temporary file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
              3);
    // A plain file, and a name not yet taken, are written as before.
    platform::writeFileAtomically(dir / "new.png", "picture");
    platform::writeFileAtomically(dir / "new.png", "again");
    EXPECT_EQ(std::filesystem::file_size(dir / "new.png"), 5u);
}

// A write meant for a picture, a report or an export never lands on a
// database: the one this process has open and its side files by any
// spelling, any other SQLite database file (another process may have it
// open) with its side files, and links to any of them; everything else is
// written as before.
TEST(Files, NothingIsWrittenOverADatabaseOrItsSideFiles) {
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string sqliteHead("SQLite format 3\0\x10\0\x01\x01", 20);
    // Held as the open database is, and made a file with one side file.
    const fs::path open = dir / "open.sqlite";
    testsupport::writeFile(open, sqliteHead);
    testsupport::writeFile(dir / "open.sqlite-wal", "wal");
    platform::DatabaseFiles::hold(open.string());
    struct Released {
        std::string path;
        ~Released() { platform::DatabaseFiles::release(path); }
    } released{open.string()};
    // Another program's or another process's database, not open here.
    const fs::path other = dir / "other.db";
    testsupport::writeFile(other, sqliteHead + "rest of the first page");
    testsupport::writeFile(dir / "notes.txt", "SQLite format 2, a text about it");
    testsupport::writeFile(dir / "short", "SQLite");
    fs::create_directories(dir / "sub");
    fs::create_symlink(open, dir / "to-open.png");
    fs::create_symlink("../open.sqlite-shm", dir / "sub" / "to-shm.png");  // no -shm yet: still its name
    fs::create_symlink(dir / "to-open.png", dir / "chain.png");
    fs::create_symlink(other, dir / "to-other.png");
    fs::create_symlink(dir / "other.db-pace", dir / "to-pace.png");
    ASSERT_EQ(::link(other.c_str(), (dir / "second-name.png").c_str()), 0);
    fs::create_symlink(dir / "loop-a", dir / "loop-b");
    fs::create_symlink(dir / "loop-b", dir / "loop-a");

    const std::vector<std::pair<fs::path, bool>> cases = {
        {open, true},
        {dir / "open.sqlite-wal", true},
        {dir / "open.sqlite-shm", true},
        {dir / "open.sqlite-journal", true},
        {dir / "open.sqlite-pace", true},
        {dir / "sub" / ".." / "open.sqlite", true},
        {dir / "to-open.png", true},
        {dir / "sub" / "to-shm.png", true},
        {dir / "chain.png", true},
        {other, true},
        {dir / "other.db-wal", true},
        {dir / "other.db-pace", true},
        {dir / "to-other.png", true},
        {dir / "to-pace.png", true},
        {dir / "second-name.png", true},
        {dir / "picture.png", false},
        {dir / "notes.txt", false},
        {dir / "short", false},
        {dir / "notes.txt-wal", false},  // beside a file that is no database
        {dir / "missing-wal", false},
        {dir / "open.sqlite.png", false},
        {dir / "sub", false},
        {dir / "loop-a", false},
        {"", false},
    };
    for (const auto& [path, refused] : cases)
        EXPECT_EQ(platform::DatabaseFiles::writtenOver(path), refused) << path;

    // The writer refuses the same paths in one sentence and leaves every file
    // as it was.
    for (const auto& [path, refused] : cases) {
        if (!refused) continue;
        std::map<std::string, std::string> before;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            if (fs::is_regular_file(entry.symlink_status()))
                before[entry.path().string()] = testsupport::readFile(entry.path());
        try {
            platform::writeFileAtomically(path, "\x89PNG", platform::FileMode::shared);
            ADD_FAILURE() << path << " was written";
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()), platform::DatabaseFiles::writeRefusal(path.string()));
        }
        std::map<std::string, std::string> after;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            if (fs::is_regular_file(entry.symlink_status()))
                after[entry.path().string()] = testsupport::readFile(entry.path());
        EXPECT_EQ(after, before) << path;
        EXPECT_TRUE(fs::is_symlink(dir / "to-open.png"));
    }
    platform::writeFileAtomically(dir / "picture.png", "\x89PNG");
    EXPECT_EQ(testsupport::readFile(dir / "picture.png"), "\x89PNG");
    EXPECT_EQ(platform::DatabaseFiles::writeRefusal("/d/x.sqlite"),
              "Nothing was written to /d/x.sqlite: it is a database or one of a database's side files, "
              "which Tessarine never writes over.");
}

TEST(Files, RandomTagIsEightUpperCaseHexDigits) {
    auto tag = platform::randomTag();
    ASSERT_EQ(tag.size(), 8u);
    EXPECT_TRUE(std::all_of(tag.begin(), tag.end(),
                            [](char c) { return std::isdigit(c) || (c >= 'A' && c <= 'F'); }));
    EXPECT_NE(platform::randomTag(), platform::randomTag());
}

TEST(Process, StartOfThisProcessIsStableAndTiedToTheBoot) {
    auto first = platform::processStart(::getpid());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bootId.size(), 36u);
    EXPECT_EQ(first->bootId, platform::bootId());
    EXPECT_EQ(platform::processStart(::getpid()), first);

    auto stamp = platform::processStartStamp(::getpid());
    ASSERT_TRUE(stamp);
    EXPECT_GT(*stamp, 0);
    EXPECT_EQ(platform::processStartStamp(::getpid()), stamp);
    EXPECT_FALSE(platform::processStart(0));
    EXPECT_FALSE(platform::processStartStamp(-5));
}

TEST(Process, ChildHasItsOwnStartAndNoneAfterItIsGone) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // at least one clock tick after our start
    pid_t child = spawnNamed("tess-child");
    ASSERT_GT(child, 0);
    auto childStart = platform::processStart(child);
    ASSERT_TRUE(childStart);
    EXPECT_GE(childStart->ticksSinceBoot, platform::processStart(::getpid())->ticksSinceBoot);
    EXPECT_TRUE(platform::processExists(child));
    reap(child);
    EXPECT_FALSE(platform::processStart(child));
    EXPECT_FALSE(platform::processStartStamp(child));
    EXPECT_FALSE(platform::processExists(child));
}

// A child that has ended but was not collected by its parent (a zombie)
// still answers signal 0 and keeps its start time; it runs nothing, so it
// counts as gone.
TEST(Process, AnEndedChildNotYetCollectedCountsAsGone) {
    pid_t child = spawnNamed("tess-zombie");
    ASSERT_GT(child, 0);
    auto started = platform::processStart(child);
    ASSERT_TRUE(started);
    ::kill(child, SIGKILL);
    auto state = [child] {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        auto close = text.rfind(')');
        return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
    };
    for (int i = 0; i < 500 && state() != 'Z'; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(state(), 'Z');
    EXPECT_EQ(::kill(child, 0), 0);  // what made it look alive
    EXPECT_EQ(platform::processStart(child), started);
    EXPECT_FALSE(platform::processExists(child));
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(platform::processExists(child));
}

TEST(Process, ExistsCountsProcessesOfOtherUsers) {
    EXPECT_TRUE(platform::processExists(::getpid()));
    EXPECT_TRUE(platform::processExists(1));  // init: signal 0 may be refused, it still exists
    EXPECT_FALSE(platform::processExists(0));
}

TEST(Process, OtherProcessNamesListChildrenButNotThisProcess) {
    pid_t child = spawnNamed("tess-named");
    ASSERT_GT(child, 0);
    auto names = platform::otherProcessNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "tess-named"), names.end());
    reap(child);

    char own[16] = {};
    ::prctl(PR_GET_NAME, own, 0, 0, 0);
    ::prctl(PR_SET_NAME, "tess-self-name", 0, 0, 0);
    names = platform::otherProcessNames();
    ::prctl(PR_SET_NAME, own, 0, 0, 0);
    EXPECT_EQ(std::find(names.begin(), names.end(), "tess-self-name"), names.end());
}

TEST(Process, ProcessStartInSecondsIsInThePastAndStable) {
    auto start = platform::currentProcessStartSeconds();
    ASSERT_TRUE(start);
    double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_LE(*start, now + 1);
    EXPECT_GT(*start, now - 24 * 3600);
}

// A child made at a moment read on both clocks reports its own start: the
// figure lies within that moment to the kernel's 10 ms tick, on the wall clock
// (no whole-second boot time in it) and on the boot clock.
TEST(Process, ProcessStartOfAChildStartedAtAKnownMoment) {
    auto wall = [] {
        timespec t{};
        clock_gettime(CLOCK_REALTIME, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    constexpr double tick = 0.011;  // one clock tick, and a little for the reading
    // Let the process run a while first, so that its age is no small number.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    for (int round = 0; round < 3; ++round) {
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const double bootBefore = platform::secondsSinceBoot();
        const double wallBefore = wall();
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // In the child: its own view of its start, then a while alive.
            double figures[3] = {platform::currentProcessStartSeconds().value_or(-1),
                                 platform::currentProcessAgeSeconds().value_or(-1), wall()};
            (void)!write(report[1], figures, sizeof figures);
            ::usleep(200000);
            _exit(0);
        }
        const double wallAfter = wall();
        const double bootAfter = platform::secondsSinceBoot();
        double figures[3] = {};
        close(report[1]);
        ASSERT_EQ(read(report[0], figures, sizeof figures), static_cast<ssize_t>(sizeof figures));
        close(report[0]);
        auto fromOutside = platform::processStartSinceBoot(child);
        reap(child);

        ASSERT_TRUE(fromOutside);
        EXPECT_GE(*fromOutside, bootBefore - tick);
        EXPECT_LE(*fromOutside, bootAfter + tick);
        const double start = figures[0], age = figures[1], childNow = figures[2];
        EXPECT_GE(start, wallBefore - tick) << "round " << round;
        EXPECT_LE(start, wallAfter + tick) << "round " << round;
        EXPECT_GE(age, 0);
        EXPECT_NEAR(childNow - age, start, tick);
    }
    EXPECT_FALSE(platform::processStartSinceBoot(0));
    EXPECT_FALSE(platform::processStartSinceBoot(-3));
}

TEST(Process, MemoryFiguresOfThisProcess) {
    auto resident = platform::currentProcessMemoryMB("VmRSS");
    auto peak = platform::currentProcessMemoryMB("VmHWM");
    ASSERT_TRUE(resident);
    ASSERT_TRUE(peak);
    EXPECT_GT(*resident, 0.5);
    EXPECT_GE(*peak, *resident - 1);
    // Only a whole field name counts.
    for (const char* other : {"Vm", "VmRS", "vmrss", "NoSuchField", ""}) {
        EXPECT_FALSE(platform::currentProcessMemoryMB(other)) << other;
    }
}

TEST(Words, MacWordsBecomeThisPlatformsWords) {
    EXPECT_EQ(platform::word("Keychain"), "keyring");
    EXPECT_EQ(platform::word("Finder"), "file manager");
    EXPECT_EQ(platform::word("launchctl"), "systemctl");
    EXPECT_EQ(platform::word("System Settings"), "system settings");
    EXPECT_EQ(platform::word("this Mac"), "this computer");
    EXPECT_EQ(platform::word("Dock"), "Dock");
    EXPECT_EQ(platform::word("into Terminal"), "into a terminal");
    EXPECT_EQ(platform::word("Unlock the Mac"), "Unlock the keyring");
    EXPECT_EQ(platform::platformWords().size(), 16u);
    EXPECT_EQ(platform::localWords("No Keychain is available, so"),
              "No keyring (Secret Service) is running, so");
    EXPECT_EQ(platform::word("your Mac"), "your computer");
    EXPECT_EQ(platform::localWords("Screenshots on your Mac"), "Screenshots on your computer");

    EXPECT_EQ(platform::localWords("The Keychain is locked. Open System Settings on this Mac, then Finder."),
              "The keyring is locked. Open system settings on this computer, then file manager.");
    EXPECT_EQ(platform::localWords("Run launchctl list"), "Run systemctl list");
    EXPECT_EQ(platform::localWords("Copied. Paste it into Terminal"), "Copied. Paste it into a terminal");
    EXPECT_EQ(platform::localWords("macOS did not accept the background check (launchctl 5)."),
              "systemd did not accept the background check (systemctl 5).");
    EXPECT_EQ(platform::localWords("Allow it when macOS asks, or"), "Allow it when the system asks, or");
    EXPECT_EQ(platform::localWords("In Terminal, run `x`"), "In a terminal, run `x`");
    // The bundle that carries the update feed, the reporting configuration
    // and the guide on macOS is a build's own files here.
    EXPECT_EQ(platform::localWords("update-probe: this binary is not inside an app bundle with "),
              "update-probe: this build has no update feed; a build with updates names ");
    EXPECT_EQ(
        platform::localWords("crash-test: run the binary inside the built Tessarine.app (it carries x.json)"),
        "crash-test: this build has no reporting client, so nothing was sent (a build that sends reports "
        "carries x.json)");
    EXPECT_EQ(platform::localWords("telemetry-flush: run the binary inside the built Tessarine.app"),
              "telemetry-flush: this build has no reporting client, so nothing was sent");
    EXPECT_EQ(platform::localWords("It ships as GUIDE.md inside the app bundle."),
              "It ships as GUIDE.md among the program's files.");
    for (const auto& entry : platform::platformWords()) {
        EXPECT_EQ(std::string(entry.here).find(".app"), std::string::npos) << entry.here;
        EXPECT_EQ(std::string(entry.here).find("bundle"), std::string::npos) << entry.here;
    }
    EXPECT_EQ(platform::localWords("nothing to change"), "nothing to change");
    EXPECT_EQ(platform::localWords(""), "");
}
