/*
 * Checks which database path DataHome chooses at start and how it moves a former Quillmere folder
 * into the Tessarine folder. The fixture tests lay out folders under a temporary home, call
 * resolveDefault with a fixed time and a function that answers whether the former product runs,
 * and then compare the returned path and outcome with what is on disk. The steps underneath,
 * vacuumCopy, verifyCopy, MoveLock and move, are also called directly where a test needs one of
 * them alone. Two tests fork a child process and use a pipe to know how far it has come.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "DatabaseTestSupport.h"
#include "TempDir.h"
#include "stillbrook/db/DataHome.h"
#include "stillbrook/db/Database.h"

using namespace stillbrook;
using testsupport::ScopedEnv;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// Builds a UTC instant from calendar fields. timegm reads the fields as UTC, where mktime would
// apply the machine's time zone and shift the expected stamps. A tm counts years from 1900 and
// months from 0, so 2025 and 3 are stored as 125 and 2.
std::chrono::system_clock::time_point moment(int y, int m, int d, int hh, int mm, int ss) {
    std::tm date{};
    date.tm_year = y - 1900;
    date.tm_mon = m - 1;
    date.tm_mday = d;
    date.tm_hour = hh;
    date.tm_min = mm;
    date.tm_sec = ss;
    return std::chrono::system_clock::from_time_t(timegm(&date));
}

// The one time the moves here are given. It shows up as 2025-03-14 in names of folders set aside,
// as 2025-03-14T091502Z where the name needs the second, and as 2025-03-14T09:15:02Z inside the
// marker and the note.
const auto now = moment(2025, 3, 14, 9, 15, 2);
// Given as the process check, so that a result does not depend on what happens to run on the
// machine.
const auto notRunning = [] { return false; };

// A temporary home whose XDG data folder is home/data.
class MoveTest : public ::testing::Test {
protected:
    // Must stay the first member: the ones below read home.path() in their initializers, and
    // members are initialized in the order of declaration. Destruction runs the other way, so the
    // folder outlives them.
    TempDir home;
    ScopedEnv data{"XDG_DATA_HOME", (home.path() / "data").c_str()};
    // Only a path. Nothing creates the folder here, which NothingToMoveTouchesNothing relies on.
    fs::path support = home.path() / "data";
    fs::path legacy = support / "Quillmere";
    fs::path target = support / "Tessarine";

    // A former folder as the former product left it.
    void makeLegacy(const fs::path& folder, int apps = 2) {
        {
            // The inner block ends the Database object before the folder is used, so a move meets
            // a file this process no longer holds open. Nothing has made the folder at this point:
            // opening the database has to create it.
            Database db((folder / "wrenlow.sqlite").string());
            for (int i = 0; i < apps; ++i) db.run("INSERT INTO apps(name,created) VALUES('A','x')");
        }
        fs::create_directories(folder / "Backups");
        testsupport::writeFile(folder / "Backups" / "wrenlow-2025-01-01T000000Z-manual.sqlite", "backup");
        fs::create_directories(folder / "logs");
        testsupport::writeFile(folder / "logs" / "tessarine.log", "line\n");
        // This file and the stray one below must stay behind: the first move test lists the exact
        // names in the new folder, and neither is among them.
        testsupport::writeFile(folder / ".DS_Store", "x");
        testsupport::writeFile(folder / "wrenlow.sqlite.stray", "x");
    }
};

}  // namespace

TEST_F(MoveTest, NothingToMoveTouchesNothing) {
    // With no former folder, the answer is still the path in the new folder, although neither the
    // file nor the folder exists yet.
    auto result = DataHome::resolveDefault(home.path(), now, notRunning);
    EXPECT_EQ(result.path, (target / "wrenlow.sqlite").string());
    EXPECT_EQ(result.outcome, DataHome::Outcome::nothingToMove());
    // Not even the parent data folder may appear, so the lock file, which lives in it, is not
    // created either when there is nothing to move.
    EXPECT_FALSE(fs::exists(support));
}

TEST_F(MoveTest, FormerFolderIsCopiedCheckedAndSetAsideOnce) {
    makeLegacy(legacy);
    auto result = DataHome::resolveDefault(home.path(), now, notRunning);
    const auto setAside = support / "Quillmere.moved-2025-03-14";
    EXPECT_EQ(result.path, (target / "wrenlow.sqlite").string());
    // The outcome carries the new place of the former folder, not the place of the database now in
    // use.
    EXPECT_EQ(result.outcome, DataHome::Outcome::moved(setAside.string()));

    // The whole set is compared, so an extra file fails as well as a missing one. The hidden
    // marker is what later starts look for.
    EXPECT_EQ(dbtest::names(target),
              (std::set<std::string>{".tessarine-move-done", "Backups", "logs", "wrenlow.sqlite"}));
    EXPECT_EQ(
        testsupport::readFile(target / ".tessarine-move-done"),
        "Moved from " + legacy.string() + " on 2025-03-14T09:15:02Z. Checked: integrity and row counts.\n");
    EXPECT_EQ(testsupport::readFile(target / "logs" / "tessarine.log"), "line\n");
    EXPECT_EQ(dbtest::modeOf(target), 0700u);
    EXPECT_EQ(dbtest::modeOf(target / "wrenlow.sqlite"), 0600u);
    EXPECT_EQ(dbtest::RawDB(target / "wrenlow.sqlite").text("SELECT COUNT(*) FROM apps"), "2");

    // The former folder is renamed, not deleted: its database is still readable under the dated
    // name, with a note beside it that tells where the data went.
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_TRUE(fs::exists(setAside / "wrenlow.sqlite"));
    EXPECT_EQ(
        testsupport::readFile(setAside / "MOVED-TO-Tessarine.txt"),
        "Tessarine (formerly Quillmere) copied its data on 2025-03-14T09:15:02Z.\n"
        "The database, backups, logs and caches are now in:\n" +
            target.string() +
            "\nThis folder is the copy from before the move. You can delete it once Tessarine shows your "
            "data.\n");
    // The staging folder is gone after a completed move, while the lock file stays in the data
    // folder for the next process to lock.
    EXPECT_FALSE(fs::exists(support / "Tessarine.staging"));
    EXPECT_TRUE(fs::exists(support / ".tessarine-move.lock"));

    // A second start finds no former folder and a marked data folder, so it moves nothing and
    // returns the same path.
    auto again = DataHome::resolveDefault(home.path(), now, notRunning);
    EXPECT_EQ(again.outcome, DataHome::Outcome::nothingToMove());
    EXPECT_EQ(again.path, result.path);
}

TEST_F(MoveTest, CopiedFilesAndFoldersKeepTheirDatesAndModes) {
    // Backups are listed, labelled and pruned by their dates: a move must not
    // make them all as new as the move.
    makeLegacy(legacy);
    const auto backup = fs::path("Backups") / "wrenlow-2025-01-01T000000Z-manual.sqlite";
    fs::create_directories(legacy / "cache" / "deep");
    testsupport::writeFile(legacy / "cache" / "deep" / "page.json", "{}");
    // The link's text is relative, so it leads to the page in whichever folder holds the copy. It
    // has to be carried over as text, not resolved.
    fs::create_symlink("deep/page.json", legacy / "cache" / "latest");
    struct Entry {
        fs::path path;
        mode_t mode;
        std::time_t modified;
    };
    // Different times per row show that each date comes from its own source. The folder rows are
    // the harder ones: writing a file into a folder sets that folder's date to now, so they hold
    // only if a folder is dated after its contents are in place.
    const Entry entries[] = {
        {backup, 0640, 1704067200},  // 2024-01-01
        {"Backups", 0750, 1700000000},
        {fs::path("cache") / "deep" / "page.json", 0600, 1600000000},
        {fs::path("cache") / "deep", 0700, 1500000000},
        {"cache", 0755, 1400000000},
    };
    // Runs after the last file and link are created, because adding an entry to a folder would
    // overwrite the date set here. Setting the mode explicitly also keeps the umask out of the
    // expected values.
    for (const auto& e : entries) {
        fs::permissions(legacy / e.path, static_cast<fs::perms>(e.mode));
        // The first element is the access time and the second the modification time, both with
        // zero nanoseconds.
        const struct timespec times[2] = {{e.modified, 0}, {e.modified, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (legacy / e.path).c_str(), times, 0), 0);
    }
    const struct timespec linkTimes[2] = {{1300000000, 0}, {1300000000, 0}};
    // AT_SYMLINK_NOFOLLOW dates the link itself. Without it the call would go through to page.json
    // and replace its 1600000000 with 1300000000.
    ASSERT_EQ(::utimensat(AT_FDCWD, (legacy / "cache" / "latest").c_str(), linkTimes, AT_SYMLINK_NOFOLLOW),
              0);

    auto result = DataHome::resolveDefault(home.path(), now, notRunning);
    // A failed move returns the path in the former folder, so this stops the test before it looks
    // for copies that were never made.
    ASSERT_EQ(result.path, (target / "wrenlow.sqlite").string());
    for (const auto& e : entries) {
        struct stat st {};
        ASSERT_EQ(::stat((target / e.path).c_str(), &st), 0) << e.path;
        EXPECT_EQ(st.st_mtime, e.modified) << e.path;
        // The mask drops the file type bits, leaving the permissions with the setuid, setgid and
        // sticky bits: a folder of mode 0750 compares as 0750.
        EXPECT_EQ(st.st_mode & 07777, e.mode) << e.path;
    }
    struct stat link {};
    // lstat looks at the link, where stat would report the date and type of page.json.
    ASSERT_EQ(::lstat((target / "cache" / "latest").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(link.st_mtime, 1300000000);
    EXPECT_EQ(fs::read_symlink(target / "cache" / "latest"), "deep/page.json");
}

TEST_F(MoveTest, RunningFormerProductKeepsItsDatabaseInPlace) {
    makeLegacy(legacy);
    // While the former product runs, this run works on the former database where it lies. No new
    // folder is made, so the move is still open to a later start.
    auto result = DataHome::resolveDefault(home.path(), now, [] { return true; });
    EXPECT_EQ(result.path, (legacy / "wrenlow.sqlite").string());
    EXPECT_EQ(result.outcome, DataHome::Outcome::waitingForOldApp());
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(MoveTest, FolderWithTheMovedNoteIsNeverASource) {
    makeLegacy(legacy);
    // The note alone decides: the folder still holds a full database, yet it is not offered as a
    // source.
    testsupport::writeFile(legacy / "MOVED-TO-Tessarine.txt", "moved");
    EXPECT_FALSE(DataHome::pendingSource(home.path()));
    EXPECT_EQ(DataHome::resolveDefault(home.path(), now, notRunning).outcome,
              DataHome::Outcome::nothingToMove());
}

TEST_F(MoveTest, DataFolderWithoutTheMarkerIsSetAsideAndStaleStagingRemoved) {
    makeLegacy(legacy);
    // The folder exists but lacks .tessarine-move-done, so it does not count as the result of a
    // move and has to make room for one.
    fs::create_directories(target / "logs");
    testsupport::writeFile(target / "logs" / "tessarine.log", "new build's log\n");
    // What an interrupted move could leave behind. Were the staging folder reused instead of
    // emptied, junk would end up in the new data folder.
    fs::create_directories(support / "Tessarine.staging" / "junk");
    auto result = DataHome::resolveDefault(home.path(), now, notRunning);
    EXPECT_EQ(result.outcome.kind, DataHome::Outcome::Kind::moved);
    // The earlier contents are found whole under a name stamped to the second, so its log is
    // neither lost nor merged with the one copied from the former folder.
    EXPECT_EQ(
        testsupport::readFile(support / "Tessarine.set-aside-2025-03-14T091502Z" / "logs" / "tessarine.log"),
        "new build's log\n");
    EXPECT_FALSE(fs::exists(target / "junk"));
    EXPECT_FALSE(fs::exists(support / "Tessarine.staging"));
}

TEST_F(MoveTest, ADatabaseAlreadyInTheDataFolderIsSetAsideWholeAndNamedInTheOutcome) {
    // For example one the user exported there before the first start of this build.
    makeLegacy(legacy, 2);
    {
        Database theirs((target / "wrenlow.sqlite").string());
        // Five rows here against two in the former database tell the files apart by their counts
        // further down.
        for (int i = 0; i < 5; ++i) theirs.run("INSERT INTO apps(name,created) VALUES('Theirs','x')");
    }
    auto result = DataHome::resolveDefault(home.path(), now, notRunning);
    const auto aside = support / "Tessarine.set-aside-2025-03-14T091502Z";
    // The second value is the database file inside the folder set aside, not that folder, so it
    // can be shown or opened as it is.
    EXPECT_EQ(result.outcome, DataHome::Outcome::moved((support / "Quillmere.moved-2025-03-14").string(),
                                                       (aside / "wrenlow.sqlite").string()));
    EXPECT_EQ(dbtest::RawDB(target / "wrenlow.sqlite").text("SELECT COUNT(*) FROM apps"), "2");
    dbtest::RawDB setAside(aside / "wrenlow.sqlite");
    EXPECT_EQ(setAside.text("SELECT COUNT(*) FROM apps WHERE name='Theirs'"), "5");
    EXPECT_EQ(setAside.text("PRAGMA integrity_check"), "ok");

    // A data folder without a database sets none aside.
    TempDir other;
    // Points the data folder at the second home for the rest of the test. The fixture's variable
    // would otherwise still lead to the first one.
    ScopedEnv otherData{"XDG_DATA_HOME", (other.path() / "data").c_str()};
    makeLegacy(other.path() / "data" / "Quillmere");
    fs::create_directories(other.path() / "data" / "Tessarine" / "logs");
    EXPECT_EQ(DataHome::resolveDefault(other.path(), now, notRunning).outcome.setAsideDatabase, std::nullopt);
}

TEST_F(MoveTest, TakenSetAsideNameGetsACounter) {
    makeLegacy(legacy);
    // The dated name is taken, so the move has to pick another: the first free counter is 2, which
    // gives the ending -2. The existing folder is not written into.
    fs::create_directories(support / "Quillmere.moved-2025-03-14");
    auto result = DataHome::resolveDefault(home.path(), now, notRunning);
    EXPECT_EQ(result.outcome, DataHome::Outcome::moved((support / "Quillmere.moved-2025-03-14-2").string()));
}

TEST_F(MoveTest, PartialMoveFolderIsASourceAndTheFormerFolderJoinsIt) {
    fs::path moving = support / "Tessarine.moving";
    // Three rows, and no database in the Quillmere folder, so the count of 3 below can only come
    // from this folder.
    makeLegacy(moving, 3);
    fs::create_directories(legacy / "icons");
    testsupport::writeFile(legacy / "icons" / "1.png", "png");
    // A file and a folder compete for the name logs. The check that logs is a directory shows that
    // the partial folder wins.
    testsupport::writeFile(legacy / "logs", "a file here loses to the moving folder's logs folder");
    // Working files of a database and the marks of a move are never copied.
    for (const char* name : {"wrenlow.sqlite-wal", "wrenlow.sqlite-shm", "wrenlow.sqlite-journal",
                             ".DS_Store", ".tessarine-move-done"})
        testsupport::writeFile(legacy / name, "x");
    auto result = DataHome::resolveDefault(home.path(), now, notRunning);
    // The outcome names the place of the Quillmere folder, although the database came from the
    // partial one. That one is set aside under the same name with -part added.
    EXPECT_EQ(result.outcome, DataHome::Outcome::moved((support / "Quillmere.moved-2025-03-14").string()));
    EXPECT_EQ(dbtest::RawDB(target / "wrenlow.sqlite").text("SELECT COUNT(*) FROM apps"), "3");
    EXPECT_TRUE(fs::is_directory(target / "logs"));
    EXPECT_EQ(testsupport::readFile(target / "icons" / "1.png"), "png");
    EXPECT_TRUE(fs::exists(support / "Quillmere.moved-2025-03-14-part" / "MOVED-TO-Tessarine.txt"));
    EXPECT_EQ(dbtest::names(target),
              (std::set<std::string>{".tessarine-move-done", "Backups", "icons", "logs", "wrenlow.sqlite"}));
    EXPECT_EQ(
        testsupport::readFile(target / ".tessarine-move-done"),
        "Moved from " + moving.string() + " on 2025-03-14T09:15:02Z. Checked: integrity and row counts.\n");
}

TEST_F(MoveTest, OldNoteInThePartialFolderIsNotCopiedAndKeepsThatFolderInPlace) {
    fs::path moving = support / "Tessarine.moving";
    makeLegacy(moving, 1);
    // The note rules out a Quillmere folder as a source, but not this one: its database is still
    // moved. It only keeps the folder from being set aside and its old text from being replaced.
    testsupport::writeFile(moving / "MOVED-TO-Tessarine.txt", "old note");
    auto result = DataHome::resolveDefault(home.path(), now, notRunning);
    // No Quillmere folder was set aside: the result carries no path.
    EXPECT_EQ(result.outcome, DataHome::Outcome::moved(std::nullopt));
    EXPECT_EQ(result.path, (target / "wrenlow.sqlite").string());
    EXPECT_FALSE(fs::exists(target / "MOVED-TO-Tessarine.txt"));
    EXPECT_EQ(testsupport::readFile(moving / "MOVED-TO-Tessarine.txt"), "old note");
    EXPECT_FALSE(fs::exists(support / "Quillmere.moved-2025-03-14-part"));
}

TEST_F(MoveTest, FailedCopyLeavesTheFormerFolderAndUsesItForThisRun) {
    fs::create_directories(legacy);
    // These bytes have no SQLite header, so the copy fails with SQLite's own words, which end up
    // in the brackets of the reason.
    testsupport::writeFile(legacy / "wrenlow.sqlite", std::string(4096, 'n'));
    testsupport::writeFile(legacy / "keep.txt", "keep");
    auto before = dbtest::names(legacy);
    auto result = DataHome::resolveDefault(home.path(), now, notRunning);
    // On failure the former path is returned, so the run goes on with the original file instead of
    // an empty new database.
    EXPECT_EQ(result.path, (legacy / "wrenlow.sqlite").string());
    ASSERT_EQ(result.outcome.kind, DataHome::Outcome::Kind::failed);
    EXPECT_EQ(result.outcome.reason,
              "The copy of the database failed (file is not a database). Nothing was moved.");
    // The same names as before: no note and no working file was added by the attempt.
    EXPECT_EQ(dbtest::names(legacy), before);
    EXPECT_FALSE(fs::exists(support / "Tessarine.staging"));
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(MoveTest, CopyAndCheckHandleQuotesInPathsAndTableNames) {
    fs::create_directories(support);
    auto source = support / "src.sqlite";
    // Inside a quoted SQL name a doubled quote stands for one, so the table is called we"ird. Its
    // name must be quoted again when the rows are counted.
    dbtest::RawDB(source).exec("CREATE TABLE \"we\"\"ird\"(x); INSERT INTO \"we\"\"ird\" VALUES(1),(2);");
    // The apostrophe would end an SQL string early if the path were put into a statement without
    // doubling it.
    auto copy = support / "it's a copy.sqlite";
    DataHome::vacuumCopy(source.string(), copy.string());
    EXPECT_EQ(dbtest::modeOf(copy), 0600u);
    EXPECT_NO_THROW(DataHome::verifyCopy(source.string(), copy.string()));

    // Leaves one row against two in the source, the figures the message gives.
    dbtest::RawDB(copy).exec("DELETE FROM \"we\"\"ird\" WHERE x=2");
    try {
        DataHome::verifyCopy(source.string(), copy.string());
        FAIL();
    } catch (const DBError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The copied database has 1 rows in we\"ird, the original 2. Nothing was moved.");
    }
    // Now both the tables and the counts differ. The message speaks of tables, so these are
    // compared before the rows.
    dbtest::RawDB(copy).exec("CREATE TABLE extra(x)");
    try {
        DataHome::verifyCopy(source.string(), copy.string());
        FAIL();
    } catch (const DBError& error) {
        EXPECT_EQ(std::string(error.what()), "The copied database has different tables. Nothing was moved.");
    }
    try {
        // A missing source must be an error. SQLite opened in its default way would create an
        // empty file and copy that.
        DataHome::vacuumCopy((support / "none.sqlite").string(), (support / "x.sqlite").string());
        FAIL();
    } catch (const DBError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot open " + (support / "none.sqlite").string() + " to copy it. Nothing was moved.");
    }
}

TEST_F(MoveTest, MoveLockIsExclusive) {
    auto first = MoveLock::acquire(home.path(), std::chrono::milliseconds(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(dbtest::modeOf(support / ".tessarine-move.lock"), 0600u);
    // Waits up to 250 ms and gives up: the first lock is held by this same process, so the lock
    // also excludes a second holder within one process.
    EXPECT_FALSE(MoveLock::acquire(home.path(), std::chrono::milliseconds(250)));
    first->release();
    EXPECT_TRUE(MoveLock::acquire(home.path(), std::chrono::milliseconds(0)));
}

TEST_F(MoveTest, SecondProcessWaitsOnTheLockAndFindsTheMoveDone) {
    makeLegacy(legacy);
    // Taken before the fork, so the child cannot get to the move first.
    auto lock = MoveLock::acquire(home.path(), std::chrono::milliseconds(0));
    ASSERT_TRUE(lock);
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    pid_t child = ::fork();
    // The child leaves through _exit, which runs no destructors: the temporary home it shares with
    // the parent is not removed under the parent's feet.
    if (child == 0) {
        char byte = 1;
        (void)::write(started[1], &byte, 1);
        auto result = DataHome::resolveDefault(home.path(), now, notRunning);
        // Without waiting, the child would find the former folder and report a move of its own.
        bool ok = result.outcome == DataHome::Outcome::nothingToMove() &&
                  result.path == (target / "wrenlow.sqlite").string();
        ::_exit(ok ? 0 : 1);
    }
    char byte = 0;
    // The byte says that the child is about to resolve, not that it already waits. The result is
    // the same either way: if it comes late, it finds the move done.
    ASSERT_EQ(::read(started[0], &byte, 1), 1);
    // Called directly, since this process already holds the lock that goes with a move. It is
    // released only after the folder is complete.
    DataHome::move(legacy, home.path(), now);
    lock->release();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(started[0]);
    ::close(started[1]);
}

TEST(DataHomeNames, FoldersFollowTheXdgLayout) {
    // With both variables cleared, the folders fall back to the defaults below the given home,
    // whatever the machine running the test has set.
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv state("XDG_STATE_HOME", nullptr);
    fs::path home = "/home/u";
    EXPECT_EQ(DataHome::appSupport(home), fs::path("/home/u/.local/share"));
    EXPECT_EQ(DataHome::folder(home), fs::path("/home/u/.local/share/Tessarine"));
    EXPECT_EQ(DataHome::legacyFolder(home), fs::path("/home/u/.local/share/Quillmere"));
    EXPECT_EQ(DataHome::cliLogFolder(home), fs::path("/home/u/.local/state/Tessarine/logs"));
    EXPECT_EQ(DataHome::stamp(now, "%Y-%m-%d"), "2025-03-14");
    EXPECT_EQ(DataHome::stamp(now, "%Y-%m-%dT%H%M%SZ"), "2025-03-14T091502Z");
}

TEST(DataHomeNames, FormerProductIsSeenRunningUnlessIgnored) {
    // Cleared first, or a value set on the machine would turn the second expectation around.
    ScopedEnv ignore("TESSARINE_IGNORE_OLD_APP", nullptr);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_NAME, "Quillmere", 0, 0, 0);
        // Sent after the process has taken its new name, so the parent does not look for it too
        // early.
        char byte = 1;
        (void)::write(ready[1], &byte, 1);
        for (;;) ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_TRUE(DataHome::legacyProcessRunning());
    EXPECT_TRUE(DataHome::oldAppRunningUnlessIgnored());
    {
        // The child is still alive here, so the false comes from the variable alone.
        ScopedEnv set("TESSARINE_IGNORE_OLD_APP", "1");
        EXPECT_FALSE(DataHome::oldAppRunningUnlessIgnored());
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}
