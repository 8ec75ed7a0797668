// The checked build's guard of a window's GUI thread: a statement that thread
// runs on the database it is kept from, or on a backup it checks or copies,
// aborts with the statement named, and nothing else is held back.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "TempDir.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/StorageThread.h"

using stillbrook::Database;
namespace StorageThread = stillbrook::StorageThread;

namespace {

class StorageThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The dying child is this program started again, not a bare fork of
        // a process that may hold threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (!StorageThread::checked()) GTEST_SKIP() << "only the checked build checks";
    }
    testsupport::TempDir dir;
    Database db{(dir.path() / "kept.sqlite").string()};
};

}  // namespace

TEST_F(StorageThreadTest, EveryKindOfStatementOnTheKeptThreadAbortsNamingIt) {
    struct Case {
        const char* what;
        void (*call)(Database&);
        const char* named;
    };
    const Case cases[] = {
        {"query", [](Database& d) { d.query("SELECT 1 AS one_query"); }, "SELECT 1 AS one_query"},
        {"scalar", [](Database& d) { d.scalar("SELECT 2 AS one_scalar"); }, "SELECT 2 AS one_scalar"},
        {"run", [](Database& d) { d.run("CREATE TABLE IF NOT EXISTS t_run(x)"); },
         "CREATE TABLE IF NOT EXISTS t_run"},
        {"exec", [](Database& d) { d.exec("CREATE TABLE IF NOT EXISTS t_exec(x)"); },
         "CREATE TABLE IF NOT EXISTS t_exec"},
        {"transaction", [](Database& d) { d.transaction([] {}); }, "BEGIN IMMEDIATE"},
        {"change stamp", [](Database& d) { d.changeStamp(); }, "PRAGMA data_version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DEATH(
            {
                StorageThread::Forbidden kept(db);
                c.call(db);
            },
            std::string("Storage was called on the GUI thread.*") + c.named);
    }
}

TEST_F(StorageThreadTest, OtherThreadsOtherDatabasesAndAllowancesRunAndTheLastHolderLiftsIt) {
    Database other((dir.path() / "other.sqlite").string());
    {
        StorageThread::Forbidden kept(db);
        EXPECT_TRUE(StorageThread::forbiddenHere(db));
        // Another database of the same thread (a test's own second door).
        EXPECT_EQ(other.scalar("SELECT 7").int_(), 7);
        // A worker thread on the kept database.
        std::optional<std::int64_t> fromWorker;
        std::thread worker([&] { fromWorker = db.scalar("SELECT 8").int_(); });
        worker.join();
        EXPECT_EQ(fromWorker, 8);
        {
            // The writes at quitting.
            StorageThread::Allowance quitting;
            EXPECT_FALSE(StorageThread::forbiddenHere(db));
            EXPECT_EQ(db.scalar("SELECT 9").int_(), 9);
        }
        EXPECT_TRUE(StorageThread::forbiddenHere(db));
        {
            // A second model on the same thread and database keeps it until both are gone.
            StorageThread::Forbidden second(db);
        }
        EXPECT_TRUE(StorageThread::forbiddenHere(db));
        // Only one pair is kept at a time: another database is not taken over.
        StorageThread::Forbidden elsewhere(other);
        EXPECT_FALSE(StorageThread::forbiddenHere(other));
    }
    EXPECT_FALSE(StorageThread::forbiddenHere(db));
    EXPECT_EQ(db.scalar("SELECT 10").int_(), 10);
}

// A backup read to be checked or copied takes as long as the file is large:
// on the kept thread it aborts naming the statement and the file, while a
// worker, and the kept thread under an allowance, read it.
TEST_F(StorageThreadTest, ABackupCheckedOrCopiedOnTheKeptThreadAbortsNamingTheFile) {
    namespace DataSafety = stillbrook::DataSafety;
    const std::string backup = (dir.path() / "backup.sqlite").string();
    const std::string copy = (dir.path() / "copy.sqlite").string();
    { Database made(backup); }
    EXPECT_DEATH(
        {
            StorageThread::Forbidden kept(db);
            DataSafety::inspect(backup);
        },
        "Storage was called on the GUI thread.*PRAGMA quick_check .reading .*backup\\.sqlite");
    EXPECT_DEATH(
        {
            StorageThread::Forbidden kept(db);
            DataSafety::copyReadOnly(backup, copy);
        },
        "Storage was called on the GUI thread.*copy through the online backup .reading .*backup\\.sqlite");

    StorageThread::Forbidden kept(db);
    EXPECT_TRUE(StorageThread::keptHere());
    std::optional<std::int64_t> apps;
    std::thread worker([&] {
        apps = DataSafety::inspect(backup).apps;
        DataSafety::copyReadOnly(backup, copy);
    });
    worker.join();
    EXPECT_EQ(apps, 0);
    EXPECT_TRUE(std::filesystem::exists(copy));
    {
        StorageThread::Allowance quitting;
        EXPECT_FALSE(StorageThread::keptHere());
        EXPECT_EQ(DataSafety::inspect(copy).apps, 0);
    }
    EXPECT_TRUE(StorageThread::keptHere());
}
