// One database file and another process at work on it: the roads that copy,
// replace, update or move the file hold it (or wait for the other process)
// across all of their parts, and a file of two names is refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "ChildProcess.h"
#include "DatabaseTestSupport.h"
#include "TempDir.h"
#include "stillbrook/db/DataHome.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/model/PlainError.h"

using namespace stillbrook;
using testsupport::ScopedEnv;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// The sqlite3 shell as another process on the file; every command is
// answered with a line once it is done, so the test knows what it did.
class Shell {
public:
    explicit Shell(const fs::path& file, int timeoutMs = 30000)
        : child_({"/usr/bin/sqlite3", file.string()}) {
        child_.send(".bail on");
        child_.send(".timeout " + std::to_string(timeoutMs));
    }
    ~Shell() {
        child_.closeInput();
        child_.wait();
    }
    // Runs the statements; false when the shell stopped on an error (it
    // then prints nothing more).
    bool run(const std::string& sql, std::chrono::milliseconds wait = std::chrono::seconds(60)) {
        // One write: a shell that stops on an error must not leave a second
        // one to a closed pipe.
        child_.send(sql + "\nSELECT 'done';");
        const auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            const auto line = child_.readLine(std::max(left, std::chrono::milliseconds(0)));
            if (!line) return false;
            if (*line == "done") return true;
        }
    }

private:
    ChildProcess child_;
};

// The folders' names, read from outside the program (a file of any schema).
std::set<std::string> folderNames(const fs::path& file) {
    const std::string all = dbtest::RawDB(file).text("SELECT group_concat(name, '|') FROM folders");
    std::set<std::string> names;
    std::size_t start = 0;
    while (!all.empty()) {
        const auto bar = all.find('|', start);
        names.insert(all.substr(start, bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return names;
}

}  // namespace

// Another process adds rows, each told back as saved, while the database is
// restored again and again: every row it was told of is in the restored file
// or in the copy saved before the restore that replaced it.
TEST(SharedFile, RestoreUnderAnotherProcessWritingLosesNoAcknowledgedWrite) {
    TempDir dir;
    const fs::path path = dir / "wrenlow.sqlite";
    Database db(path.string());
    db.run("INSERT INTO folders(name) VALUES('in the backup')");
    const fs::path chosen = DataSafety::backup(db, "manual");

    std::atomic<bool> stop{false};
    auto writes = std::async(std::launch::async, [&] {
        Shell writer(path);
        std::vector<std::string> acknowledged;
        for (int n = 0; !stop.load(); ++n) {
            const std::string name = "agent " + std::to_string(n);
            if (!writer.run("INSERT INTO folders(name) VALUES('" + name + "');")) break;
            acknowledged.push_back(name);
        }
        return acknowledged;
    });
    std::vector<fs::path> replaced;
    for (int round = 0; round < 6; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        replaced.push_back(DataSafety::restore(db, chosen.string()).replacedBackup);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    stop.store(true);
    const auto acknowledged = writes.get();
    ASSERT_GT(acknowledged.size(), 10u) << "the other process wrote too little to tell";

    std::set<std::string> kept = folderNames(path);
    for (const auto& copy : replaced)
        for (const auto& name : folderNames(copy)) kept.insert(name);
    std::vector<std::string> lost;
    for (const auto& name : acknowledged)
        if (!kept.contains(name)) lost.push_back(name);
    ::testing::Test::RecordProperty("acknowledged", int(acknowledged.size()));
    ::testing::Test::RecordProperty("lost", int(lost.size()));
    EXPECT_TRUE(lost.empty()) << lost.size() << " of " << acknowledged.size()
                              << " acknowledged writes lost, first " << lost.front();
    EXPECT_TRUE(folderNames(path).contains("in the backup"));
}

// From its safety copy to its last page the restore holds the live file's
// write lock: another process's write meanwhile waits (and here, not
// waiting, is refused), and goes in once the restore is done; the copy
// holds what was committed before.
TEST(SharedFile, RestoreHoldsTheWriteLockFromItsSafetyCopyToItsEnd) {
    TempDir dir;
    const fs::path path = dir / "wrenlow.sqlite";
    Database db(path.string());
    const fs::path chosen = DataSafety::backup(db, "manual");
    db.run("INSERT INTO folders(name) VALUES('before')");

    Shell impatient(path, 0);
    Shell patient(path, 30000);
    ASSERT_TRUE(impatient.run("SELECT COUNT(*) FROM folders;"));
    std::future<bool> waited;
    fs::path copy = dir / "copy.sqlite";
    db.restoreContent(chosen.string(), [&] {
        db.export_(copy, false);
        EXPECT_FALSE(impatient.run("INSERT INTO folders(name) VALUES('refused');", std::chrono::seconds(10)));
        waited = std::async(std::launch::async,
                            [&] { return patient.run("INSERT INTO folders(name) VALUES('after');"); });
        EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    });
    EXPECT_TRUE(waited.get());
    EXPECT_EQ(folderNames(copy), (std::set<std::string>{"before"}));
    EXPECT_EQ(folderNames(path), (std::set<std::string>{"after"}));
}

// A backup or export is taken while another process holds the write lock
// with a write not yet committed: it does not wait for it, and holds what
// was committed, not the half-done write.
TEST(SharedFile, ABackupIsOneCommittedMomentBesideAnotherWriter) {
    TempDir dir;
    const fs::path path = dir / "wrenlow.sqlite";
    Database db(path.string());
    db.run("INSERT INTO folders(name) VALUES('committed')");
    Shell holder(path);
    ASSERT_TRUE(holder.run("BEGIN IMMEDIATE; INSERT INTO folders(name) VALUES('half done');"));
    const auto start = std::chrono::steady_clock::now();
    const fs::path backup = DataSafety::backup(db, "manual");
    db.export_(dir / "export.sqlite", true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));  // the busy time-out is 5 s
    ASSERT_TRUE(holder.run("ROLLBACK;"));
    EXPECT_EQ(folderNames(backup), (std::set<std::string>{"committed"}));
    EXPECT_EQ(folderNames(dir / "export.sqlite"), (std::set<std::string>{"committed"}));
}

// A file reached by two names would keep a log per name: it is refused as it
// opens, by either name, in one sentence, and nothing is made beside it.
TEST(SharedFile, ADatabaseFileWithTwoNamesIsRefusedByEitherName) {
    TempDir dir;
    const fs::path path = dir / "x.sqlite";
    { Database db(path.string()); }
    const fs::path link = dir / "hard.sqlite";
    ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
    for (const fs::path& name : {path, link}) {
        try {
            Database db(name.string());
            ADD_FAILURE() << "opened " << name;
        } catch (const DBError& error) {
            EXPECT_EQ(PlainError::describe(error),
                      "The database " + name.string() +
                          " has more than one name (a hard link), and changes made through one name would be "
                          "lost through the other, so Tessarine did not open it; open a copy of it instead.");
        }
        EXPECT_FALSE(fs::exists(name.string() + "-wal")) << name;
    }
    ASSERT_TRUE(fs::remove(link));
    EXPECT_NO_THROW(Database(path.string()));
}

// Two openers of an old file while a third process holds the write lock past
// the busy time-out: both wait for it rather than fail, and the update is
// backed up once, by whichever comes first.
TEST(SharedFile, AnOldFileOpenedByTwoAtOnceIsBackedUpOnceAndBothWait) {
    TempDir dir;
    const fs::path path = dir / "wrenlow.sqlite";
    dbtest::makeSchemaFile(path, Migrations::currentVersion - 1);
    dbtest::RawDB(path).exec("PRAGMA journal_mode=WAL");
    Shell holder(path);
    ASSERT_TRUE(holder.run("BEGIN IMMEDIATE; INSERT INTO folders(name) VALUES('holder');"));

    auto open = [&] {
        Database db(path.string());
        return Migrations::schemaVersion(db);
    };
    auto first = std::async(std::launch::async, open);
    auto second = std::async(std::launch::async, open);
    // Past two busy time-outs of both openers (a write that gives up, then
    // the update's own transaction).
    std::this_thread::sleep_for(std::chrono::seconds(11));
    ASSERT_TRUE(holder.run("COMMIT;"));
    EXPECT_EQ(first.get(), Migrations::currentVersion);
    EXPECT_EQ(second.get(), Migrations::currentVersion);

    const auto backups = DataSafety::list(path.string());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].reason, "before-v" + std::to_string(Migrations::currentVersion));
    // The copy was taken under the lock, after the holder's commit.
    EXPECT_EQ(folderNames(backups[0].url), (std::set<std::string>{"holder"}));
}

// The data-folder move while another process has the database already in
// the new folder open (an agent's server started on its path): the folder is
// not set aside under it; the start uses the former file and says why, and
// once that process is gone the move sets the folder aside with every write.
TEST(SharedFile, TheDataMoveWaitsWhileAnotherProcessHasTheNewFoldersDatabaseOpen) {
    TempDir home;
    ScopedEnv data{"XDG_DATA_HOME", (home.path() / "data").c_str()};
    const fs::path former = home.path() / "data" / "Quillmere" / "wrenlow.sqlite";
    const fs::path current = DataHome::folder(home.path()) / "wrenlow.sqlite";
    { Database db(former.string()); }
    { Database db(current.string()); }
    const auto now = std::chrono::system_clock::now();
    const auto notRunning = [] { return false; };
    {
        Shell agent(current);
        ASSERT_TRUE(agent.run("INSERT INTO folders(name) VALUES('agent');"));
        const auto result = DataHome::resolveDefault(home.path(), now, notRunning);
        EXPECT_EQ(result.path, former.string());
        EXPECT_EQ(result.outcome, DataHome::Outcome::waitingForHolder(
                                      "another process has the database in the Tessarine folder open, so the "
                                      "move waits until it is closed"));
        EXPECT_FALSE(fs::exists(DataHome::folder(home.path()) / ".tessarine-move-done"));
        ASSERT_TRUE(agent.run("INSERT INTO folders(name) VALUES('later');"));
    }
    EXPECT_EQ(folderNames(current), (std::set<std::string>{"agent", "later"}));
    const auto result = DataHome::resolveDefault(home.path(), now, notRunning);
    ASSERT_EQ(result.outcome.kind, DataHome::Outcome::Kind::moved);
    ASSERT_TRUE(result.outcome.setAsideDatabase);
    EXPECT_EQ(folderNames(*result.outcome.setAsideDatabase), (std::set<std::string>{"agent", "later"}));
}

// The data-folder move while another process has the former database open:
// it waits, says why, and the start uses the former file; once that process
// is gone the move goes ahead.
TEST(SharedFile, TheDataMoveWaitsWhileAnotherProcessHasTheFormerDatabaseOpen) {
    TempDir home;
    ScopedEnv data{"XDG_DATA_HOME", (home.path() / "data").c_str()};
    const fs::path legacy = home.path() / "data" / "Quillmere";
    const fs::path former = legacy / "wrenlow.sqlite";
    { Database db(former.string()); }
    const auto now = std::chrono::system_clock::now();
    const auto notRunning = [] { return false; };
    {
        Shell agent(former);
        ASSERT_TRUE(agent.run("INSERT INTO folders(name) VALUES('agent');"));
        EXPECT_TRUE(DataHome::heldByAnotherProcess(former));
        const auto result = DataHome::resolveDefault(home.path(), now, notRunning);
        EXPECT_EQ(result.path, former.string());
        EXPECT_EQ(result.outcome,
                  DataHome::Outcome::waitingForHolder("another process has the database open in its former "
                                                      "folder, so the move waits until it is closed"));
        EXPECT_FALSE(fs::exists(DataHome::folder(home.path()) / "wrenlow.sqlite"));
        // What it writes now is where the user's data stays.
        ASSERT_TRUE(agent.run("INSERT INTO folders(name) VALUES('later');"));
    }
    EXPECT_FALSE(DataHome::heldByAnotherProcess(former));
    const auto result = DataHome::resolveDefault(home.path(), now, notRunning);
    EXPECT_EQ(result.outcome.kind, DataHome::Outcome::Kind::moved);
    EXPECT_EQ(folderNames(result.path), (std::set<std::string>{"agent", "later"}));
}
