#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <iostream>
#include <memory>
#include <set>
#include <thread>

#include "ChildProcess.h"
#include "DatabaseTestSupport.h"
#include "Errors.h"
#include "SmallDisk.h"
#include "TempDir.h"
#include "stillbrook/db/DataHome.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/DatabasePath.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/FileError.h"

using namespace stillbrook;
using testsupport::ScopedEnv;
using testsupport::SmallDisk;
using testsupport::TempDir;

namespace {

std::string errorOf(const std::function<void()>& body) {
    return testsupport::errorOf<DBError>(body);
}

class DatabaseTest : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<Database> db = std::make_unique<Database>((dir / "wrenlow.sqlite").string());
};

}  // namespace

TEST(DatabaseOpen, NewFileInMissingFoldersIsPrivateWalWithForeignKeysAndCurrentSchema) {
    TempDir dir;
    auto path = dir / "a" / "b" / "wrenlow.sqlite";
    Database db(path.string());
    EXPECT_EQ(db.path(), path.string());
    EXPECT_EQ(db.scalar("PRAGMA journal_mode").string(), "wal");
    EXPECT_EQ(db.scalar("PRAGMA foreign_keys").int_(), 1);
    EXPECT_EQ(db.scalar("PRAGMA busy_timeout").int_(), 5000);
    EXPECT_EQ(DataSafety::schemaVersion(db), Migrations::currentVersion);
    EXPECT_EQ(dbtest::modeOf(dir / "a"), 0700u);
    EXPECT_EQ(dbtest::modeOf(dir / "a" / "b"), 0700u);
    EXPECT_EQ(dbtest::modeOf(path), 0600u);
    db.run("INSERT INTO settings(key,value) VALUES('x','y')");  // makes the WAL file appear
    EXPECT_EQ(dbtest::modeOf(path.string() + "-wal"), 0600u);
}

// A file standing where the database's folder should be is told before
// anything is made, as the other places that cannot hold it are.
TEST(DatabaseOpen, FolderThatCannotBeMadeIsToldBeforeAnythingIsMade) {
    TempDir dir;
    testsupport::writeFile(dir / "file", "x");
    for (const auto& path : {dir / "file" / "wrenlow.sqlite", dir / "file" / "deeper" / "wrenlow.sqlite"}) {
        EXPECT_EQ(errorOf([&] { Database db(path.string()); }),
                  "Tessarine cannot create the folder " + (dir / "file").string() +
                      " (a file stands where a folder should be). Nothing was changed.")
            << path;
    }
    EXPECT_EQ(testsupport::readFile(dir / "file"), "x");
}

TEST(DatabaseOpen, UnopenableFileNamesThePath) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.sqlite");
    auto path = (dir / "folder.sqlite").string();
    EXPECT_EQ(errorOf([&] { Database db(path); }),
              path + " is a folder, not a database file. Nothing was changed.");
}

TEST_F(DatabaseTest, ValuesReadBackByTheirStoredType) {
    db->exec("CREATE TABLE t(a, b, c, d, e)");
    db->run("INSERT INTO t VALUES(?,?,?,?,x'00ff')", {7, 2.5, "text", nullptr});
    auto row = db->one("SELECT * FROM t");
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)["a"], SQLValue::integer(7));
    EXPECT_EQ((*row)["b"], SQLValue::real(2.5));
    EXPECT_EQ((*row)["c"], SQLValue::text("text"));
    EXPECT_TRUE((*row)["d"].isNull());
    EXPECT_TRUE((*row)["e"].isNull());  // a BLOB reads as null
    EXPECT_EQ(row->size(), 5u);
}

TEST_F(DatabaseTest, LaterColumnOfTheSameNameWins) {
    auto rows = db->query("SELECT 1 AS x, 2 AS x");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].size(), 1u);
    EXPECT_EQ(rows[0].int_("x"), 2);
}

TEST_F(DatabaseTest, EachHandsOverTheRowsInOrderLikeQuery) {
    db->exec("CREATE TABLE t(n, label)");
    for (int n = 1; n <= 3; ++n)
        db->run("INSERT INTO t VALUES(?,?)", {n, n == 2 ? SQLValue() : SQLValue("x")});
    std::vector<Row> seen;
    db->each("SELECT n, label, n AS n FROM t WHERE n>=? ORDER BY n", {1},
             [&](Row&& row) { seen.push_back(std::move(row)); });
    EXPECT_EQ(seen, db->query("SELECT n, label, n AS n FROM t WHERE n>=? ORDER BY n", {1}));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].size(), 2u);
    EXPECT_EQ(seen[1].name(0), "n");
    EXPECT_EQ(seen[1].name(1), "label");
    EXPECT_EQ(seen[1].int_("n"), 2);
    EXPECT_TRUE(seen[1]["label"].isNull());
    EXPECT_EQ(seen[2].str("label"), "x");
}

TEST_F(DatabaseTest, EachPassesOnTheVisitorsErrorAndEndsTheStatement) {
    db->exec("CREATE TABLE t(n)");
    db->run("INSERT INTO t VALUES(1),(2),(3)");
    int visited = 0;
    EXPECT_EQ(errorOf([&] {
                  db->each("SELECT n FROM t ORDER BY n", {}, [&](Row&&) {
                      if (++visited == 2) throw DBError("stop here");
                  });
              }),
              "stop here");
    EXPECT_EQ(visited, 2);
    // The statement is gone: the table can be changed and read again.
    db->exec("DROP TABLE t");
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM sqlite_master WHERE name='t'").int_(), 0);
}

TEST_F(DatabaseTest, EmptyResultsAndRowIdsAndChangeCounts) {
    EXPECT_TRUE(db->scalar("SELECT name FROM folders").isNull());
    EXPECT_FALSE(db->one("SELECT name FROM folders"));
    auto first = db->run("INSERT INTO folders(name) VALUES(?)", {"A"});
    auto second = db->run("INSERT INTO folders(name) VALUES(?)", {"B"});
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(db->runCount("UPDATE folders SET sort=1 WHERE name=?", {"none"}), 0);
    EXPECT_EQ(db->runCount("UPDATE folders SET sort=1"), 2);
    EXPECT_EQ(db->query("SELECT * FROM folders ORDER BY id").size(), 2u);
}

TEST_F(DatabaseTest, SurplusArgumentsAreIgnoredAndMissingOnesBindNull) {
    db->exec("CREATE TABLE t(a, b)");
    db->run("INSERT INTO t VALUES(?, ?)", {1, 2, 3, 4});
    db->run("INSERT INTO t VALUES(?, ?)", {5});
    auto rows = db->query("SELECT a, b FROM t ORDER BY a");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].int_("b"), 2);
    EXPECT_TRUE(rows[1]["b"].isNull());
}

TEST_F(DatabaseTest, EveryValueIsBoundNeverSpliced) {
    std::string hostile = "x'); DROP TABLE folders; --";
    db->run("INSERT INTO folders(name) VALUES(?)", {hostile});
    EXPECT_EQ(db->scalar("SELECT name FROM folders").string(), hostile);
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM sqlite_master WHERE name='folders'").int_(), 1);
}

TEST_F(DatabaseTest, ErrorsJoinSQLitesMessageAndTheStartOfTheStatement) {
    std::string longTail(300, 'x');
    // Preparation: 160 characters of the statement (multi-byte characters
    // count once), an ellipsis where it was cut.
    std::string bad = "SELEKT \u00e9\u00e9 " + longTail;
    std::string prepared = errorOf([&] { db->query(bad); });
    auto dash = prepared.find(" \u2014 ");
    ASSERT_NE(dash, std::string::npos) << prepared;
    EXPECT_EQ(prepared.substr(dash + 5), "SELEKT \u00e9\u00e9 " + longTail.substr(0, 150) + "\u2026");

    // A failing step: 120 characters.
    std::string insert =
        "INSERT INTO keywords(app_id,label,created) VALUES(999,NULL,'d') /*" + longTail + "*/";
    std::string stepped = errorOf([&] { db->run(insert); });
    EXPECT_EQ(stepped,
              "NOT NULL constraint failed: keywords.label \u2014 " + insert.substr(0, 120) + "\u2026");

    // A script, whole when it is short enough.
    EXPECT_EQ(errorOf([&] { db->exec("CREATE TABLE folders(x)"); }),
              "table folders already exists \u2014 CREATE TABLE folders(x)");
}

// The statement in a message (for the log) is one line: its line breaks and
// indents are single spaces, counted as such. The user's sentence names no
// statement and ends with a full stop, so a sentence joined after it starts a
// sentence of its own; the error carries SQLite's extended code.
TEST_F(DatabaseTest, TheStatementIsOneLineAndTheSentenceEnds) {
    const std::string insert =
        "INSERT INTO keywords(app_id,label,created)\n"
        "  VALUES(999,NULL,'d')\n"
        "ON CONFLICT DO NOTHING  \n";
    try {
        db->run(insert);
        FAIL() << "written";
    } catch (const DBError& error) {
        EXPECT_EQ(
            error.description(),
            "NOT NULL constraint failed: keywords.label \u2014 INSERT INTO keywords(app_id,label,created) "
            "VALUES(999,NULL,'d') ON CONFLICT DO NOTHING");
        EXPECT_EQ(error.sqliteCode(), 1299);  // SQLITE_CONSTRAINT_NOTNULL
        EXPECT_FALSE(error.isBusy());
        // The user's sentence names no statement.
        EXPECT_EQ(error.plainSentence(),
                  "Database error: NOT NULL constraint failed: keywords.label, so nothing was changed.");
        const std::string joined =
            PartlyWrittenError(PlainError::describeAfterPart(error),
                               "Imported 3 readings before the failure; those rows stay.")
                .plainSentence();
        EXPECT_EQ(joined,
                  "Database error: NOT NULL constraint failed: keywords.label, so the rest was not written. "
                  "Imported 3 readings before the failure; those rows stay.");
    }
    const std::string script = "CREATE TABLE folders(\n  x\n);\n\nSELECT 1;";
    EXPECT_EQ(errorOf([&] { db->exec(script); }),
              "table folders already exists \u2014 CREATE TABLE folders( x ); SELECT 1;");

    // The cut falls on whole characters, counting the spaces that stand for white space.
    std::string wide;
    for (int i = 0; i < 100; ++i) wide += "\u00e9\n";
    std::string cut = errorOf([&] { db->query("SELEKT " + wide); });
    std::string expected = "SELEKT ";
    for (int i = 0; i < 76; ++i) expected += "\u00e9 ";
    EXPECT_EQ(cut.substr(cut.find(" \u2014 ") + 5), expected + "\u00e9\u2026");  // 160 characters

    // The layer's own sentences keep their own ending.
    EXPECT_EQ(DBError("That is the database in use; choose a backup.").plainSentence(),
              "Database error: That is the database in use; choose a backup.");
    EXPECT_EQ(DBError("No template").plainSentence(), "Database error: No template.");
    EXPECT_EQ(DBError("no \u2014 UPDATE jobs SET progress=? WHERE id=?", 1811).plainSentence(),
              "Database error: no, so nothing was changed.");
}

// A write that may be kept for later runs only when the write lock comes
// within its bound: beside another process's transaction it gives up after
// the bound (not the busy time-out) with nothing run; free, it commits;
// inside this thread's transaction it is a savepoint; and a body's failure
// rolls back and goes on to the caller.
TEST_F(DatabaseTest, ATransactionWithinABoundRunsOnlyWhenTheLockComesInTime) {
    const std::string path = (dir / "wrenlow.sqlite").string();
    {
        ChildProcess holder({"/usr/bin/sqlite3", path});
        holder.send("BEGIN IMMEDIATE;");
        holder.send("SELECT 'holding';");
        ASSERT_EQ(holder.readLine(), "holding");
        for (int bound : {0, 300}) {
            bool ran = false;
            const auto start = std::chrono::steady_clock::now();
            EXPECT_FALSE(db->transactionWithin(std::chrono::milliseconds(bound), [&] { ran = true; }));
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_FALSE(ran);
            EXPECT_LT(seconds, 2.5) << bound;  // the busy time-out is 5 s
        }
        // The connection's own time-out is as it was: a plain write waits it out.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(db->run("INSERT INTO folders(name) VALUES('late')"), DBError);
        EXPECT_GT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 4.0);
        holder.send("ROLLBACK;");
        holder.send(".quit");
        EXPECT_EQ(holder.wait(), 0);
    }
    EXPECT_TRUE(db->transactionWithin(std::chrono::milliseconds(0),
                                      [&] { db->run("INSERT INTO folders(name) VALUES('a')"); }));
    db->transaction([&] {
        db->run("INSERT INTO folders(name) VALUES('b')");
        EXPECT_THROW(db->transactionWithin(std::chrono::milliseconds(0),
                                           [&] {
                                               db->run("INSERT INTO folders(name) VALUES('undone')");
                                               throw std::runtime_error("stop");
                                           }),
                     std::runtime_error);
        EXPECT_TRUE(db->transactionWithin(std::chrono::milliseconds(0),
                                          [&] { db->run("INSERT INTO folders(name) VALUES('c')"); }));
    });
    std::vector<std::string> names;
    for (const auto& row : db->query("SELECT name FROM folders ORDER BY id"))
        names.push_back(*row.str("name"));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
}

// Another process holds a write transaction beyond the busy time-out: the
// write fails with SQLite's busy code, changes nothing, and says so in one
// plain sentence instead of SQLite's words and the statement.
TEST_F(DatabaseTest, AWriteWhileAnotherProcessHoldsTheFileSaysSoInOneSentence) {
    const std::string path = (dir / "wrenlow.sqlite").string();
    ChildProcess holder({"/usr/bin/sqlite3", path});
    holder.send(".timeout 5000");
    holder.send("BEGIN IMMEDIATE;");
    holder.send("INSERT INTO folders(name) VALUES('theirs');");
    holder.send("SELECT 'holding';");
    ASSERT_EQ(holder.readLine(), "holding");

    db->exec("PRAGMA busy_timeout=200");
    try {
        db->run("INSERT INTO folders(name) VALUES('ours')");
        FAIL() << "written under another writer's transaction";
    } catch (const DBError& error) {
        EXPECT_TRUE(error.isBusy()) << error.sqliteCode();
        EXPECT_EQ(error.sqliteCode() & 0xff, 5);  // SQLITE_BUSY
        EXPECT_EQ(error.plainSentence(),
                  "Another Tessarine process is using the database, so nothing was changed; try again in a "
                  "moment.");
        EXPECT_EQ(PlainError::describe(error), error.plainSentence());
    }
    std::string began =
        errorOf([&] { db->transaction([&] { db->run("INSERT INTO folders(name) VALUES('ours')"); }); });
    EXPECT_EQ(began.rfind("database is locked", 0), 0u) << began;

    holder.closeInput();  // the holder ends, its transaction rolled back
    EXPECT_EQ(holder.wait(), 0);
    db->run("INSERT INTO folders(name) VALUES('ours')");
    EXPECT_EQ(db->scalar("SELECT group_concat(name) FROM folders").string(), "ours");
}

// What a failure means is told by SQLite's code, in the user's words: what
// happened, what was not saved (named by a caller that knows it), and what to
// do; the statement never shows. Inside work that wrote part, the cause says
// that the rest was not written.
TEST(DatabaseErrors, EachCodeReachesTheUserInTheirWords) {
    struct Case {
        int code;
        std::string text;
        std::string sentence;
        std::string keyword;    // with "the keyword" named by the caller
        std::string afterPart;  // as the cause of a partly written import
    } cases[] = {
        {13, "database or disk is full \u2014 INSERT INTO keywords(app_id,label) VALUES(?,?)",
         "The disk that holds the database is full, so nothing was saved. Free some space and try again.",
         "The disk that holds the database is full, so the keyword was not saved. Free some space and try "
         "again.",
         "The disk that holds the database is full, so the rest was not saved. Free some space and try "
         "again."},
        {5, "database is locked \u2014 INSERT INTO instruments VALUES(?)",
         "Another Tessarine process is using the database, so nothing was changed; try again in a moment.",
         "Another Tessarine process is using the database, so nothing was changed; try again in a moment.",
         "Another Tessarine process is using the database, so the rest was not written; try again in a "
         "moment."},
        {1288, "attempt to write a readonly database \u2014 INSERT INTO keywords(label) VALUES(?)",
         "The database file or the folder that holds it cannot be written, so nothing was saved. Let "
         "Tessarine "
         "write to that folder and try again.",
         "The database file or the folder that holds it cannot be written, so the keyword was not saved. Let "
         "Tessarine write to that folder and try again.",
         "The database file or the folder that holds it cannot be written, so the rest was not saved. Let "
         "Tessarine write to that folder and try again."},
        {14, "unable to open database file \u2014 PRAGMA journal_mode=WAL",
         "The database file or the folder that holds it cannot be written, so nothing was saved. Let "
         "Tessarine "
         "write to that folder and try again.",
         "The database file or the folder that holds it cannot be written, so the keyword was not saved. Let "
         "Tessarine write to that folder and try again.",
         "The database file or the folder that holds it cannot be written, so the rest was not saved. Let "
         "Tessarine write to that folder and try again."},
        {4874, "disk I/O error \u2014 PRAGMA journal_mode=WAL",
         "The disk that holds the database failed to read or write, so nothing was changed. Check the disk "
         "and try again.",
         "The disk that holds the database failed to read or write, so nothing was changed. Check the disk "
         "and try again.",
         "The disk that holds the database failed to read or write, so the rest was not written. Check the "
         "disk and try again."},
        // Words alone decide nothing.
        {1, "disk is full of readonly words \u2014 SELECT 1",
         "Database error: disk is full of readonly words, so nothing was changed.",
         "Database error: disk is full of readonly words, so nothing was changed.",
         "Database error: disk is full of readonly words, so the rest was not written."},
    };
    for (const auto& c : cases) {
        const DBError error(c.text, c.code);
        EXPECT_EQ(error.plainSentence(), c.sentence) << c.code;
        EXPECT_EQ(PlainError::describe(error), c.sentence) << c.code;
        EXPECT_EQ(error.sentenceFor("the keyword"), c.keyword) << c.code;
        // Named by the road that was writing it, the error says so to
        // whoever describes it, and is still the same failure.
        const DBError named = error.naming("the keyword");
        EXPECT_EQ(PlainError::describe(named), c.keyword) << c.code;
        EXPECT_EQ(named.sqliteCode(), c.code);
        EXPECT_EQ(named.description(), c.text);
        EXPECT_EQ(PlainError::describeAfterPart(named), c.afterPart) << c.code;
        EXPECT_EQ(PlainError::describeAfterPart(error), c.afterPart) << c.code;
        for (const char* sql : {"INSERT", "PRAGMA", "SELECT", "\u2014"})
            EXPECT_EQ(error.plainSentence().find(sql), std::string::npos) << c.code << " " << sql;
    }
    // A failed read or open says what it could not do, never that nothing
    // was saved, whatever a caller names.
    const struct {
        int code;
        DBError::Work work;
        std::string sentence;
    } undone[] = {
        {1288, DBError::Work::reading,
         "The database file or the folder that holds it cannot be written, so Tessarine could not read it. "
         "Let Tessarine write to that folder and try again."},
        {14, DBError::Work::opening,
         "The database file or the folder that holds it cannot be written, so Tessarine could not open it. "
         "Let Tessarine write to that folder and try again."},
        {13, DBError::Work::reading,
         "The disk that holds the database is full, so Tessarine could not read it. Free some space and try "
         "again."},
        {5, DBError::Work::reading,
         "Another Tessarine process is using the database, so Tessarine could not read it; try again in a "
         "moment."},
        {4874, DBError::Work::opening,
         "The disk that holds the database failed to read or write, so Tessarine could not open it. Check "
         "the "
         "disk and try again."},
    };
    for (const auto& c : undone) {
        const DBError error = DBError("failure \u2014 SELECT 1", c.code).during(c.work);
        EXPECT_EQ(error.plainSentence(), c.sentence) << c.code;
        EXPECT_EQ(error.naming("the keyword").plainSentence(), c.sentence) << c.code;
        EXPECT_EQ(error.sqliteCode(), c.code);
    }
    // A statement that reads is told as a read by the layer itself.
    {
        TempDir dir;
        Database db((dir / "w.sqlite").string());
        try {
            db.query("SELECT nothing FROM nowhere");
            ADD_FAILURE() << "read a table that is not there";
        } catch (const DBError& error) {
            EXPECT_EQ(error.work(), DBError::Work::reading);
        }
        try {
            db.run("INSERT INTO nowhere VALUES(1)");
            ADD_FAILURE() << "wrote a table that is not there";
        } catch (const DBError& error) {
            EXPECT_EQ(error.work(), DBError::Work::unknown);
        }
    }
    // The layer's own sentence stands, and another error is its own cause.
    EXPECT_EQ(PlainError::describeAfterPart(DBError("No template")), "Database error: No template.");
    EXPECT_EQ(PlainError::describeAfterPart(std::runtime_error("bad row")), PlainError::unexpectedSentence);
}

// A real full disk, and a real read-only folder, reach the user the same way.
// What stands at a path decides whether it can hold the database, and the
// open says what it is before anything is made there: each kind of file
// has its sentence, and the places that can hold one pass.
TEST(DatabasePaths, WhatStandsAtThePathIsToldBeforeAnythingIsMade) {
    TempDir dir;
    std::filesystem::create_directories(dir / "folder.sqlite");
    ASSERT_EQ(::mkfifo((dir / "pipe.sqlite").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir / "pipe.sqlite", dir / "link.sqlite");
    testsupport::writeFile(dir / "plain.sqlite", "");
    // Files that hold something else: SQLite's own words would be "file is
    // not a database", which says nothing of what is there.
    testsupport::writeFile(dir / "picture.sqlite", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    testsupport::writeFile(dir / "notes.sqlite", "shopping list\nmilk\n");
    testsupport::writeFile(dir / "short.sqlite", std::string("SQLite", 6));
    std::filesystem::create_symlink(dir / "gone.sqlite", dir / "dangling.sqlite");
    std::filesystem::create_symlink(dir / "loop.sqlite", dir / "loop.sqlite");
    { Database real((dir / "real.sqlite").string()); }
    // SQLite files that are no database of this program's to open: another
    // program's tables, a damaged file, a newer build's, one of two names.
    dbtest::RawDB(dir / "recipes.sqlite")
        .exec("CREATE TABLE recipes(name TEXT); INSERT INTO recipes VALUES('soup')");
    dbtest::RawDB(dir / "view.sqlite").exec("CREATE VIEW answer AS SELECT 42");
    dbtest::RawDB(dir / "empty.sqlite").exec("CREATE TABLE t(x); DROP TABLE t");
    dbtest::makeSchemaFile(dir / "older.sqlite", 9);
    dbtest::makeSchemaFile(dir / "newer.sqlite", Migrations::currentVersion + 1);
    // This program's tables under another program's version table.
    dbtest::makeSchemaFile(dir / "unversioned.sqlite", 1);
    dbtest::RawDB(dir / "unversioned.sqlite")
        .exec("DROP TABLE schema_version; CREATE TABLE schema_version(n)");
    testsupport::writeFile(dir / "damaged.sqlite",
                           std::string("SQLite format 3\0", 16) + std::string(4080, 'x'));
    { Database twice((dir / "twice.sqlite").string()); }
    ASSERT_EQ(::link((dir / "twice.sqlite").c_str(), (dir / "second.sqlite").c_str()), 0);
    // A file its owner may not read (root reads every file, so only a user
    // meets it).
    testsupport::writeFile(dir / "shut.sqlite", "x");
    std::filesystem::permissions(dir / "shut.sqlite", std::filesystem::perms::none);
    const bool readsEverything = ::access((dir / "shut.sqlite").c_str(), R_OK) == 0;
    // Names the file system takes whose "-journal" would pass its 255 bytes
    // (a new one, a file another tool made), and a short link to such a
    // name, which SQLite and the shared pace name their files beside.
    const auto named = [](std::size_t bytes) { return std::string(bytes - 7, 'n') + ".sqlite"; };
    testsupport::writeFile(dir / named(250), "");
    std::filesystem::create_symlink(dir / named(250), dir / "to-long.sqlite");
    const auto tooLong = [&](const std::filesystem::path& path) {
        return TextTools::nameInSentence(path.string()) +
               " is a name too long for the files the database needs beside it (at most 247 bytes a name, "
               "so that each of theirs stays within the file system's 255), so no database can be kept "
               "there. Nothing was changed.";
    };
    struct Case {
        std::string path;
        std::optional<std::string> said;
    };
    const std::string nothing = " Nothing was changed.";
    const Case cases[] = {
        {(dir / "folder.sqlite").string(),
         (dir / "folder.sqlite").string() + " is a folder, not a database file." + nothing},
        {(dir / "folder.sqlite/").string(),
         (dir / "folder.sqlite/").string() + " is a folder, not a database file." + nothing},
        {(dir / "pipe.sqlite").string(),
         (dir / "pipe.sqlite").string() + " is a named pipe, not a database file." + nothing},
        {(dir / "link.sqlite").string(),
         (dir / "link.sqlite").string() + " is a named pipe, not a database file." + nothing},
        {"/dev/null", "/dev/null is a device, not a database file." + nothing},
        {(dir / "plain.sqlite").string(), std::nullopt},
        {(dir / "new.sqlite").string(), std::nullopt},
        {(dir / "a" / "b" / "new.sqlite").string(), std::nullopt},
        {(dir / "picture.sqlite").string(),
         (dir / "picture.sqlite").string() + " is a PNG image, not a database file." + nothing},
        {(dir / "notes.sqlite").string(),
         (dir / "notes.sqlite").string() + " is a text file, not a database file." + nothing},
        {(dir / "short.sqlite").string(),
         (dir / "short.sqlite").string() + " is a text file, not a database file." + nothing},
        {(dir / "dangling.sqlite").string(), (dir / "dangling.sqlite").string() + " is a link to " +
                                                 (dir / "gone.sqlite").string() + ", which is not there." +
                                                 nothing},
        {(dir / "loop.sqlite").string(), (dir / "loop.sqlite").string() +
                                             " is a link that leads round in a circle, not a database file." +
                                             nothing},
        {(dir / "shut.sqlite").string(),
         readsEverything ? std::nullopt
                         : std::optional<std::string>((dir / "shut.sqlite").string() +
                                                      " is a file that Tessarine is not allowed to read, so "
                                                      "it cannot open it." +
                                                      nothing)},
        {(dir / "real.sqlite").string(), std::nullopt},
        {(dir / "empty.sqlite").string(), std::nullopt},
        {(dir / "older.sqlite").string(), std::nullopt},
        {(dir / "recipes.sqlite").string(),
         (dir / "recipes.sqlite").string() +
             " is another program's database, not a Tessarine database file." + nothing},
        {(dir / "view.sqlite").string(),
         (dir / "view.sqlite").string() + " is another program's database, not a Tessarine database file." +
             nothing},
        {(dir / "unversioned.sqlite").string(),
         (dir / "unversioned.sqlite").string() +
             " is another program's database, not a Tessarine database file." + nothing},
        {(dir / "damaged.sqlite").string(), (dir / "damaged.sqlite").string() +
                                                " is a damaged database file, which Tessarine cannot open." +
                                                nothing},
        {(dir / "newer.sqlite").string(),
         Migrations::newerSchemaMessage(Migrations::currentVersion + 1, Migrations::currentVersion)},
        {(dir / "second.sqlite").string(), DatabasePath::hardLinkSentence((dir / "second.sqlite").string())},
        {(dir / "twice.sqlite").string(), DatabasePath::hardLinkSentence((dir / "twice.sqlite").string())},
        // The system finds nothing at a path that goes back out of a folder
        // that is not there; the words alone would name dir/x.sqlite.
        {(dir / "gone" / ".." / "x.sqlite").string(),
         (dir / "gone" / ".." / "x.sqlite").string() + " names no file: it goes back out of the folder " +
             (dir / "gone").string() + ", which is not there." + nothing},
        {(dir / "folder.sqlite" / ".." / "x.sqlite").string(), std::nullopt},
        {(dir / named(247)).string(), std::nullopt},
        {(dir / named(248)).string(), tooLong(dir / named(248))},
        {(dir / named(255)).string(), tooLong(dir / named(255))},
        {(dir / named(250)).string(), tooLong(dir / named(250))},
        {(dir / "to-long.sqlite").string(), tooLong(dir / "to-long.sqlite")},
        {(dir / "new" / named(254)).string(), tooLong(dir / "new" / named(254))},
        {(dir / named(256)).string(),
         TextTools::nameInSentence((dir / named(256)).string()) +
             " is a name longer than the file system allows (at most 255 bytes a name), so no database "
             "can be kept there." +
             nothing},
        {":memory:", std::nullopt},
        // SQLite would open a throw-away database, and nothing would be kept.
        {"", "No database file was named (the path is empty), so Tessarine has nowhere to keep its data." +
                 nothing},
    };
    for (const auto& c : cases) {
        if (c.path == (dir / "shut.sqlite").string() && readsEverything) continue;
        const auto refusal = DatabasePath::refusal(c.path);
        EXPECT_EQ(refusal ? std::optional<std::string>(refusal->plainSentence()) : std::nullopt, c.said)
            << c.path;
        if (!c.said) continue;
        EXPECT_EQ(testsupport::errorOf<DBError>([&] { Database opened(c.path); }), *c.said) << c.path;
    }
    // The refused pipe was never opened (an open would wait for a writer),
    // and nothing was made beside any refused path.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "folder.sqlite"),
                            std::filesystem::directory_iterator()),
              0);
    for (const char* made :
         {"pipe.sqlite-wal", "pipe.sqlite-journal", "link.sqlite-wal", "picture.sqlite-wal",
          "notes.sqlite-journal", "dangling.sqlite-wal", "gone.sqlite", "shut.sqlite-wal", "x.sqlite", "gone",
          "recipes.sqlite-wal", "recipes.sqlite-shm", "recipes.sqlite-journal", "damaged.sqlite-wal",
          "newer.sqlite-wal", "second.sqlite-wal", "twice.sqlite-wal", "Backups"})
        EXPECT_FALSE(std::filesystem::exists(dir / made)) << made;
    for (std::size_t bytes : {248, 254, 255})
        EXPECT_FALSE(std::filesystem::exists(dir / named(bytes))) << bytes;
    EXPECT_FALSE(std::filesystem::exists(dir / "new"));
    EXPECT_EQ(std::filesystem::file_size(dir / named(250)), 0u);
    // Another program's file is left as it was: no table of this program's.
    EXPECT_EQ(dbtest::RawDB(dir / "recipes.sqlite").text("SELECT COUNT(*) FROM sqlite_master"), "1");
}

// The folder of the database file itself, whatever spelling names it.
TEST(DatabasePaths, TheRealFolderIsTheFolderOfTheFileTheLinksLeadTo) {
    TempDir dir;
    const auto real = std::filesystem::canonical(dir.path());
    std::filesystem::create_directories(dir / "b");
    testsupport::writeFile(dir / "b" / "real.sqlite", "");
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_symlink(dir / "b" / "real.sqlite", dir / "a" / "link.sqlite");
    std::filesystem::create_symlink("../b/real.sqlite", dir / "a" / "relative.sqlite");
    std::filesystem::create_directory_symlink(dir / "b", dir / "to-b");
    std::filesystem::create_symlink(dir / "a" / "link.sqlite", dir / "a" / "chain.sqlite");
    const struct {
        std::string path;
        std::filesystem::path folder;
    } cases[] = {
        {(dir / "b" / "real.sqlite").string(), real / "b"},
        {(dir / "a" / "link.sqlite").string(), real / "b"},
        {(dir / "a" / "relative.sqlite").string(), real / "b"},
        {(dir / "a" / "chain.sqlite").string(), real / "b"},
        {(dir / "to-b" / "real.sqlite").string(), real / "b"},
        {(dir / "a" / ".." / "b" / "real.sqlite").string(), real / "b"},
        // Not made yet: the folder as far as it goes.
        {(dir / "to-b" / "new" / "n.sqlite").string(), real / "b" / "new"},
        {":memory:", ""},
        {"file:x.sqlite?mode=memory", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DatabasePath::realFolder(c.path), c.folder) << c.path;
}

TEST(DatabaseErrors, AFullDiskAndAFolderThatCannotBeWrittenAreToldByTheirCodes) {
    TempDir dir;
    SmallDisk disk(dir / "disk", "1m");
    if (disk.mounted()) {
        Database db((dir / "disk" / "wrenlow.sqlite").string());
        std::string sentence;
        try {
            for (int i = 0; i < 200; ++i)
                db.run("INSERT INTO folders(name) VALUES(?)", {std::string(20000, 'x')});
        } catch (const DBError& error) {
            EXPECT_TRUE(error.isFull()) << error.sqliteCode();
            sentence = error.sentenceFor("the folder");
        }
        EXPECT_EQ(
            sentence,
            "The disk that holds the database is full, so the folder was not saved. Free some space and "
            "try again.");
    }
    // Read-only by a file system mounted so (as root), else by the folder's mode.
    const auto folder = dir / "locked";
    { Database made((folder / "wrenlow.sqlite").string()); }
    std::filesystem::remove(folder / "wrenlow.sqlite-wal");
    std::filesystem::remove(folder / "wrenlow.sqlite-shm");
    const bool remounted =
        ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
        ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    if (!remounted)
        std::filesystem::permissions(folder,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    try {
        Database opened((folder / "wrenlow.sqlite").string());
        opened.run("INSERT INTO folders(name) VALUES('x')");
        ADD_FAILURE() << "written in a folder that cannot be written";
    } catch (const DBError& error) {
        // Told before SQLite is asked (which would need to make its working
        // files there): the folder by name, and that nothing was changed.
        EXPECT_EQ(error.plainSentence(), "The folder " + folder.string() +
                                             " cannot be written, so Tessarine cannot keep its database " +
                                             (folder / "wrenlow.sqlite").string() +
                                             " there. Nothing was changed.");
    }
    if (remounted) ::umount2(folder.c_str(), MNT_DETACH);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

TEST_F(DatabaseTest, TransactionsCommitOrLeaveNoTrace) {
    auto id = db->transaction([&] { return db->run("INSERT INTO folders(name) VALUES('kept')"); });
    EXPECT_GT(id, 0);

    struct BodyError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    EXPECT_THROW(db->transaction([&] {
        db->run("INSERT INTO folders(name) VALUES('gone')");
        throw BodyError("body");
    }),
                 BodyError);
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM folders").int_(), 1);
}

TEST_F(DatabaseTest, NestedTransactionsAreSavepoints) {
    struct BodyError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    // A failing inner transaction undoes only its own rows; the outer one
    // goes on and commits the rest.
    db->transaction([&] {
        db->run("INSERT INTO folders(name) VALUES('outer')");
        EXPECT_THROW(db->transaction([&] {
            db->run("INSERT INTO folders(name) VALUES('inner lost')");
            throw BodyError("inner");
        }),
                     BodyError);
        db->transaction([&] { db->run("INSERT INTO folders(name) VALUES('inner kept')"); });
    });
    auto names = db->query("SELECT name FROM folders ORDER BY id");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1]["name"].string(), "inner kept");

    // An outer failure undoes the inner work that had already succeeded.
    EXPECT_THROW(db->transaction([&] {
        db->transaction([&] { db->run("INSERT INTO folders(name) VALUES('deep')"); });
        throw BodyError("outer");
    }),
                 BodyError);
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM folders").int_(), 2);

    // A transaction begun by hand hosts one too, and the connection is back
    // to normal after both.
    db->exec("BEGIN IMMEDIATE");
    db->transaction([&] { db->run("INSERT INTO folders(name) VALUES('by hand')"); });
    db->exec("COMMIT");
    db->transaction([&] { db->run("INSERT INTO folders(name) VALUES('after')"); });
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM folders").int_(), 4);
}

TEST_F(DatabaseTest, FailedCommitRollsBackAndThrowsTheCommitsError) {
    // A deferred reference is checked only at COMMIT.
    db->exec(
        "CREATE TABLE parent(id INTEGER PRIMARY KEY);"
        "CREATE TABLE child(p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
    std::string message = errorOf([&] {
        db->transaction([&] {
            db->run("INSERT INTO child(p) VALUES(7)");
            return 1;
        });
    });
    EXPECT_EQ(message, "FOREIGN KEY constraint failed \u2014 COMMIT");
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM child").int_(), 0);
    // The connection is out of the transaction: the next one works.
    db->transaction([&] { db->run("INSERT INTO parent(id) VALUES(7)"); });
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM parent").int_(), 1);
}

TEST_F(DatabaseTest, ThreadsShareTheConnectionAndTransactionsDoNotInterleave) {
    db->exec("CREATE TABLE counter(n INTEGER)");
    db->run("INSERT INTO counter VALUES(0)");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                db->transaction([&] {
                    auto n = db->scalar("SELECT n FROM counter").int_().value_or(0);
                    db->run("UPDATE counter SET n=?", {n + 1});
                });
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(db->scalar("SELECT n FROM counter").int_(), 200);
}

TEST_F(DatabaseTest, ChangeStampMovesWithOwnWrites) {
    auto before = db->changeStamp();
    EXPECT_EQ(db->changeStamp(), before);
    db->run("INSERT INTO folders(name) VALUES('a')");
    auto afterInsert = db->changeStamp();
    EXPECT_NE(afterInsert, before);
    db->run("UPDATE folders SET name='b'");
    auto afterUpdate = db->changeStamp();
    EXPECT_NE(afterUpdate, afterInsert);
    db->run("DELETE FROM folders");
    EXPECT_NE(db->changeStamp(), afterUpdate);
}

TEST(DatabaseProcesses, TwoProcessesWriteTheSameFileAndSeeEachOthersCommits) {
    TempDir dir;
    auto path = (dir / "wrenlow.sqlite").string();
    Database db(path);
    auto stamp = db.changeStamp();

    auto writer = [&](const std::string& name) -> pid_t {
        pid_t pid = ::fork();
        if (pid == 0) {
            int code = 0;
            try {
                Database own(path);
                for (int i = 0; i < 40; ++i)
                    own.transaction([&] {
                        auto id = own.run("INSERT INTO folders(name) VALUES(?)", {name});
                        own.run("UPDATE folders SET sort=? WHERE id=?", {i, id});
                    });
            } catch (...) {
                code = 1;
            }
            ::_exit(code);
        }
        return pid;
    };
    pid_t first = writer("first");
    pid_t second = writer("second");
    for (pid_t pid : {first, second}) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM folders WHERE name='first'").int_(), 40);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM folders WHERE name='second'").int_(), 40);
    EXPECT_NE(db.changeStamp(), stamp);
}

TEST(DatabasePaths, DefaultPathsLiveInTheXdgDataFolderOfHome) {
    ScopedEnv home("HOME", "/home/tester");
    {
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(DataHome::userHome(), std::filesystem::path("/home/tester"));
        EXPECT_EQ(Database::defaultPath(), "/home/tester/.local/share/Tessarine/wrenlow.sqlite");
        EXPECT_EQ(Database::legacyDefaultPath(), "/home/tester/.local/share/Quillmere/wrenlow.sqlite");
    }
    {
        // An empty HOME is not a home: the user's record answers.
        ScopedEnv empty("HOME", "");
        EXPECT_FALSE(DataHome::userHome().empty());
        EXPECT_NE(DataHome::userHome(), std::filesystem::path(""));
        EXPECT_TRUE(DataHome::userHome().is_absolute());
    }
    ScopedEnv data("XDG_DATA_HOME", "/data/xdg");
    EXPECT_EQ(Database::defaultPath(), "/data/xdg/Tessarine/wrenlow.sqlite");
    EXPECT_EQ(Database::legacyDefaultPath(), "/data/xdg/Quillmere/wrenlow.sqlite");
}

// Kept statements: a nested use of the same text, a changed table and a
// failing step must all behave as freshly prepared statements do.
TEST_F(DatabaseTest, KeptStatementsSurviveNestingSchemaChangesAndErrors) {
    db->exec("CREATE TABLE t(a INTEGER)");
    for (int i = 1; i <= 3; ++i) db->run("INSERT INTO t(a) VALUES(?)", {i});
    const std::string all = "SELECT a FROM t ORDER BY a";
    std::vector<std::int64_t> pairs;
    db->each(all, {}, [&](Row&& outer) {
        for (const auto& inner : db->query(all)) pairs.push_back(*outer.int_("a") * 10 + *inner.int_("a"));
    });
    EXPECT_EQ(pairs, (std::vector<std::int64_t>{11, 12, 13, 21, 22, 23, 31, 32, 33}));

    db->exec("DROP TABLE t; CREATE TABLE t(b TEXT, a INTEGER)");
    db->run("INSERT INTO t(b,a) VALUES('x',7)");
    auto rows = db->query(all);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].int_("a"), 7);

    db->exec("CREATE UNIQUE INDEX t_a ON t(a)");
    const std::string insert = "INSERT INTO t(b,a) VALUES(?,?)";
    EXPECT_NE(errorOf([&] { db->run(insert, {std::string("y"), 7}); }), "(no error)");
    db->run(insert, {std::string("z"), 8});  // the same text works after its failure
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM t").int_(), 2);
}

// The disk fills part-way through writes: the failing write says the disk is
// full, and once space is back the very next write of the same connection
// lands, in and outside a transaction.
TEST(DatabaseFullDisk, AfterTheDiskFillsAndSpaceReturnsTheNextWriteLands) {
    TempDir dir;
    SmallDisk disk(dir / "disk", "1m");
    if (!disk.mounted()) GTEST_SKIP() << "this process cannot mount a small file system";
    const auto ballast = dir / "disk" / "ballast";
    testsupport::writeFile(ballast, std::string(256 * 1024, 'b'));
    Database db((dir / "disk" / "wrenlow.sqlite").string());
    db.exec("CREATE TABLE filler(v TEXT)");
    const std::string chunk(16 * 1024, 'x');
    int full = 0;
    for (int i = 0; i < 200 && full == 0; ++i) {
        try {
            db.transaction([&] {
                db.run("INSERT INTO filler(v) VALUES(?)", {chunk + std::to_string(i)});
                db.run("INSERT INTO folders(name) VALUES(?)", {"f" + std::to_string(i)});
            });
        } catch (const DBError& error) {
            full = error.sqliteCode();
        }
    }
    ASSERT_EQ(full & 0xff, 13) << full;  // SQLITE_FULL
    // Still full: an autocommit write fails the same way.
    EXPECT_THROW(db.run("INSERT INTO filler(v) VALUES(?)", {chunk + chunk}), DBError);

    std::filesystem::remove(ballast);
    db.run("INSERT INTO folders(name) VALUES('after, alone')");
    db.transaction([&] { db.run("INSERT INTO folders(name) VALUES('after, in a transaction')"); });
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM folders WHERE name LIKE 'after%'").int_(), 2);
}

// Another process holds the write lock and one thread of this process waits
// for it inside a write: reads of other threads answer meanwhile, from what
// was committed, and the waiting write still lands once the lock is free.
TEST_F(DatabaseTest, ReadsDoNotWaitForAWriteOfThisProcessThatWaitsForAnotherProcess) {
    db->run("INSERT INTO folders(name) VALUES('committed')");
    const std::string path = (dir / "wrenlow.sqlite").string();
    ChildProcess holder({"/usr/bin/sqlite3", path});
    holder.send("BEGIN IMMEDIATE;");
    holder.send("SELECT 'holding';");
    ASSERT_EQ(holder.readLine(), "holding");

    // Long enough that a read waiting for the writer would see it fail.
    db->exec("PRAGMA busy_timeout=60000");
    const auto idle = db->changeStamp();
    std::atomic<bool> written{false};
    std::string writeError;
    std::thread writer([&] {
        try {
            db->run("INSERT INTO folders(name) VALUES('waited')");
            written = true;
        } catch (const std::exception& error) {
            writeError = error.what();
        }
    });
    // Time for the writer to take the write connection and wait there; it
    // cannot write before the other process lets go.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const auto start = std::chrono::steady_clock::now();
    auto names = db->query("SELECT name FROM folders ORDER BY id");
    const auto count = db->scalar("SELECT COUNT(*) FROM folders").int_();
    // Nothing was committed meanwhile: the stamp is the one before, at once.
    const auto stamp = db->changeStamp();
    const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    EXPECT_FALSE(written) << "the reads waited for the writer";
    EXPECT_EQ(stamp, idle);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0]["name"].string(), "committed");
    EXPECT_EQ(count, 1);
    std::cout << "[ figure ] two reads and a change stamp while a write waits for another process: "
              << took.count() << " ms\n";

    holder.send("ROLLBACK;");
    holder.closeInput();
    EXPECT_EQ(holder.wait(), 0);
    writer.join();
    EXPECT_TRUE(written) << writeError;
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM folders").int_(), 2);
}

// While a thread of this process holds the write connection, the change
// stamp answers without waiting for it and still moves when another process
// commits, so that what is cached under a stamp is never what that commit
// replaced; with nothing committed it stays the stamp from before the hold.
TEST_F(DatabaseTest, TheChangeStampNeverWaitsForTheWriteConnectionAndSeesAnotherProcessCommit) {
    db->run("INSERT INTO folders(name) VALUES('committed')");
    const auto idle = db->changeStamp();
    std::promise<void> held;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool first = true;
    // A pragma stays on the write connection: its visitor holds it.
    std::thread holding([&] {
        db->each("PRAGMA table_info(folders)", {}, [&](Row&&) {
            if (!std::exchange(first, false)) return;
            held.set_value();
            released.wait();
        });
    });
    held.get_future().wait();
    EXPECT_EQ(db->changeStamp(), idle);

    ChildProcess other({"/usr/bin/sqlite3", (dir / "wrenlow.sqlite").string()});
    other.send("INSERT INTO folders(name) VALUES('theirs');");
    other.closeInput();
    EXPECT_EQ(other.wait(), 0);
    const auto during = db->changeStamp();
    EXPECT_NE(during, idle);
    EXPECT_EQ(db->changeStamp(), during);  // nothing more was committed
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM folders").int_(), 2);

    release.set_value();
    holding.join();
    const auto after = db->changeStamp();
    EXPECT_NE(after, idle);
    EXPECT_NE(after, during);
    db->run("INSERT INTO folders(name) VALUES('ours')");
    EXPECT_NE(db->changeStamp(), after);
}

// A thread that holds the write connection across several writes and takes a
// stamp between them names committed data: another thread's stamp meanwhile
// is that one, not a stamp unlike every other (which would make whatever is
// cached under it look stale). Inside a transaction nothing is committed, so
// the other thread's stamp stays the one from before.
TEST_F(DatabaseTest, AStampTheHolderTakesBetweenCommittedWritesIsTheOneOtherThreadsSee) {
    db->run("INSERT INTO folders(name) VALUES('committed')");
    const auto idle = db->changeStamp();
    std::promise<std::int64_t> between;
    std::promise<void> inTransaction;
    std::promise<void> release;
    std::promise<void> releaseAgain;
    std::shared_future<void> released = release.get_future().share();
    std::shared_future<void> releasedAgain = releaseAgain.get_future().share();
    std::thread holding([&] {
        Database::WriteHold hold(*db);
        db->run("INSERT INTO folders(name) VALUES('one')");
        between.set_value(db->changeStamp());
        released.wait();
        db->transaction([&] {
            db->run("INSERT INTO folders(name) VALUES('two')");
            (void)db->changeStamp();  // counts a write not committed yet
            inTransaction.set_value();
            releasedAgain.wait();
        });
    });
    const auto held = between.get_future().get();
    EXPECT_NE(held, idle);
    EXPECT_EQ(db->changeStamp(), held);
    release.set_value();
    inTransaction.get_future().wait();
    EXPECT_EQ(db->changeStamp(), held);
    releaseAgain.set_value();
    holding.join();
    const auto after = db->changeStamp();
    EXPECT_NE(after, held);
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM folders").int_(), 3);
}

// A large commit folds its log back into the file after it has landed and
// before its stamp is noted (several milliseconds, longer on a busy
// machine). A reader in that moment waits for the stamp instead of taking
// one unlike any other, which would tell the window its data had changed.
TEST_F(DatabaseTest, AReaderDuringTheEndOfALongCommitGetsTheStampItNotes) {
    db->run("INSERT INTO folders(name) VALUES('committed')");
    const auto before = db->changeStamp();
    std::atomic<bool> started{false}, done{false};
    std::thread holding([&] {
        db->transaction([&] {
            // About 24 MB: more than the thousand pages after which a commit
            // folds the log back.
            const std::string name(6000, 'x');
            for (int i = 0; i < 4000; ++i)
                db->run("INSERT INTO folders(name) VALUES(?)", {name + std::to_string(i)});
            started = true;
        });
        done = true;
    });
    std::set<std::int64_t> seen;
    while (!started) std::this_thread::yield();
    while (!done) seen.insert(db->changeStamp());
    holding.join();
    const auto after = db->changeStamp();
    EXPECT_NE(after, before);
    seen.erase(before);
    seen.erase(after);
    EXPECT_TRUE(seen.empty()) << seen.size()
                              << " stamps named neither the data before the commit nor after it";
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM folders").int_(), 4001);
    // The log was still folded into the file, after the commit.
    const auto folded = std::filesystem::file_size(dir / "wrenlow.sqlite");
    EXPECT_GT(folded, 20'000'000u);
    // And so is the log of writes outside a transaction.
    for (int i = 0; i < 700; ++i)
        db->run("INSERT INTO folders(name) VALUES(?)", {std::string(6000, 'y') + std::to_string(i)});
    EXPECT_GT(std::filesystem::file_size(dir / "wrenlow.sqlite"), folded + 3'000'000u);
}

// A read inside a transaction sees that transaction's own writes; a read of
// another thread meanwhile sees only what was committed, without waiting for
// the transaction to end; a visitor that writes and reads again sees its write.
TEST_F(DatabaseTest, ReadsSeeTheirOwnTransactionAndOthersSeeOnlyCommits) {
    std::promise<void> inserted;
    std::promise<std::int64_t> seenOutside;
    auto outsideSeen = seenOutside.get_future();
    std::thread other([&] {
        inserted.get_future().wait();
        seenOutside.set_value(db->scalar("SELECT COUNT(*) FROM folders").int_().value_or(-1));
    });
    db->transaction([&] {
        db->run("INSERT INTO folders(name) VALUES('inside')");
        EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM folders").int_(), 1);
        EXPECT_EQ(db->query("SELECT name FROM folders").size(), 1u);
        inserted.set_value();
        // Safety net only: a read that waited for this transaction would never answer.
        ASSERT_EQ(outsideSeen.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(outsideSeen.get(), 0);
    });
    other.join();
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM folders").int_(), 1);

    std::vector<std::int64_t> counts;
    db->each("SELECT id FROM folders", {}, [&](Row&&) {
        db->run("INSERT INTO folders(name) VALUES('from the visitor')");
        counts.push_back(db->scalar("SELECT COUNT(*) FROM folders").int_().value_or(-1));
    });
    EXPECT_EQ(counts, (std::vector<std::int64_t>{2}));

    // A file attached to the write connection is read through it.
    db->exec("ATTACH DATABASE '" + (dir / "other.sqlite").string() + "' AS other");
    db->exec("CREATE TABLE other.t(a); INSERT INTO other.t VALUES(7)");
    EXPECT_EQ(db->scalar("SELECT a FROM other.t").int_(), 7);
    db->exec("DETACH DATABASE other");
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM folders").int_(), 2);
}
