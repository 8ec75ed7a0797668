/*
 * Exercises backups, export, inspection and restore on real SQLite files in temporary folders. The
 * fixture tests share one open database, whose backups go to a Backups folder beside it; the
 * others mostly build closed files at a chosen schema and then open, copy or inspect them. Error
 * texts are compared word for word, as they are what the user reads. The last groups fork a child
 * or plant leftovers, stop work halfway, and check what the next open of the same path removes and
 * what it must leave.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <functional>
#include <regex>
#include <unordered_set>

#include "DatabaseTestSupport.h"
#include "Errors.h"
#include "TempDir.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/platform/Process.h"

using namespace stillbrook;
using testsupport::TempDir;

namespace {

// Fixes the expected exception type to DBError, so the tests can compare its text in one line.
std::string errorOf(const std::function<void()>& body) {
    return testsupport::errorOf<DBError>(body);
}

// Accepts any standard exception, for failures where only the fact matters and the type may come
// from the file system rather than the database.
bool fails(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception&) {
        return true;
    }
    return false;
}

// Creates an empty file dated in the past; a larger number is an older file. The date is set after
// the write, since writing would reset it to now. Listing and pruning go by this date, so tests
// use it to lay out an age order without waiting.
void touch(const std::filesystem::path& path, int minutesAgo) {
    testsupport::writeFile(path, "");
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(minutesAgo));
}

class SafetyTest : public ::testing::Test {
protected:
    // The order of the members matters: path needs dir, and db needs path. On the way out db is
    // destroyed before dir, so the connection ends before its folder is removed.
    TempDir dir;
    std::string path = (dir / "wrenlow.sqlite").string();
    std::unique_ptr<Database> db = std::make_unique<Database>(path);
    // Only the path: a fresh database has no Backups folder until something is backed up. Several
    // tests use its absence as proof that an action was refused early.
    std::filesystem::path backups = dir / "Backups";

    // The number of rows serves as a fingerprint: later counts tell which state of the database a
    // file or a restore holds.
    void addData(int apps) {
        for (int i = 0; i < apps; ++i) db->run("INSERT INTO apps(name,created) VALUES(?,?)", {"App", "x"});
    }
};

}  // namespace

// ---- backup files ----

TEST_F(SafetyTest, BackupsOfTheSameSecondGetACounterAndListWithTheSameReason) {
    auto first = DataSafety::backup(*db, "manual");
    auto second = DataSafety::backup(*db, "manual");
    EXPECT_EQ(first.parent_path(), backups);
    // The counter is optional in the pattern because the clock may tick between the two calls.
    // Within one second the names end in -manual and -manual-2; otherwise both go without a
    // counter.
    auto stamped = [](const std::string& name) {
        return std::regex_match(name,
                                std::regex("wrenlow-\\d{4}-\\d{2}-\\d{2}T\\d{6}Z-manual(-2)?\\.sqlite"));
    };
    EXPECT_TRUE(stamped(first.filename().string())) << first;
    EXPECT_TRUE(stamped(second.filename().string())) << second;
    EXPECT_NE(first, second);
    // Both files report the plain reason: a counter at the end is not part of it.
    for (const auto& file : DataSafety::list(path)) {
        EXPECT_EQ(file.reason, "manual");
        EXPECT_EQ(file.label(), "Manual");
        EXPECT_GT(file.bytes, 0);
        EXPECT_EQ(dbtest::modeOf(file.url), 0600u);
    }
    EXPECT_EQ(dbtest::modeOf(backups), 0700u);
}

TEST_F(SafetyTest, BackupIsAConsistentCopyOfTheOpenData) {
    addData(3);
    auto file = DataSafety::backup(*db, "manual");
    // The connection stays open throughout, so the three rows must have reached the backup without
    // closing the database first.
    EXPECT_EQ(DataSafety::inspect(file.string()).apps, 3);
}

TEST_F(SafetyTest, PruningKeepsTenAutomaticBackupsAndNeverTouchesOthers) {
    std::filesystem::create_directories(backups);
    // Eleven automatic backups, one more than is kept. The schema number runs through 3 to 7, so
    // the first three files are before-v3, before-v4 and before-v5, the names checked below.
    for (int i = 0; i < 11; ++i) {
        char name[80];
        std::snprintf(name, sizeof name, "wrenlow-2024-01-%02dT120000Z-before-v%d.sqlite", i + 1, 3 + i % 5);
        touch(backups / name, 1000 - i);  // the first is the oldest
    }
    // These three are older than the automatic ones, so pruning by age alone would take them
    // first. They must survive because of their names.
    touch(backups / "wrenlow-2023-12-31T120000Z-manual.sqlite", 5000);
    touch(backups / "wrenlow-old.sqlite", 6000);
    touch(backups / "other.sqlite", 7000);

    // The twelfth automatic backup. Two have to go to get back to ten, and these are the two
    // oldest, of 1 and 2 January.
    DataSafety::backup(*db, "before-restore");
    auto left = dbtest::names(backups);
    EXPECT_EQ(left.size(), 13u);  // 10 automatic, the manual one, wrenlow-old and other
    EXPECT_FALSE(left.count("wrenlow-2024-01-01T120000Z-before-v3.sqlite"));
    EXPECT_FALSE(left.count("wrenlow-2024-01-02T120000Z-before-v4.sqlite"));
    EXPECT_TRUE(left.count("wrenlow-2024-01-03T120000Z-before-v5.sqlite"));
    EXPECT_TRUE(left.count("wrenlow-2023-12-31T120000Z-manual.sqlite"));
    EXPECT_TRUE(left.count("wrenlow-old.sqlite"));
    EXPECT_TRUE(left.count("other.sqlite"));

    DataSafety::backup(*db, "manual");  // a manual backup prunes nothing
    // One more than the 13 before: the manual backup is added and nothing leaves.
    EXPECT_EQ(dbtest::names(backups).size(), 14u);
}

TEST(DataSafetyList, ReasonsLabelsAndWhatCountsAsAutomatic) {
    TempDir dir;
    auto backups = dir / "Backups";
    std::filesystem::create_directories(backups);
    struct Case {
        const char* name;
        const char* reason;
        const char* label;
        bool automatic;
    };
    // Listed newest first, as the loop below gives each row a greater age. The first row shows the
    // counter dropped from the reason. An unknown reason is its own label and not automatic. Names
    // without a time stamp count as manual even if they contain before-v8, which keeps them out of
    // pruning.
    const Case cases[] = {
        {"wrenlow-2025-03-14T091502Z-before-v8-2.sqlite", "before-v8", "Before update to schema v8", true},
        {"wrenlow-2025-03-14T091502Z-before-restore.sqlite", "before-restore", "Before restore", true},
        {"wrenlow-2025-03-14T091502Z-manual.sqlite", "manual", "Manual", false},
        {"wrenlow-2025-03-14T091502Z-export.sqlite", "export", "export", false},
        {"wrenlow-old.sqlite", "manual", "Manual", false},
        {"wrenlow-before-v8.sqlite", "manual", "Manual", false},
    };
    int age = 0;
    for (const auto& c : cases) touch(backups / c.name, ++age);
    // Both have age 0 and would head the list if they were accepted. One lacks the wrenlow prefix,
    // the other ends in .sqlite-wal.
    touch(backups / "other.sqlite", 0);
    touch(backups / "wrenlow-x.sqlite-wal", 0);

    auto files = DataSafety::list((dir / "wrenlow.sqlite").string());
    // Stops the test on a wrong count, since the loop uses the same index for both lists.
    ASSERT_EQ(files.size(), std::size(cases));
    for (std::size_t i = 0; i < files.size(); ++i) {  // newest first: the order of the table
        EXPECT_EQ(files[i].url.filename(), cases[i].name);
        EXPECT_EQ(files[i].reason, cases[i].reason) << cases[i].name;
        EXPECT_EQ(files[i].label(), cases[i].label) << cases[i].name;
        EXPECT_EQ(files[i].automatic(), cases[i].automatic) << cases[i].name;
    }
    // A folder that does not exist is an empty list, not an error.
    EXPECT_TRUE(DataSafety::list((dir / "none" / "wrenlow.sqlite").string()).empty());
}

TEST(DataSafetyList, EqualDatesListInTheOrderTheNamesWereWritten) {
    TempDir dir;
    auto backups = dir / "Backups";
    std::filesystem::create_directories(backups);
    // Newest written first, as the stamps and same-second counters tell.
    const char* written[] = {
        "wrenlow-2024-01-03T120000Z-manual.sqlite",
        "wrenlow-2024-01-02T120000Z-before-restore-10.sqlite",
        "wrenlow-2024-01-02T120000Z-before-restore-2.sqlite",
        "wrenlow-2024-01-02T120000Z-before-restore.sqlite",
        "wrenlow-2024-01-01T120000Z-before-v8.sqlite",
    };
    // One time for all the files, so that the date cannot decide and the names have to.
    auto sameTime = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* name : written) {
        testsupport::writeFile(backups / name, "");
        std::filesystem::last_write_time(backups / name, sameTime);
    }
    auto files = DataSafety::list((dir / "wrenlow.sqlite").string());
    ASSERT_EQ(files.size(), std::size(written));
    // The counter is compared as a number: 10 comes before 2, and 2 before the file without one.
    // Compared as text from the end of the alphabet, 2 would come before 10.
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(files[i].url.filename(), written[i]);
}

TEST_F(SafetyTest, BackupsWrittenInAQuickRowKeepTheTenNewest) {
    std::vector<std::filesystem::path> written;
    // Pruning runs after each of these, so the folder never keeps more than ten. After the
    // eleventh the first is removed, and the twelfth may take the name it leaves free.
    for (int i = 0; i < 12; ++i) written.push_back(DataSafety::backup(*db, "before-restore"));
    // A name freed by pruning may be taken again within the same second, so
    // compare with the names of the last ten written.
    std::set<std::string> newest;
    // Starts at 2 because the last ten of twelve have the indexes 2 to 11.
    for (int i = 2; i < 12; ++i) newest.insert(written[static_cast<std::size_t>(i)].filename().string());
    // Ten different names, so none of the last ten was written over another.
    EXPECT_EQ(newest.size(), 10u);
    EXPECT_EQ(dbtest::names(backups), newest);
}

TEST(DataSafetyList, StampIsUtcWithoutSeparatorsInTheTime) {
    std::tm date{};
    date.tm_year = 2025 - 1900;
    // Months count from 0, so 2 is March.
    date.tm_mon = 2;
    date.tm_mday = 14;
    date.tm_hour = 9;
    date.tm_min = 15;
    date.tm_sec = 2;
    auto moment = std::chrono::system_clock::from_time_t(timegm(&date));
    EXPECT_EQ(DataSafety::stamp(moment), "2025-03-14T091502Z");
}

TEST_F(SafetyTest, SchemaVersionOfAFileWithoutTheTableIsZero) {
    // A database just created is already at the newest schema.
    EXPECT_EQ(DataSafety::schemaVersion(*db), Migrations::currentVersion);
    db->exec("DROP TABLE schema_version");
    // A missing table is read as version 0 and does not throw, so a file from before the table can
    // still be judged.
    EXPECT_EQ(DataSafety::schemaVersion(*db), 0);
}

TEST_F(SafetyTest, FailedSafetyBackupChangesNothingAndSaysSo) {
    std::filesystem::remove_all(backups);
    // A plain file has the folder's name, so the folder can neither be created nor written into,
    // and the backup must fail.
    testsupport::writeFile(backups, "a file where the folder should be");
    // The numbers 5 and 8 only go into the text; the database itself is at the current schema.
    std::string message = errorOf([&] { DataSafety::backupBeforeMigration(*db, 5, 8); });
    // rfind with position 0 tests for a beginning. What follows the colon is the cause, which
    // differs between systems, so it is not compared.
    EXPECT_EQ(
        message.rfind("The database needs an update (schema 5 \u2192 8), but the safety backup failed, so "
                      "nothing was changed: ",
                      0),
        0u)
        << message;
}

// ---- export ----

TEST_F(SafetyTest, ExportRefusesTheOpenDatabaseInEverySpelling) {
    std::filesystem::create_directory(dir / "real");
    // The link leads back to the folder that holds the link's parent, so real/link/wrenlow.sqlite
    // is the open file under another path.
    std::filesystem::create_directory_symlink(dir.path(), dir / "real" / "link");
    const std::string open = "That is the database Tessarine has open. Choose another name or folder.";
    // Covers another letter case, the working files SQLite or a tool keeps beside the database, a
    // detour through .. and a linked folder. The folder sub does not exist, so that detour has to
    // be resolved from the text of the path.
    for (auto target : {dir / "wrenlow.sqlite", dir / "WRENLOW.SQLITE", dir / "wrenlow.sqlite-WAL",
                        dir / "wrenlow.sqlite-shm", dir / "wrenlow.sqlite-Pace",
                        dir / "sub" / ".." / "wrenlow.sqlite", dir / "real" / "link" / "wrenlow.sqlite"})
        EXPECT_EQ(errorOf([&] { db->export_(target, true); }), open) << target;

    std::filesystem::create_directory(dir / "elsewhere");
    // No database is open in this folder, yet names with these endings are refused: a later
    // database called copy or copy.sqlite would take such a file for its own.
    for (auto name : {"copy-journal", "copy.sqlite-pace"})
        EXPECT_EQ(errorOf([&] { db->export_(dir / "elsewhere" / name, true); }),
                  "That name belongs to a database's working file. Choose another name.")
            << name;
    // The refusal comes before anything is written, the temporary file included.
    EXPECT_EQ(dbtest::names(dir / "elsewhere").size(), 0u);
}

TEST(DataSafetyExport, LetterCaseBeyondAsciiStillNamesTheOpenFile) {
    TempDir dir;
    // The folder starts with a capital Ü and the export below spells it with a small one. Folding
    // only the letters A to Z would see two different folders. Opening the database creates the
    // folder.
    auto folder = dir / "\u00dcber";
    Database db((folder / "wrenlow.sqlite").string());
    EXPECT_EQ(errorOf([&] { db.export_(dir / "\u00fcber" / "WRENLOW.sqlite-Wal", true); }),
              "That is the database Tessarine has open. Choose another name or folder.");
}

TEST_F(SafetyTest, ExportRefusesAHardLinkToTheOpenFile) {
    // The second name has no text in common with the open path and is no symbolic link. What the
    // two share is the inode, so comparing paths is not enough.
    std::filesystem::create_hard_link(path, dir / "same.sqlite");
    EXPECT_EQ(errorOf([&] { db->export_(dir / "same.sqlite", true); }),
              "That is the database Tessarine has open. Choose another name or folder.");
}

TEST_F(SafetyTest, ExportReplacesAnExistingFileWholeAndLeavesNoTemporaryFile) {
    addData(2);
    std::filesystem::create_directory(dir / "out");
    // The apostrophe checks that the path is quoted when it is used in SQL.
    auto target = dir / "out" / "it's a copy.sqlite";
    // Old contents that are not a database. If any of them stayed in the file, the inspection
    // below would fail or count wrongly.
    testsupport::writeFile(target, std::string(100000, 'z'));
    db->export_(target, true);
    EXPECT_EQ(DataSafety::inspect(target.string()).apps, 2);
    EXPECT_EQ(dbtest::modeOf(target), 0600u);
    // The only name left in the folder, so the temporary copy was renamed into place and not left
    // beside it.
    EXPECT_EQ(dbtest::names(dir / "out"), (std::set<std::string>{"it's a copy.sqlite"}));
}

TEST_F(SafetyTest, FailedExportLeavesNoTemporaryFile) {
    // The copy cannot be moved into place: a folder has the name.
    std::filesystem::create_directory(dir / "out");
    std::filesystem::create_directory(dir / "out" / "copy.sqlite");
    // Here the copy is already written when the last step fails, so the clean-up after a failed
    // rename is what is tested.
    EXPECT_TRUE(fails([&] { db->export_(dir / "out" / "copy.sqlite", true); }));
    EXPECT_EQ(dbtest::names(dir / "out"), (std::set<std::string>{"copy.sqlite"}));
    // The copy itself fails: the destination folder does not exist.
    EXPECT_TRUE(fails([&] { db->export_(dir / "missing" / "copy.sqlite", true); }));
    // Export does not create a missing folder, unlike the opening of a database.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// ---- read-only copies ----

TEST(DataSafetyCopy, ACopyOfAClosedFileHoldsItsRowsAndWritesNothingBesideIt) {
    TempDir dir;
    const auto source = dir / "in" / "wrenlow.sqlite";
    // The source gets a folder of its own, so that its whole contents can be compared after the
    // copy, which is written elsewhere.
    std::filesystem::create_directories(source.parent_path());
    dbtest::makeSchemaFile(source, 8, "INSERT INTO apps(id,name,created) VALUES(1,'A','x'),(2,'B','x');");
    // Taken before the copy: even a read through SQLite could touch the file, for instance by
    // playing back a journal.
    const auto before = std::filesystem::last_write_time(source);
    const auto bytes = std::filesystem::file_size(source);
    const auto copy = dir / "copy.sqlite";
    DataSafety::copyReadOnly(source.string(), copy.string());
    EXPECT_EQ(DataSafety::inspect(copy.string()).apps, 2);
    // Read as immutable: no journal, log or lock file appears beside it.
    EXPECT_EQ(dbtest::names(source.parent_path()), (std::set<std::string>{"wrenlow.sqlite"}));
    EXPECT_EQ(std::filesystem::last_write_time(source), before);
    EXPECT_EQ(std::filesystem::file_size(source), bytes);
}

TEST(DataSafetyCopy, RowsStillInTheWriteAheadLogAreCopied) {
    TempDir dir;
    const auto source = dir / "wrenlow.sqlite";
    dbtest::makeSchemaFile(source, 8);
    // Another program holds the file with its newest rows in the log only.
    dbtest::RawDB writer(source);
    // Turning off the automatic checkpoint keeps the new rows in the log, however many pages it
    // gathers.
    writer.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
    writer.exec("INSERT INTO apps(id,name,created) VALUES(1,'A','x'),(2,'B','x'),(3,'C','x');");
    // Confirms the setting before the copy: without a log file the test would pass without testing
    // anything.
    ASSERT_TRUE(std::filesystem::exists(dir / "wrenlow.sqlite-wal"));
    const auto copy = dir / "copy.sqlite";
    DataSafety::copyReadOnly(source.string(), copy.string());
    // All three rows are in the copy. Reading the database file alone would have missed them.
    EXPECT_EQ(DataSafety::inspect(copy.string()).apps, 3);
}

TEST(DataSafetyCopy, SaysWhyAFileCannotBeCopiedAndChangesNothing) {
    TempDir dir;
    testsupport::writeFile(dir / "notes.txt",
                           "just some text that is long enough to not be a database at all....");
    const auto open = dir / "open.sqlite";
    // Kept open to the end of the test: the last case needs a file in use by this process, and the
    // last line writes through the same connection.
    Database held(open.string());
    // Another program's database and a damaged one are told as what they
    // are, as the open of the database tells them.
    dbtest::RawDB(dir / "recipes.sqlite").exec("CREATE TABLE recipes(name TEXT)");
    // A valid header followed by rubbish. The length 16 is given because the header ends in a zero
    // byte, at which a string built from the bare literal would stop. With the 4080 filler bytes
    // the file is 4096 bytes long.
    testsupport::writeFile(dir / "damaged.sqlite",
                           std::string("SQLite format 3\0", 16) + std::string(4080, 'x'));
    struct Case {
        std::filesystem::path from;
        std::string sentence;
    };
    const std::string nothing = " Nothing was changed.";
    const Case cases[] = {
        {dir / "missing.sqlite",
         (dir / "missing.sqlite").string() + " is not there, so there is no database to read." + nothing},
        {dir.path(), dir.path().string() + " is a folder, not a database file." + nothing},
        {dir / "notes.txt", (dir / "notes.txt").string() + " is a text file, not a database file." + nothing},
        {dir / "recipes.sqlite", (dir / "recipes.sqlite").string() +
                                     " is another program's database, not a Tessarine database file." +
                                     nothing},
        {dir / "damaged.sqlite", (dir / "damaged.sqlite").string() +
                                     " is a damaged database file, which Tessarine cannot open." + nothing},
        {open, "Tessarine cannot read the database at " + open.string() + " (it is open in this process)." +
                   nothing},
    };
    // Each round starts with an empty out folder, so a copy found there can only come from the
    // case at hand.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.string());
        const auto copy = dir / "out" / "copy.sqlite";
        std::filesystem::create_directories(copy.parent_path());
        EXPECT_EQ(errorOf([&] { DataSafety::copyReadOnly(c.from.string(), copy.string()); }), c.sentence);
        // A refused copy must not leave even an empty file under the name it was to have.
        EXPECT_FALSE(std::filesystem::exists(copy));
        std::filesystem::remove_all(copy.parent_path());
    }
    // Looking into these two files to say what they are must not leave SQLite's working files
    // beside them either.
    for (const char* name : {"recipes.sqlite", "damaged.sqlite"})
        for (const char* working : {"-wal", "-shm", "-journal"})
            EXPECT_FALSE(std::filesystem::exists(dir / (std::string(name) + working))) << name << working;
    // The open file is still the process's own: its connection writes on.
    EXPECT_NO_THROW(held.run("INSERT INTO apps(name,created) VALUES('A','x')"));
}

// ---- inspection ----

TEST(DataSafetyInspect, SaysWhyAFileCannotBeUsed) {
    TempDir dir;
    testsupport::writeFile(dir / "notes.txt",
                           "just some text that is long enough to not be a database at all....");
    // Has three table names a real database uses, but they are not enough: such a file must still
    // be told apart from Tessarine's own.
    dbtest::RawDB(dir / "other.sqlite")
        .exec("CREATE TABLE apps(x); CREATE TABLE keywords(x); CREATE TABLE schema_version(v);");
    // One above the newest schema this build knows. The 13 here and the 12 in the message below
    // are written out, so both have to change when Migrations::currentVersion is raised.
    dbtest::makeSchemaFile(dir / "newer.sqlite", 13);
    struct Case {
        std::string file;
        std::string message;
    };
    // The messages give the name of the file without its folder, although the whole path is passed
    // in.
    const Case cases[] = {
        {"missing.sqlite", "Cannot open missing.sqlite"},
        {"notes.txt", "notes.txt is damaged or not a database"},
        {"other.sqlite", "other.sqlite is not a Tessarine database"},
        {"newer.sqlite", "That backup comes from a newer Tessarine (schema 13; this build knows 12)."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf([&] { DataSafety::inspect((dir / c.file).string()); }), c.message);
}

TEST(DataSafetyInspect, CountsAndSummary) {
    TempDir dir;
    auto path = dir / "b.sqlite";
    dbtest::makeSchemaFile(
        path, 8,
        "INSERT INTO apps(id,name,created) VALUES(1,'A','x');"
        "INSERT INTO keywords(id,app_id,label,created) VALUES(1,1,'a','x'),(2,1,'b','x');");
    auto inspection = DataSafety::inspect(path.string());
    // The fields are schema, apps, keywords, checks and the day of the last check. Without any
    // check the day is empty, not an empty string.
    EXPECT_EQ(inspection, (DataSafety::Inspection{8, 1, 2, 0, std::nullopt}));
    // The set needs a hash and an equality that agree. The two values differ in the day alone and
    // must count as two, while an equal value built anew must be found.
    std::unordered_set<DataSafety::Inspection> seen{inspection,
                                                    DataSafety::Inspection{8, 1, 2, 0, "2025-03-14"}};
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen.count(DataSafety::Inspection{8, 1, 2, 0, std::nullopt}));
    // One app is written in the singular, and with no check the part about the last one is left
    // out.
    EXPECT_EQ(inspection.summary(), "1 app, 2 keywords, 0 checks");
    // The later day is inserted first. The summary must name 2025-03-14, so it goes by the
    // greatest day and not by the last row.
    dbtest::RawDB(path).exec(
        "INSERT INTO checks(keyword_id,storefront,day,checked_at,term) VALUES(1,'us','2025-03-14','x','a'),"
        "(2,'us','2025-03-01','x','b')");
    EXPECT_EQ(DataSafety::inspect(path.string()).summary(),
              "1 app, 2 keywords, 2 checks, last check 2025-03-14");
}

// ---- restore ----

TEST_F(SafetyTest, RestoringTheOpenFileIsRefusedAlsoThroughASymbolicLink) {
    std::filesystem::create_symlink(path, dir / "alias.sqlite");
    std::filesystem::create_directory(dir / "real");
    // Leads back to the fixture's folder, so the third path below reaches the open file through a
    // linked folder, where the first link points at the file itself.
    std::filesystem::create_directory_symlink(dir.path(), dir / "real" / "up");
    for (auto chosen :
         {std::filesystem::path(path), dir / "alias.sqlite", dir / "real" / "up" / "wrenlow.sqlite"})
        EXPECT_EQ(errorOf([&] { DataSafety::restore(*db, chosen.string()); }),
                  "That is the database in use; choose a backup.")
            << chosen;
    // Refused before the safety backup: not even the folder for it was made.
    EXPECT_FALSE(std::filesystem::exists(backups));
    EXPECT_EQ(errorOf([&] { DataSafety::restore(*db, (dir / "gone.sqlite").string()); }),
              "Cannot open gone.sqlite");
}

TEST_F(SafetyTest, RestoringAnOlderBackupMigratesItAndFailsItsInterruptedJobs) {
    addData(1);
    auto chosen = dir / "old.sqlite";
    // The three jobs cover a running one with params, a queued one without and a finished one.
    // They come from a backup, so no process is working on them, whatever their status says.
    dbtest::makeSchemaFile(
        chosen, 5,
        "INSERT INTO apps(id,name,created) VALUES(7,'Old','x'),(8,'Older','x');"
        "INSERT INTO jobs(id,kind,status,created,params) VALUES"
        "(1,'check','running','x','{}'),(2,'check','queued','x',NULL),(3,'check','done','x',NULL);");
    auto result = DataSafety::restore(*db, chosen.string());
    // The result describes the chosen file as it was, at schema 5. The open database is already at
    // the newest schema by then.
    EXPECT_EQ(result.restored.schema, 5);
    EXPECT_EQ(result.restored.apps, 2);
    EXPECT_EQ(DataSafety::schemaVersion(*db), Migrations::currentVersion);
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM apps").int_(), 2);

    auto files = DataSafety::list(path);
    // Two backups from one restore: before-restore holds the data that was replaced, and
    // before-v12 the restored schema 5 content before its update. The 12 is the current schema and
    // has to follow it.
    ASSERT_EQ(files.size(), 2u);
    std::set<std::string> reasons{files[0].reason, files[1].reason};
    EXPECT_EQ(reasons, (std::set<std::string>{"before-restore", "before-v12"}));
    EXPECT_EQ(result.replacedBackup.filename().string().find("-before-restore.sqlite") != std::string::npos,
              true);
    EXPECT_EQ(DataSafety::inspect(result.replacedBackup.string()).apps, 1);  // the replaced data is kept

    auto message = [&](int id) { return db->scalar("SELECT message FROM jobs WHERE id=?", {id}).string(); };
    auto status = [&](int id) { return db->scalar("SELECT status FROM jobs WHERE id=?", {id}).string(); };
    EXPECT_EQ(status(1), "failed");
    // Job 1, which was running and has params, is told that it can be resumed. Job 2, queued and
    // without params, gets the same reason without that sentence, and the finished job 3 stays as
    // it was.
    EXPECT_EQ(message(1),
              "Interrupted (restored from a backup taken while it ran). Resume picks up from the next cell.");
    EXPECT_EQ(status(2), "failed");
    EXPECT_EQ(message(2), "Interrupted (restored from a backup taken while it ran)");
    EXPECT_EQ(status(3), "done");
    // A failed job also gets an end time, so it does not look as if it were still going on.
    EXPECT_FALSE(db->scalar("SELECT finished FROM jobs WHERE id=1").isNull());
}

TEST_F(SafetyTest, RestoreIsRefusedWhileAnotherProcessRunsAJob) {
    addData(1);
    auto chosen = dir / "b.sqlite";
    dbtest::makeSchemaFile(chosen, 9);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The child does nothing but stay alive: the check needs a real process with an id other than
    // this one.
    pid_t child = ::fork();
    if (child == 0) {
        char byte = 1;
        (void)::write(ready[1], &byte, 1);
        for (;;) ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    // An id alone can be given to a new process later. Together with the start stamp it names this
    // very process.
    auto stamp = platform::processStartStamp(child);
    db->run("INSERT INTO jobs(kind,status,created,pid,pid_started) VALUES('check','running','x',?,?)",
            {child, stamp});

    EXPECT_EQ(
        errorOf([&] { DataSafety::restore(*db, chosen.string()); }),
        "Another Tessarine process is running a job on this database, so nothing was changed; let it finish "
        "or stop it, then restore again.");
    // The refusal comes before the safety backup, so it leaves no file behind, and the row count
    // below shows the data untouched.
    EXPECT_FALSE(std::filesystem::exists(backups));
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM apps").int_(), 1);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // The owner is gone: its row no longer blocks a restore.
    DataSafety::restore(*db, chosen.string());
    // The chosen file has no apps, so 0 shows that the restore now went through. The child had to
    // be waited for as well as killed: until then a dead process keeps its id and could still seem
    // to be there.
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM apps").int_(), 0);
}

TEST_F(SafetyTest, RunningJobsOfThisProcessOrOfAReusedIdDoNotBlockRestore) {
    auto chosen = dir / "b.sqlite";
    dbtest::makeSchemaFile(chosen, 9);
    // A job of this very process, with its true start stamp. It must not block, as the refusal is
    // meant for other processes.
    db->run("INSERT INTO jobs(kind,status,created,pid,pid_started) VALUES('check','running','x',?,?)",
            {::getpid(), platform::processStartStamp(::getpid())});
    // pid 1 exists, but its start is not the one recorded: the job's owner is gone.
    db->run("INSERT INTO jobs(kind,status,created,pid,pid_started) VALUES('check','running','x',1,12345)");
    EXPECT_NO_THROW(DataSafety::restore(*db, chosen.string()));
}

TEST_F(SafetyTest, RestoreFromAnUnreadableBackupLeavesTheContent) {
    addData(1);
    // restoreContent is the lower step, without the checks and the safety backup of restore. Its
    // message gives the whole path, where restore gives the name alone.
    EXPECT_EQ(errorOf([&] { db->restoreContent((dir / "missing.sqlite").string()); }),
              "Cannot open the backup at " + (dir / "missing.sqlite").string());
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM apps").int_(), 1);
}

TEST(DataSafetyLog, BackupsMigrationsAndRestoresAreLogged) {
    TempDir dir;
    // Log::shared is one object for the whole process, so it is pointed at this test's folder
    // before the first action that should be logged.
    Log::shared().configure(dir / "logs", "app");
    auto old = dir / "old.sqlite";
    dbtest::makeSchemaFile(old, 5);
    Database db(old.string());  // migrates with a safety backup
    auto chosen = dir / "b.sqlite";
    dbtest::makeSchemaFile(chosen, 9);
    auto result = DataSafety::restore(db, chosen.string());

    // Read after the restore, so the lines of both the opening update and the restore are among
    // the last ten.
    auto lines = Log::shared().tail(10);
    // Searches for a part of a line, so what stands before or after it is left open.
    auto has = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("INFO [app " + std::to_string(::getpid()) + "] backup written: wrenlow-"));
    EXPECT_TRUE(has("-before-v12.sqlite (before-v12)"));
    EXPECT_TRUE(has("schema update 5 \u2192 12: backed up first"));
    // Names the backup of the replaced data, so the log alone tells where to find it again.
    EXPECT_TRUE(has("restored b.sqlite: 0 apps, 0 keywords, 0 checks; previous data in " +
                    result.replacedBackup.filename().string()));
}

TEST_F(SafetyTest, RestoreRefusedOrStoppedBySQLiteReportsIt) {
    // Taken while the database has no apps. One is added afterwards, so a count of 1 at the end
    // means that the restore did not replace the content.
    auto backupFile = DataSafety::backup(*db, "manual");
    addData(1);
    // Inside an open transaction SQLite will not start the backup.
    std::string refused = errorOf([&] { db->transaction([&] { db->restoreContent(backupFile.string()); }); });
    // Here nothing was copied at all. A copy that starts and then breaks off is told with other
    // words, tested next.
    EXPECT_EQ(refused.rfind("Cannot restore: ", 0), 0u) << refused;
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM apps").int_(), 1);

    // A WAL database cannot take pages of another size: the copy stops.
    auto other = dir / "bigpages.sqlite";
    // The page size has to be set before the first table is created, since SQLite fixes it when it
    // writes the first page.
    dbtest::RawDB(other).exec("PRAGMA page_size=16384; CREATE TABLE t(x); INSERT INTO t VALUES(1);");
    std::string stopped = errorOf([&] { db->restoreContent(other.string()); });
    EXPECT_EQ(stopped.rfind("Restore stopped: ", 0), 0u) << stopped;
    // The copy had begun when it failed, yet the old content is whole: a stopped restore is rolled
    // back.
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM apps").int_(), 1);
}

// A backup killed part-way leaves its temporary copy (and journal) in the
// Backups folder: the next open removes them, but never a temporary copy
// that another process is writing right now, nor anything else there.
TEST(InterruptedBackups, TheNextOpenRemovesWhatAKilledBackupLeftAndNothingElse) {
    TempDir dir;
    const auto path = (dir / "wrenlow.sqlite").string();
    const auto backups = DataSafety::folder(path);
    std::filesystem::create_directories(backups);
    // One minute past the age limit. These leftovers have no lock file, so their age has to show
    // that nobody is writing them.
    const auto old = std::filesystem::file_time_type::clock::now() - DataSafety::interruptedAfter -
                     std::chrono::minutes(1);
    auto make = [&](const std::string& name, bool stale) {
        testsupport::writeFile(backups / name, "partial copy");
        if (stale) std::filesystem::last_write_time(backups / name, old);
    };
    // The pattern is a dot, the backup's name, .export- and eight hexadecimal digits in capitals,
    // with -journal after it for the journal.
    const std::vector<std::string> left = {
        ".wrenlow-2026-03-01T080000Z-before-v9.sqlite.export-0A1B2C3D",
        ".wrenlow-2026-03-01T080000Z-before-v9.sqlite.export-0A1B2C3D-journal",
        ".wrenlow-2026-03-02T080000Z-manual.sqlite.export-FFFFFFFF",
    };
    for (const auto& name : left) make(name, true);
    // Near misses of that pattern: seven digits, small letters, no leading dot, another database's
    // name. Each of them must be enough to keep the file.
    const std::vector<std::string> kept = {
        // Another process's backup being written now.
        ".wrenlow-2026-03-03T080000Z-before-v9.sqlite.export-12345678",
        // The backups themselves, and names that only look alike.
        "wrenlow-2026-03-01T080000Z-before-v9.sqlite",
        ".wrenlow-2026-03-01T080000Z-before-v9.sqlite.export-0A1B2C3",
        ".wrenlow-2026-03-01T080000Z-before-v9.sqlite.export-0a1b2c3d",
        "wrenlow-2026-03-01T080000Z-before-v9.sqlite.export-0A1B2C3D",
        ".other.sqlite.export-0A1B2C3D",
        "notes.txt",
    };
    // Only the first is left new, and its name fits, so its age alone protects it. The others are
    // old, so only their names can.
    for (std::size_t i = 0; i < kept.size(); ++i) make(kept[i], i > 0);
    // A link of that name is not what a backup leaves; what it points at stays.
    testsupport::writeFile(dir / "elsewhere", "not ours");
    std::filesystem::create_symlink(dir / "elsewhere",
                                    backups / ".wrenlow-2026-03-04T080000Z-manual.sqlite.export-ABCDEF01");

    // Opening the database is what cleans the folder; nothing is asked of DataSafety directly.
    Database db(path);
    for (const auto& name : left) EXPECT_FALSE(std::filesystem::exists(backups / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(backups / name)) << name;
    EXPECT_TRUE(
        std::filesystem::is_symlink(backups / ".wrenlow-2026-03-04T080000Z-manual.sqlite.export-ABCDEF01"));
    EXPECT_TRUE(std::filesystem::exists(dir / "elsewhere"));
    // The return value is the number of files removed. The open has already done the work, so a
    // second pass finds nothing.
    EXPECT_EQ(DataSafety::removeInterruptedBackups(path), 0);
}

namespace {

// The names of a backup's temporary files in the folder, sorted.
std::vector<std::string> temporaryFiles(const std::filesystem::path& backups) {
    std::vector<std::string> names;
    // With an error code, a folder that does not exist gives an empty list instead of an
    // exception. The polling below needs this, as it may look before the child has made the
    // folder.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(backups, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Also matches the lock file and the journal, whose names contain the same part.
        if (name.find(".export-") != std::string::npos) names.push_back(name);
    }
    // The order of a directory is not fixed, and lists taken at different times are compared as a
    // whole.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// A backup killed while it writes (a real child process, stopped mid-copy,
// then killed with SIGKILL) leaves its partial copy: the next open removes it
// at once, since nobody holds its lock any longer, while a copy whose writer
// still lives stays however the cleaning is asked.
TEST(InterruptedBackups, ACopyWhoseWriterWasKilledIsRemovedAtOnceAndALiveWritersStays) {
    TempDir dir;
    const auto path = (dir / "wrenlow.sqlite").string();
    const auto backups = DataSafety::folder(path);
    {
        // In a block of its own, so the connection is closed before the fork: an SQLite connection
        // must not be carried into a child process. The 24000 rows of 4096 random bytes make about
        // 98 MB.
        Database db(path);
        // Large enough that the copy takes a while to write.
        db.exec(
            "CREATE TABLE filler(b BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE "
            "i < 24000) INSERT INTO filler SELECT randomblob(4096) FROM n;");
    }
    pid_t writer = ::fork();
    if (writer == 0) {
        // The child must not let an exception reach the test runner, of which it holds a copy. It
        // ends through _exit, whatever happens here.
        try {
            Database db(path);
            DataSafety::backup(db, "before-v11");
        } catch (...) {
        }
        ::_exit(0);
    }
    ASSERT_GT(writer, 0);
    // Caught while its copy is being written, and frozen there.
    bool caught = false;
    // At most 200000 looks with a pause of 50 microseconds between them, so at least ten seconds
    // before giving up. A short pause is needed to catch the copy before it is finished.
    for (int i = 0; i < 200000 && !caught; ++i) {
        auto names = temporaryFiles(backups);
        // A lock file alone does not show that the copy has been started, so a second temporary
        // file must be there too.
        const bool copying = std::any_of(names.begin(), names.end(),
                                         [](const std::string& n) { return n.ends_with(".lock"); }) &&
                             names.size() >= 2;
        if (copying) {
            ::kill(writer, SIGSTOP);
            caught = true;
        } else {
            ::usleep(50);
        }
    }
    ASSERT_TRUE(caught) << "the copy was never seen being written";
    // The list taken while the writer is frozen is the yardstick for the two comparisons that
    // follow.
    const auto during = temporaryFiles(backups);
    ASSERT_GE(during.size(), 2u);

    // Its writer lives: the copy stays, though another process's open cleans.
    EXPECT_EQ(DataSafety::removeInterruptedBackups(path), 0);
    EXPECT_EQ(temporaryFiles(backups), during);

    ::kill(writer, SIGKILL);
    int status = 0;
    // After this the process is fully gone and the system has released its locks, so the cleaning
    // below cannot come too early.
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    // Had the writer ended by itself, the backup would be finished and the rest would prove
    // nothing.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(temporaryFiles(backups), during);  // a killed writer removes nothing itself

    // Right after the kill, the next open removes the copy, its journal and
    // its lock file, and nothing else.
    { Database db(path); }
    // The files are only moments old, so it is the free lock and not their age that lets them be
    // removed.
    EXPECT_EQ(temporaryFiles(backups), std::vector<std::string>{});
    // The partial copy never appears as a backup the user could choose.
    EXPECT_TRUE(DataSafety::list(path).empty());
}

// A finished backup leaves no lock file, and one that fails removes its own.
TEST(InterruptedBackups, AFinishedBackupLeavesNoLockFile) {
    TempDir dir;
    const auto path = (dir / "wrenlow.sqlite").string();
    Database db(path);
    DataSafety::backup(db, "manual");
    // The helper also finds lock files, so an empty list covers the copy, its journal and its
    // lock.
    EXPECT_EQ(temporaryFiles(DataSafety::folder(path)), std::vector<std::string>{});
    EXPECT_EQ(DataSafety::list(path).size(), 1u);
}

// An update killed after its safety backup (a real child process, killed
// with SIGKILL before the update commits) is started again by the next open:
// the file is still as it was, and the new backup takes the place of the
// earlier one instead of piling a second full copy beside it.
TEST(UpdateBackups, AnUpdateStartedAgainAfterAKillKeepsOneBackupOfItsStep) {
    TempDir dir;
    const auto path = dir / "wrenlow.sqlite";
    // Enough duplicates that the update takes a while.
    std::string sql = "INSERT INTO apps(id,name,created) VALUES(1,'A','x');";
    // (i+1)/2 is a division of integers: rows 1 and 2 both get phrase 1, rows 3 and 4 phrase 2.
    // The 1000 keywords thus share 500 labels, two to each.
    sql +=
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 1000) "
        "INSERT INTO keywords(id,app_id,label,created) SELECT i, 1, 'phrase ' || ((i+1)/2), 'x' FROM n;";
    // Row i belongs to keyword 1 + i % 1000 and to day i / 1000, so each keyword has one check on
    // each of 80 days, 80000 in all.
    sql +=
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < 79999) "
        "INSERT INTO checks(keyword_id,storefront,store,day,checked_at,term) "
        "SELECT 1 + i % 1000, 'us', 'ios', 'd' || (i / 1000), 'x', 't' FROM n;";
    dbtest::makeSchemaFile(path, 9, sql);
    // The mode is stored in the file, so the updating child and the later open both work with a
    // log.
    dbtest::RawDB(path).exec("PRAGMA journal_mode=WAL");

    // Frozen once it has marked its backup, before the update commits.
    const auto [updater, caught] = dbtest::updateCaughtAtItsBackup(path, SIGSTOP);
    ASSERT_GT(updater, 0);
    ASSERT_TRUE(caught) << "the update never marked its backup";
    ::kill(updater, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(updater, &status, 0), updater);
    // The version is unchanged, so the update had not been committed when the process died.
    // Otherwise the next open would have nothing to start again.
    ASSERT_EQ(dbtest::RawDB(path).text("SELECT MAX(v) FROM schema_version"), "9");
    const auto first = DataSafety::list(path.string());
    // One backup, from the attempt that was killed. The count after the second attempt is measured
    // against it.
    ASSERT_EQ(first.size(), 1u);

    Database db(path.string());
    EXPECT_EQ(db.scalar("SELECT MAX(v) FROM schema_version").int_(), Migrations::currentVersion);
    // The mark is a row in settings that names the backup while the update is under way. It has to
    // go when the update is done, or a later one would take the file for a leftover of its own.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM settings WHERE key=?", {DataSafety::updateBackupKey}).int_(),
              0);
    const auto kept = DataSafety::list(path.string());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().reason, "before-v" + std::to_string(Migrations::currentVersion));
    // The copy that stays is the whole file as it was before the update.
    const auto inside = DataSafety::inspect(kept.front().url.string());
    EXPECT_EQ(inside.schema, 9);
    // The counts are those of the data built above, before the update dealt with the duplicates:
    // the backup that remains is complete and not a half-finished one.
    EXPECT_EQ(inside.keywords, 1000);
    EXPECT_EQ(inside.checks, 80000);
}

// A mark that names no backup of that update (another step's, a file that is
// gone, a name that is no backup's) removes nothing.
TEST(UpdateBackups, AMarkThatNamesNoBackupOfTheStepRemovesNothing) {
    TempDir dir;
    const auto path = dir / "wrenlow.sqlite";
    const auto backups = DataSafety::folder(path.string());
    std::filesystem::create_directories(backups);
    const std::string other = "wrenlow-2026-01-01T000000Z-before-v9.sqlite";
    // Fits the step and its name is right, but the file is never written: this is the case of a
    // backup that is gone.
    const std::string same =
        "wrenlow-2026-01-02T000000Z-before-v" + std::to_string(Migrations::currentVersion) + ".sqlite";
    testsupport::writeFile(backups / other, "kept");
    testsupport::writeFile(backups / "notes.txt", "kept");
    const std::string to = std::to_string(Migrations::currentVersion);
    // A mark holds the old schema, the new schema and the name of the file. The last one puts a
    // folder part before the name, which must not lead the removal out of the Backups folder.
    for (const std::string& mark :
         {"8 9 " + other, "9 " + to + " " + same, "9 " + to + " notes.txt", "9 " + to + " ../" + other}) {
        SCOPED_TRACE(mark);
        // Each mark needs a database that still has its update ahead, so the file is made anew at
        // schema 9. The Backups folder is kept from round to round.
        std::filesystem::remove(path);
        // The key is written out here and has to be the same as DataSafety::updateBackupKey. If
        // that changed alone, the mark would go unread and the test would pass without testing it.
        dbtest::makeSchemaFile(path, 9,
                               "INSERT INTO settings(key,value) VALUES('update_backup','" + mark + "');");
        { Database db(path.string()); }
        EXPECT_TRUE(std::filesystem::exists(backups / other));
        EXPECT_TRUE(std::filesystem::exists(backups / "notes.txt"));
    }
}
