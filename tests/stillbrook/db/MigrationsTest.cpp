/*
 * Checks how opening a database file brings its schema to version 12. Constructing a Database does
 * the work: it refuses newer files, backs up older ones, runs the missing steps in one transaction
 * and then creates the indexes. Most tests write a file at an older version with makeSchemaFile,
 * open it and compare the rows with expected ones or with a copy made before. Where the state on
 * disk matters after a failed or killed update, they look through RawDB, because another Database
 * would start the update again.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DatabaseTestSupport.h"
#include "TempDir.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Migrations.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/model/MissingRow.h"

using namespace stillbrook;
using testsupport::TempDir;

namespace {

// Each step that has run leaves its own row in schema_version, so the result shows gaps and
// repeats that a look at the highest version would hide.
std::vector<std::int64_t> versions(Database& db) {
    std::vector<std::int64_t> found;
    for (const auto& row : db.query("SELECT v FROM schema_version ORDER BY v"))
        found.push_back(*row.int_("v"));
    return found;
}

// Leaves out the objects SQLite makes for itself, such as the automatic indexes behind unique keys
// and the sqlite_sequence table of AUTOINCREMENT. The underscore in the LIKE pattern stands for
// any one character, so no table of ours may begin with "sqlite".
std::set<std::string> objects(Database& db, const char* type) {
    std::set<std::string> found;
    for (const auto& row :
         db.query("SELECT name FROM sqlite_master WHERE type=? AND name NOT LIKE 'sqlite_%'", {type}))
        found.insert(*row.str("name"));
    return found;
}

}  // namespace

TEST(Migrations, NewFileEndsAtTheLastStepWithEveryTableIndexAndTheEmptyNeverTrackList) {
    // The directory is declared before the database here and in the tests below. Locals are
    // destroyed in reverse order, so the file is closed before the directory object goes.
    TempDir dir;
    Database db((dir / "wrenlow.sqlite").string());
    EXPECT_EQ(versions(db), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(objects(db, "table"),
              (std::set<std::string>{
                  "apps",           "asc_accounts", "audits",    "changelog",   "chat",        "checks",
                  "experiments",    "folders",      "funnel",    "funnel_src",  "instruments", "jobs",
                  "keywords",       "listings",     "pace",      "probe_plans", "probes",      "revenue",
                  "schema_version", "settings",     "shot_sets", "shot_texts",  "shots",       "terms"}));
    EXPECT_EQ(objects(db, "index"), (std::set<std::string>{"keywords_app", "keywords_label", "checks_kw",
                                                           "shot_sets_app", "shots_set", "instruments_src",
                                                           "changelog_app", "chat_app", "jobs_app"}));
    EXPECT_EQ(db.scalar("SELECT value FROM settings WHERE key='never_track'").string(), "[]");
    // A new file holds nothing worth keeping, so no backup is made and even the Backups folder is
    // not created.
    EXPECT_TRUE(DataSafety::list(db.path()).empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "Backups"));

    // The columns that later steps add are there.
    db.exec("SELECT autocomplete_est, autocomplete_note, note FROM checks");
    // SQLite cannot prepare a select that names a missing column, so these selects are a check
    // although both tables are empty.
    db.exec("SELECT params, detail, pid_started FROM jobs");
}

TEST(Migrations, FileAtTheLastVersionIsLeftAsItIs) {
    TempDir dir;
    auto path = (dir / "wrenlow.sqlite").string();
    { Database db(path); }
    // The first connection was closed at the end of its block. This open finds version 12, so it
    // runs no step and makes no backup.
    Database again(path);
    EXPECT_EQ(versions(again), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_FALSE(std::filesystem::exists(dir / "Backups"));
}

TEST(Migrations, OlderFileGetsOneSafetyBackupThenTheMissingSteps) {
    TempDir dir;
    auto path = dir / "wrenlow.sqlite";
    // The helper leaves a file at version 5, with these rows added on top. Steps 6 to 12 are still
    // to run.
    dbtest::makeSchemaFile(path, 5,
                           "INSERT INTO apps(id,name,created) VALUES(1,'Mine','2024-01-01');"
                           "INSERT INTO jobs(kind,created,params) VALUES('check','2024-01-01','{}');");
    Database db(path.string());
    EXPECT_EQ(versions(db), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    auto backups = DataSafety::list(path.string());
    ASSERT_EQ(backups.size(), 1u);
    // The reason names the version the update leads to, not the one it found. One backup covers
    // all seven steps.
    EXPECT_EQ(backups[0].reason, "before-v12");
    EXPECT_TRUE(backups[0].automatic());
    // Backup and folder are open to their owner alone, as they hold a full copy of the user's
    // data.
    EXPECT_EQ(dbtest::modeOf(backups[0].url), 0600u);
    EXPECT_EQ(dbtest::modeOf(dir / "Backups"), 0700u);

    // The backup holds the data as it was before the update: schema 5.
    auto inspection = DataSafety::inspect(backups[0].url.string());
    EXPECT_EQ(inspection.schema, 5);
    EXPECT_EQ(inspection.apps, 1);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM apps").int_(), 1);
    EXPECT_EQ(db.scalar("SELECT value FROM settings WHERE key='never_track'").string(), "[]");
}

TEST(Migrations, NewerFileIsRefusedAndLeftByteForByteUntouched) {
    TempDir dir;
    auto path = dir / "wrenlow.sqlite";
    // One version above the last known step is enough to be refused.
    dbtest::makeSchemaFile(path, 13);
    auto before = testsupport::readFile(path);
    try {
        Database db(path.string());
        // FAIL records the failure and returns from the test; by default it throws nothing that
        // the catch below could take for the expected error.
        FAIL() << "opened";
    } catch (const DBError& error) {
        EXPECT_EQ(
            std::string(error.what()),
            "This database was written by a newer Tessarine (schema 13; this build knows 12). It was left "
            "untouched. Install the newer build, or restore a backup.");
    }
    EXPECT_EQ(testsupport::readFile(path), before);
    // No backup and no journal or WAL file may appear beside it, so the version has to be checked
    // before anything is written.
    EXPECT_EQ(dbtest::names(dir.path()), (std::set<std::string>{"wrenlow.sqlite"}));
}

TEST(Migrations, NewerVersionFoundInsideTheTransactionIsRefusedToo) {
    TempDir dir;
    Database db((dir / "wrenlow.sqlite").string());
    // The open has already passed its own version check. This row stands for another process that
    // updates the file between that check and the transaction, so run has to look at the version
    // again.
    db.run("INSERT INTO schema_version(v) VALUES(13)");
    try {
        Migrations::run(db);
        FAIL();
    } catch (const DBError& error) {
        EXPECT_NE(std::string(error.what()).find("(schema 13; this build knows 12)"), std::string::npos);
    }
    // Still the row added above: the refused run neither removed it nor put a step on top.
    EXPECT_EQ(db.scalar("SELECT MAX(v) FROM schema_version").int_(), 13);
}

// Step 6 gets as far as two added columns before its CREATE TABLE fails. Schema changes are
// transactional in SQLite, so the rollback must take those columns back as well.
TEST(Migrations, FailingStepRollsBackEveryStepOfTheRun) {
    TempDir dir;
    auto path = dir / "wrenlow.sqlite";
    // A version-5 file that already has a table step 6 wants to create.
    dbtest::makeSchemaFile(path, 5, "CREATE TABLE pace(x);");
    try {
        Database db(path.string());
        FAIL();
    } catch (const DBError& error) {
        // SQLite's message, the separator and the first 120 characters of the failing script on one line.
        EXPECT_EQ(
            std::string(error.what()),
            "table pace already exists \u2014 ALTER TABLE checks ADD COLUMN note TEXT; ALTER TABLE jobs ADD "
            "COLUMN pid_started INTEGER; CREATE TABLE pace( host TEXT P\u2026");
        // The list counts from 0, so index 5 is step 6. This ties the script quoted in the message
        // to the step that failed.
        EXPECT_EQ(Migrations::steps[5].substr(0, 40), "ALTER TABLE checks ADD COLUMN note TEXT;");
    }
    // A plain connection, since opening a Database would start the same failing update again.
    dbtest::RawDB raw(path);
    EXPECT_EQ(raw.text("SELECT MAX(v) FROM schema_version"), "5");
    // The column was added by the statement before the failing one; finding it here would mean
    // that half a step had stayed.
    EXPECT_EQ(raw.text("SELECT COUNT(*) FROM pragma_table_info('checks') WHERE name='note'"), "0");
}

TEST(Migrations, StepFourDatesImportedReadingsAndSetsLastChecked) {
    TempDir dir;
    auto path = dir / "wrenlow.sqlite";
    // Three cases for last_checked: app 1 has an imported reading and a checked one, app 2 has
    // imported readings only, app 3 has none.
    dbtest::makeSchemaFile(
        path, 3,
        "INSERT INTO apps(id,name,created,last_checked) VALUES(1,'A','x','old'),(2,'B','x','old'),"
        "(3,'C','x','kept');"
        "INSERT INTO keywords(id,app_id,label,created) VALUES(10,1,'a','x'),(20,2,'b','x');"
        "INSERT INTO checks(keyword_id,storefront,day,checked_at,term,source) VALUES"
        "(10,'us','2024-03-05','whatever','a','import'),"
        "(10,'gb','2024-03-01','2024-03-01T08:00:00Z','a','check'),"
        "(20,'us','2024-02-01','x','b','import'),(20,'gb','2024-03-09','y','b','import');");
    Database db(path.string());
    // An imported reading has a day but no real time, so it is set to noon UTC of that day: day
    // 2024-03-05 replaces "whatever" by 2024-03-05T12:00:00Z.
    EXPECT_EQ(db.scalar("SELECT checked_at FROM checks WHERE keyword_id=10 AND storefront='us'").string(),
              "2024-03-05T12:00:00Z");
    // The checked reading of March 1 counts, although the imported one of March 5 is later.
    EXPECT_EQ(db.scalar("SELECT last_checked FROM apps WHERE id=1").string(), "2024-03-01T08:00:00Z");
    // Without a checked reading the latest imported day is used, here 2024-03-09 over 2024-02-01,
    // as a bare day without a time.
    EXPECT_EQ(db.scalar("SELECT last_checked FROM apps WHERE id=2").string(), "2024-03-09");
    // No readings, nothing to derive it from: the old value stays.
    EXPECT_EQ(db.scalar("SELECT last_checked FROM apps WHERE id=3").string(), "kept");
}

TEST(Migrations, StepSevenKeepsAnExistingListAndSeedsTheMakersApps) {
    TempDir dir;
    auto kept = dir / "kept.sqlite";
    dbtest::makeSchemaFile(kept, 6, "INSERT INTO settings(key,value) VALUES('never_track','[\"Acme\"]');");
    // The temporary Database lives until the end of the statement, so the file is updated, queried
    // and closed in one go. The user's own list is not added to.
    EXPECT_EQ(Database(kept.string()).scalar("SELECT value FROM settings WHERE key='never_track'").string(),
              "[\"Acme\"]");

    auto seeded = dir / "seeded.sqlite";
    // The seeding depends on the store ids in the apps table. This file has an app with a matching
    // id and gets three entries; files without one get the empty list "[]", as in the tests above.
    dbtest::makeSchemaFile(seeded, 6,
                           "INSERT INTO apps(name,created,store_id) VALUES('Own','x','6477011102');");
    auto list =
        Database(seeded.string()).scalar("SELECT value FROM settings WHERE key='never_track'").string();
    EXPECT_EQ(list, "[\"6477011101\",\"com.hollisfen.*\",\"Hollisfen\"]");
}

// Step 9 makes apps and keywords anew. Every row stays as it was, every
// other table keeps its references to them (with their delete actions), the
// indexes stand, and from then on a removed id is never handed out again.
TEST(Migrations, StepNineKeepsEveryRowReferenceAndIndexAndRetiresRemovedIds) {
    TempDir dir;
    auto path = dir / "wrenlow.sqlite";
    // The ids have gaps (apps 1, 2, 5 and keywords 1, 2, 9), so a rebuild that numbered the rows
    // anew would show. Most of the dependent rows hang on app 5 and its keywords, which are
    // deleted at the end.
    dbtest::makeSchemaFile(
        path, 8,
        "INSERT INTO folders(id,name) VALUES(4,'F');"
        "INSERT INTO apps(id,name,created,folder_id,store_id,markets,rating,kind) VALUES"
        "(1,'A','x',4,'111','[\"us\",\"de\"]',4.5,'mine'),(2,'B','y',NULL,NULL,'[\"us\"]',NULL,'competitor'),"
        "(5,'E','z',4,'555','[\"gb\"]',3.0,'mine');"
        "INSERT INTO keywords(id,app_id,label,created,scope,section,hidden,why,sort) VALUES"
        "(1,1,'photo','x','all','listing',0,NULL,1),(2,5,'editor','x','local','idea',1,'why',2),"
        "(9,5,'filters','x','all','idea',0,NULL,3);"
        "INSERT INTO terms(keyword_id,storefront,text) VALUES(2,'de','bild');"
        "INSERT INTO checks(keyword_id,storefront,day,checked_at,term,rank) "
        "VALUES(9,'us','2024-01-01','x','f',3);"
        "INSERT INTO listings(app_id,locale,source,fetched_at) VALUES(5,'en-US','store','x');"
        "INSERT INTO shot_sets(id,app_id,created,updated) VALUES(1,5,'x','x');"
        "INSERT INTO jobs(app_id,kind,created) VALUES(5,'check','x');");
    {
        // The indexes every open of the older build made.
        dbtest::RawDB raw(path);
        for (const auto& statement : Indexes::statements) raw.exec(std::string(statement));
    }
    // Copied before the update and after the raw connection has closed, so the copy is the
    // complete version-8 file to compare with.
    std::filesystem::copy_file(path, dir / "before.sqlite");

    Database db(path.string());
    EXPECT_EQ(versions(db), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // Enforcement belongs to the connection, not to the file. Were it left off after the tables
    // are rebuilt, the deletes below would cascade to nothing.
    EXPECT_EQ(db.scalar("PRAGMA foreign_keys").int_(), 1);
    db.exec("ATTACH DATABASE '" + (dir / "before.sqlite").string() + "' AS old");
    std::vector<std::string> tables;
    for (const auto& row : db.query("SELECT name FROM old.sqlite_master WHERE type='table' AND "
                                    "name<>'schema_version' ORDER BY name"))
        tables.push_back(*row.str("name"));
    // The 24 tables of a new file less schema_version, which has to differ. The count also keeps
    // the loop from passing because it had nothing to compare.
    ASSERT_EQ(tables.size(), 23u);
    for (const auto& table : tables) {
        SCOPED_TRACE(table);
        auto count = [&](const std::string& sql) { return db.scalar(sql).int_().value_or(-1); };
        const std::string now = "main.\"" + table + "\"", then = "old.\"" + table + "\"";
        EXPECT_EQ(count("SELECT COUNT(*) FROM " + now), count("SELECT COUNT(*) FROM " + then));
        // EXCEPT alone finds changed or new rows but not lost ones; the equal counts above close
        // that gap.
        EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT * FROM " + now + " EXCEPT SELECT * FROM " + then + ")"),
                  0);
        auto described = [&](const std::string& pragma, const std::string& schema) {
            std::vector<std::string> out;
            for (const auto& row : db.query("SELECT * FROM " + pragma + "(?, ?)", {table, schema})) {
                std::string line;
                for (std::size_t i = 0; i < row.size(); ++i) {
                    const SQLValue& value = row.value(i);
                    line += value.string().value_or(value.int_() ? std::to_string(*value.int_()) : "-") + " ";
                }
                out.push_back(line);
            }
            std::sort(out.begin(), out.end());
            return out;
        };
        EXPECT_EQ(described("pragma_foreign_key_list", "main"), described("pragma_foreign_key_list", "old"));
        // The unique label key of step 10 is the one index the update adds.
        auto indexes = [&](const std::string& schema) {
            std::set<std::string> out;
            for (const auto& row :
                 db.query("SELECT name, \"unique\", origin FROM pragma_index_list(?, ?) WHERE "
                          "name <> 'keywords_label'",
                          {table, schema}))
                out.insert(row.str("name").value_or("") + " " +
                           std::to_string(row.int_("unique").value_or(-1)) + " " +
                           row.str("origin").value_or(""));
            return out;
        };
        // Name, uniqueness and origin are compared, so an index that came back without its unique
        // key would be noticed, as would a lost one.
        EXPECT_EQ(indexes("main"), indexes("old"));
        EXPECT_EQ(described("pragma_table_info", "main"), described("pragma_table_info", "old"));
    }
    db.exec("DETACH DATABASE old");
    EXPECT_EQ(db.scalar("PRAGMA integrity_check").string(), "ok");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM pragma_foreign_key_check").int_(), 0);

    // The references act as before: removing app 5 takes its keywords and
    // their rows along and leaves its job; a new app and keyword get ids
    // above every id ever handed out.
    db.run("DELETE FROM apps WHERE id=5");
    // Keywords 2 and 9 belonged to app 5, so the rows in terms and checks go at second hand,
    // through their keyword.
    const std::pair<const char*, const char*> gone[] = {{"keywords", "app_id=5"},
                                                        {"terms", "keyword_id IN (2,9)"},
                                                        {"checks", "keyword_id IN (2,9)"},
                                                        {"listings", "app_id=5"},
                                                        {"shot_sets", "app_id=5"}};
    for (const auto& [table, rows] : gone)
        EXPECT_EQ(db.scalar(std::string("SELECT COUNT(*) FROM ") + table + " WHERE " + rows).int_(), 0)
            << table;
    // The job keeps its app id although the app is gone: jobs are a record that outlives the app.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM jobs WHERE app_id=5").int_(), 1);
    // The highest remaining app id is 2, so a plain rowid table would hand out 3. Getting 6, one
    // above the removed 5, shows that the used ids are remembered.
    EXPECT_EQ(db.run("INSERT INTO apps(name,created) VALUES('New','x')"), 6);
    // Likewise 10 follows the removed keyword 9, although only keyword 1 is left.
    EXPECT_EQ(db.run("INSERT INTO keywords(app_id,label,created) VALUES(6,'new','x')"), 10);
    // A reference to an app that is gone gets an error type of its own, so callers can tell a
    // missing parent from other database errors.
    EXPECT_THROW(db.run("INSERT INTO keywords(app_id,label,created) VALUES(5,'gone','x')"), MissingRowError);
}

// A file an older build wrote with a reference that no longer holds (a
// keyword whose app is gone) still opens: the update breaks nothing new and
// keeps the row as it found it.
TEST(Migrations, StepNineOpensAFileWhoseReferencesAlreadyFailed) {
    TempDir dir;
    auto path = dir / "wrenlow.sqlite";
    // Keyword 2 names app 77, which does not exist; keyword 1 is sound and serves as contrast.
    dbtest::makeSchemaFile(
        path, 8,
        "INSERT INTO apps(id,name,created) VALUES(1,'A','x');"
        "INSERT INTO keywords(id,app_id,label,created) VALUES(1,1,'k','x'),(2,77,'orphan','x');");
    Database db(path.string());
    EXPECT_EQ(versions(db).back(), Migrations::currentVersion);
    EXPECT_EQ(db.scalar("SELECT label FROM keywords WHERE id=2").string(), "orphan");
    // Exactly the one broken reference that was there before: it is neither repaired nor a reason
    // to refuse the file.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM pragma_foreign_key_check").int_(), 1);
}

// Step 10: a file in which racing adds stored one phrase several times for an
// app. Each group becomes its oldest keyword, which takes every reading
// (the later checked one where two fall on one cell and day), the local
// phrases (its own first), the strongest section, visibility and a reason;
// check runs name it in place of the copies; the unique key then holds.
TEST(Migrations, StepTenMergesDuplicateKeywordsKeepingEveryReadingAndReference) {
    TempDir dir;
    auto path = dir / "wrenlow.sqlite";
    // Keywords 10, 12 and 13 are one phrase of app 1, since ASCII case does not count. Keyword 11
    // is another phrase, and keyword 20 has the same phrase in another app, so neither takes part
    // in the merge.
    dbtest::makeSchemaFile(
        path, 9,
        "INSERT INTO apps(id,name,created) VALUES(1,'A','x'),(2,'B','x');"
        "INSERT INTO keywords(id,app_id,label,created,section,hidden,why,sort) VALUES"
        "(10,1,'photo editor','x','suggested',1,NULL,1),(11,1,'other','x','idea',0,NULL,2),"
        "(12,1,'Photo Editor','x','idea',0,'w12',3),(13,1,'photo editor','x','listing',1,'w13',4),"
        "(20,2,'photo editor','x','idea',1,NULL,1),(21,2,'other','x','suggested',0,NULL,2);"
        // Readings: (cell, day) collisions between the copies, and some of their own.
        "INSERT INTO checks(id,keyword_id,storefront,store,day,checked_at,term,rank) VALUES"
        "(1,10,'us','ios','2024-01-01','2024-01-01T08:00:00Z','photo editor',5),"
        "(2,12,'us','ios','2024-01-01','2024-01-01T09:00:00Z','photo editor',3),"
        "(3,13,'us','ios','2024-01-01','2024-01-01T09:00:00Z','photo editor',4),"
        "(4,10,'us','ios','2024-01-03','2024-01-03T10:00:00Z','photo editor',1),"
        "(5,12,'us','ios','2024-01-03','2024-01-03T07:00:00Z','photo editor',2),"
        "(6,12,'gb','ios','2024-01-02','2024-01-02T07:00:00Z','photo editor',7),"
        "(7,13,'us','android','2024-01-01','2024-01-01T07:00:00Z','photo editor',8),"
        "(8,11,'us','ios','2024-01-01','2024-01-01T07:00:00Z','other',9),"
        "(9,20,'us','ios','2024-01-01','2024-01-01T07:00:00Z','photo editor',10);"
        "INSERT INTO terms(keyword_id,storefront,text,source) VALUES"
        "(10,'de','fotobearbeitung','manual'),(12,'de','bildbearbeitung','ai'),"
        "(12,'fr','retouche photo','ai'),(13,'fr','editeur photo','manual'),(13,'es','editor de fotos','ai');"
        "INSERT INTO jobs(id,kind,created,status,params) VALUES"
        "(1,'check','x','queued','{\"keywordIds\":[13,11,10,12],\"force\":false}'),"
        "(2,'check','x','done','{\"keywordIds\":[20,21]}'),(3,'check','x','done',NULL),"
        "(4,'check','x','done','{\"store\":\"ios\"}'),(5,'check','x','done','not json');");

    Database db(path.string());
    EXPECT_EQ(versions(db).back(), Migrations::currentVersion);
    EXPECT_EQ(DataSafety::list(path.string()).size(), 1u);  // the safety copy before the update

    // Gives each row as one line, its columns parted by a space and NULL written as "null", so
    // that whole tables can be compared at once.
    auto rows = [&](const std::string& sql) {
        std::vector<std::string> out;
        for (const auto& row : db.query(sql)) {
            std::string line;
            for (std::size_t i = 0; i < row.size(); ++i) {
                const SQLValue& value = row.value(i);
                line += (i ? " " : "") +
                        value.string().value_or(value.int_() ? std::to_string(*value.int_()) : "null");
            }
            out.push_back(line);
        }
        return out;
    };
    // Keyword 10 is the oldest and keeps its id, label and sort. It takes "listing" from 13,
    // becomes visible because 12 is, and gets "w12", the first reason in order of id. 20 and 21
    // stay as they were.
    EXPECT_EQ(rows("SELECT id, app_id, label, section, hidden, why, sort FROM keywords ORDER BY id"),
              (std::vector<std::string>{"10 1 photo editor listing 0 w12 1", "11 1 other idea 0 null 2",
                                        "20 2 photo editor idea 1 null 1", "21 2 other suggested 0 null 2"}));
    // One reading per keyword, cell and day: every one that did not collide,
    // and the later checked (then the later written) of each collision.
    EXPECT_EQ(rows("SELECT id, keyword_id, storefront, store, day, rank FROM checks ORDER BY id"),
              (std::vector<std::string>{"3 10 us ios 2024-01-01 4", "4 10 us ios 2024-01-03 1",
                                        "6 10 gb ios 2024-01-02 7", "7 10 us android 2024-01-01 8",
                                        "8 11 us ios 2024-01-01 9", "9 20 us ios 2024-01-01 10"}));
    // For "de" keyword 10 keeps its own phrase. For "fr" the phrase of 12 comes before that of 13,
    // so a lower keyword id counts for more than a manual source. Only 13 has "es", so it moves
    // over.
    EXPECT_EQ(rows("SELECT keyword_id, storefront, text, source FROM terms ORDER BY keyword_id, storefront"),
              (std::vector<std::string>{"10 de fotobearbeitung manual", "10 es editor de fotos ai",
                                        "10 fr retouche photo ai"}));
    // [13,11,10,12] first reads 10, 11, 10, 10 and then loses the repeats, in the order of first
    // appearance; the other parameters stay. Jobs without params, without a keyword list or with
    // text that is not JSON must pass through unchanged and not stop the update.
    EXPECT_EQ(
        rows("SELECT id, params FROM jobs ORDER BY id"),
        (std::vector<std::string>{"1 {\"keywordIds\":[10,11],\"force\":false}", "2 {\"keywordIds\":[20,21]}",
                                  "3 null", "4 {\"store\":\"ios\"}", "5 not json"}));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM pragma_foreign_key_check").int_(), 0);
    EXPECT_EQ(db.scalar("PRAGMA integrity_check").string(), "ok");
    // Helper tables of the step would be listed here; they have to be gone when it ends.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sqlite_temp_master").int_(), 0);

    // From now on the file itself refuses a second row of a phrase, in any
    // ASCII letter case, while another app may have it.
    EXPECT_THROW(db.run("INSERT INTO keywords(app_id,label,created) VALUES(1,'PHOTO editor','x')"), DBError);
    // The unique key covers renaming too: keyword 11 cannot take the phrase of keyword 10.
    EXPECT_THROW(db.run("UPDATE keywords SET label='photo editor' WHERE id=11"), DBError);
    db.run("INSERT INTO apps(id,name,created) VALUES(3,'C','x')");
    db.run("INSERT INTO keywords(app_id,label,created) VALUES(3,'photo editor','x')");
}

// Step 11: labels and local phrases stored in another Unicode form or with
// invisible characters take the form phrases are compared in, and keywords
// of one app that thereby become one phrase are merged as step 10 merges
// them, every reading and reference kept.
TEST(Migrations, StepElevenMergesKeywordsThatAreOnePhraseInAnotherForm) {
    TempDir dir;
    auto path = dir / "wrenlow.sqlite";
    // Keyword 1 has the composed accents, 2 the same letters with combining accents, and 3 ends in
    // a zero-width space that 4 lacks. So 1 and 2 become one phrase, as do 3 and 4. Keyword 5 is
    // alone in its app and is only rewritten.
    dbtest::makeSchemaFile(
        path, 10,
        "INSERT INTO apps(id,name,created) VALUES(1,'A','x'),(2,'B','x');"
        "INSERT INTO keywords(id,app_id,label,created,section,sort) VALUES"
        "(1,1,'\u00e9t\u00e9 planner','x','idea',1),(2,1,'e\u0301te\u0301 planner','x','listing',2),"
        "(3,1,'collage\u200b','x','idea',3),(4,1,'collage','x','suggested',4),"
        "(5,2,'e\u0301te\u0301 planner','x','idea',1);"
        "INSERT INTO checks(id,keyword_id,storefront,store,day,checked_at,term,rank) VALUES"
        "(1,2,'us','ios','2024-01-01','2024-01-01T08:00:00Z','x',5),"
        "(2,4,'us','ios','2024-01-02','2024-01-02T08:00:00Z','collage',3);"
        "INSERT INTO terms(keyword_id,storefront,text,source) VALUES(2,'fr','e\u0301te\u0301','ai'),"
        "(4,'de','\u200b','manual');"
        "INSERT INTO jobs(id,kind,created,status,params) VALUES"
        "(1,'check','x','queued','{\"keywordIds\":[2,4],\"force\":false}');");
    Database db(path.string());
    EXPECT_EQ(versions(db).back(), 12);
    auto rows = [&](const std::string& sql) {
        std::vector<std::string> out;
        for (const auto& row : db.query(sql)) {
            std::string line;
            for (std::size_t i = 0; i < row.size(); ++i) {
                const SQLValue& value = row.value(i);
                line += (i ? " " : "") +
                        value.string().value_or(value.int_() ? std::to_string(*value.int_()) : "null");
            }
            out.push_back(line);
        }
        return out;
    };
    // The oldest of each pair stays. Keyword 1 takes "listing" from 2, while 3 keeps "idea", which
    // is stronger than the "suggested" of 4, and loses its invisible character.
    EXPECT_EQ(rows("SELECT id, app_id, label, section FROM keywords ORDER BY id"),
              (std::vector<std::string>{"1 1 \u00e9t\u00e9 planner listing", "3 1 collage idea",
                                        "5 2 \u00e9t\u00e9 planner idea"}));
    // Both readings hung on the copies; they move from 2 to 1 and from 4 to 3, and neither
    // collides.
    EXPECT_EQ(rows("SELECT id, keyword_id FROM checks ORDER BY id"),
              (std::vector<std::string>{"1 1", "2 3"}));
    // The French phrase moves to keyword 1 in composed form. The German one was nothing but a
    // zero-width space, so no text is left of it and the row is dropped.
    EXPECT_EQ(rows("SELECT keyword_id, storefront, text FROM terms"),
              (std::vector<std::string>{"1 fr \u00e9t\u00e9"}));
    // The queued run named only the copies, 2 and 4, and would find no keyword if its list were
    // not rewritten.
    EXPECT_EQ(rows("SELECT params FROM jobs"),
              (std::vector<std::string>{"{\"keywordIds\":[1,3],\"force\":false}"}));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM pragma_foreign_key_check").int_(), 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sqlite_temp_master").int_(), 0);
    // Keyword 3 is now plain "collage", so the unique key refuses the same phrase, which it could
    // not do while the invisible character was there.
    EXPECT_THROW(db.run("INSERT INTO keywords(app_id,label,created) VALUES(1,'collage','x')"), DBError);
}

// Step 12: outside readings that older builds stored under the term as it
// came (decomposed, in capitals, with an invisible character) take the form
// the readers look them up by. Rows that thereby become one keep the one
// already in that form, else the one written later; every other day and
// market of a term is kept.
TEST(Migrations, StepTwelveWritesTheReadingsTermsInTheComparedFormAndMergesThem) {
    TempDir dir;
    auto path = dir / "wrenlow.sqlite";
    dbtest::makeSchemaFile(path, 11,
                           "INSERT INTO instruments(term,storefront,source,day,popularity) VALUES"
                           // Decomposed, two days: both kept under the composed term.
                           "('e\u0301te\u0301 planner','us','astro','2026-12-01',40),"
                           "('e\u0301te\u0301 planner','us','astro','2026-12-08',42),"
                           // The same day in the form already (kept) and decomposed (dropped).
                           "('\u00e9t\u00e9 planner','us','appleads','2026-12-08',55),"
                           "('e\u0301te\u0301 planner','us','appleads','2026-12-08',50),"
                           // Two spellings that both change on one day: the later written stays.
                           "('Collage\u200b','gb','astro','2026-12-08',10),"
                           "('COLLAGE','gb','astro','2026-12-08',11),"
                           // Another market, and a term already in form, untouched.
                           "('Collage','de','astro','2026-12-08',12),"
                           "('photo editor','us','astro','2026-12-08',30),"
                           // Nothing to see: left as it is.
                           "('\u200b','us','astro','2026-12-08',1);");
    Database db(path.string());
    EXPECT_EQ(versions(db).back(), 12);
    std::vector<std::string> rows;
    for (const auto& row : db.query("SELECT term, storefront, source, day, popularity FROM instruments "
                                    "ORDER BY term, storefront, source, day"))
        rows.push_back(*row.str("term") + " " + *row.str("storefront") + " " + *row.str("source") + " " +
                       *row.str("day") + " " + std::to_string(*row.int_("popularity")));
    // Nine rows go in and seven come out: 50 gives way to 55, which was already in the right form,
    // and 10 to 11, which was written later. The "de" row is put in lower case but meets no other.
    // Terms sort by their bytes, so the accented ones follow the ASCII ones and the zero-width
    // space comes last.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "collage de astro 2026-12-08 12",
                        "collage gb astro 2026-12-08 11",
                        "photo editor us astro 2026-12-08 30",
                        "\u00e9t\u00e9 planner us appleads 2026-12-08 55",
                        "\u00e9t\u00e9 planner us astro 2026-12-01 40",
                        "\u00e9t\u00e9 planner us astro 2026-12-08 42",
                        "\u200b us astro 2026-12-08 1",
                    }));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sqlite_temp_master").int_(), 0);
    // The readers find the older build's reading by the keyword's phrase.
    RowStores repo(db);
    // Looks the reading up by the composed phrase, which would have missed the decomposed term as
    // stored before the step.
    auto reading = repo.readings.instrument("\u00e9t\u00e9 planner", "us", "astro", 3650);
    ASSERT_TRUE(reading);
    // Of the two days kept for this term, the reader gives the later one, 42 and not 40.
    EXPECT_EQ(reading->popularity, 42);
}

// A file that already passed step 11 before this build (its readings stored
// by an older build) is taken through step 12 alone, and an update killed
// before it commits loses nothing: the next open does the whole step.
TEST(Migrations, StepTwelveKilledBeforeItCommitsLosesNothingAndRunsAgain) {
    TempDir dir;
    auto path = dir / "wrenlow.sqlite";
    // Writes 60000 rows: i / 20 gives 3000 terms and i % 20 gives each of them 20 days, so no two
    // rows share a key and none may be merged away. Each term starts with a capital and combining
    // accents, so the step has to rewrite every row.
    std::string sql =
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < 59999) "
        "INSERT INTO instruments(term,storefront,source,day,popularity) "
        "SELECT 'E\u0301te\u0301 ' || (i / 20), 'us', 'astro', 'd' || (i % 20), i % 100 FROM n;";
    dbtest::makeSchemaFile(path, 11, sql);
    // The journal mode is stored in the file and holds for later connections. In WAL mode a killed
    // transaction leaves frames without a commit, which the next open ignores.
    dbtest::RawDB(path).exec("PRAGMA journal_mode=WAL");

    // The update runs in a child process, because SIGKILL cannot be caught and would end the test
    // itself. The second value tells whether the child was stopped in time.
    const auto [updater, caught] = dbtest::updateCaughtAtItsBackup(path, SIGKILL);
    ASSERT_GT(updater, 0);
    int status = 0;
    // Waiting reaps the child and makes sure that it is gone, and its locks with it, before the
    // file is opened again.
    ASSERT_EQ(::waitpid(updater, &status, 0), updater);
    // The child may have finished before the signal came. Then there is no half-done state to look
    // at, but the checks after the block must hold all the same.
    if (caught) {
        // Killed inside the update: the file is as it was.
        EXPECT_EQ(dbtest::RawDB(path).text("SELECT MAX(v) FROM schema_version"), "11");
        // The decomposed terms begin with a plain E, the rewritten ones with a single accented
        // letter that this pattern does not match. A count of 60000 therefore means that no row
        // was changed.
        EXPECT_EQ(dbtest::RawDB(path).text("SELECT COUNT(*) FROM instruments WHERE term LIKE 'E%'"), "60000");
    }
    Database db(path.string());
    EXPECT_EQ(versions(db), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // No row was lost to the kill or to the second attempt, and none was merged.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM instruments").int_(), 60000);
    // A term in its final form is one that phrase_form leaves alone, so this covers every row
    // without listing any.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM instruments WHERE term = phrase_form(term)").int_(), 60000);
    // The values 0 to 99 add up to 4950 and come round 600 times, so the sum would show readings
    // that were swapped for others or lost.
    EXPECT_EQ(db.scalar("SELECT SUM(popularity) FROM instruments").int_(), 60000 / 100 * 4950);
    EXPECT_EQ(db.scalar("SELECT COUNT(DISTINCT term) FROM instruments").int_(), 3000);
}

// A file without duplicates comes through step 10 unchanged.
TEST(Migrations, StepTenLeavesAFileWithoutDuplicatesAsItWas) {
    TempDir dir;
    auto path = dir / "wrenlow.sqlite";
    // The job lists its keywords as [2,1], out of order, and has to keep them so: a rewrite of
    // lists that need no change would show in the comparison. The labels are already in their
    // final form, so the steps after 10 have nothing to change either.
    dbtest::makeSchemaFile(
        path, 9,
        "INSERT INTO apps(id,name,created) VALUES(1,'A','x');"
        "INSERT INTO keywords(id,app_id,label,created,section,why) VALUES(1,1,'a','x','suggested',NULL),"
        "(2,1,'b','x','idea','w');"
        "INSERT INTO checks(keyword_id,storefront,day,checked_at,term) VALUES(1,'us','d','x','a'),"
        "(2,'us','d','x','b');"
        "INSERT INTO terms(keyword_id,storefront,text) VALUES(2,'de','b');"
        "INSERT INTO jobs(kind,created,params) VALUES('check','x','{\"keywordIds\":[2,1]}');");
    std::filesystem::copy_file(path, dir / "before.sqlite");
    Database db(path.string());
    db.exec("ATTACH DATABASE '" + (dir / "before.sqlite").string() + "' AS old");
    for (const char* table : {"keywords", "checks", "terms", "jobs"}) {
        // Finds rows that are new or changed since the copy; the equal counts below rule out lost
        // ones.
        const std::string sql = std::string("SELECT COUNT(*) FROM (SELECT * FROM main.") + table +
                                " EXCEPT SELECT * FROM old." + table + ")";
        EXPECT_EQ(db.scalar(sql).int_(), 0) << table;
        EXPECT_EQ(db.scalar(std::string("SELECT COUNT(*) FROM main.") + table).int_(),
                  db.scalar(std::string("SELECT COUNT(*) FROM old.") + table).int_())
            << table;
    }
}

TEST(Migrations, DeletingAnAppCascadesAndKeepsJobs) {
    TempDir dir;
    Database db((dir / "wrenlow.sqlite").string());
    // Puts at least one row for app 1 into each table that depends on an app, some at second hand
    // through a keyword or a shot set. App 2 has no such rows, so after the delete those tables
    // must be empty.
    db.exec(
        "INSERT INTO folders(id,name) VALUES(1,'F');"
        "INSERT INTO apps(id,name,created,folder_id) VALUES(1,'A','x',1),(2,'B','x',1);"
        "INSERT INTO keywords(id,app_id,label,created) VALUES(1,1,'k','x');"
        "INSERT INTO terms(keyword_id,storefront,text) VALUES(1,'us','k');"
        "INSERT INTO checks(keyword_id,storefront,day,checked_at,term) VALUES(1,'us','2024-01-01','x','k');"
        "INSERT INTO listings(app_id,locale,source,fetched_at) VALUES(1,'en-US','store','x');"
        "INSERT INTO audits(app_id,data,updated) VALUES(1,'{}','x');"
        "INSERT INTO chat(app_id,scope,role,text,created) VALUES(1,'s','user','t','x');"
        "INSERT INTO changelog(app_id,date,field) VALUES(1,'x','name');"
        "INSERT INTO experiments(app_id,created,seed,treated,control) VALUES(1,'x','s','t','c');"
        "INSERT INTO funnel(app_id,date,territory,source_type) VALUES(1,'x','US','search');"
        "INSERT INTO funnel_src(app_id,date,report,processed) VALUES(1,'x','r','x');"
        "INSERT INTO probes(app_id,storefront,locale,probe,reads,measured) VALUES(1,'us','en-US','p',1,'x');"
        "INSERT INTO probe_plans(app_id,data,created) VALUES(1,'{}','x');"
        "INSERT INTO revenue(app_id,storefront,revenue,fetched) VALUES(1,'us',1.0,'x');"
        "INSERT INTO shot_sets(id,app_id,created,updated) VALUES(1,1,'x','x');"
        "INSERT INTO shots(id,set_id,position) VALUES(1,1,0);"
        "INSERT INTO shot_texts(shot_id,locale) VALUES(1,'en-US');"
        "INSERT INTO jobs(app_id,kind,created) VALUES(1,'check','x');");
    db.run("DELETE FROM apps WHERE id=1");
    // The longest chain runs from the app to its shot set, the shot and the shot's text; each link
    // needs its own cascade for the last table to become empty.
    for (const char* table :
         {"keywords", "terms", "checks", "listings", "audits", "chat", "changelog", "experiments", "funnel",
          "funnel_src", "probes", "probe_plans", "revenue", "shot_sets", "shots", "shot_texts"})
        EXPECT_EQ(db.scalar(std::string("SELECT COUNT(*) FROM ") + table).int_(), 0) << table;
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM jobs").int_(), 1);
    // Deleting a folder clears the reference in its apps and leaves the apps themselves: app 2 is
    // still there, with NULL as its folder.
    db.run("DELETE FROM folders");
    EXPECT_TRUE(db.scalar("SELECT folder_id FROM apps WHERE id=2").isNull());
}

TEST(Migrations, SecondReadingOfTheSameDayViolatesTheUniqueKey) {
    TempDir dir;
    Database db((dir / "wrenlow.sqlite").string());
    db.exec(
        "INSERT INTO apps(id,name,created) VALUES(1,'A','x');"
        "INSERT INTO keywords(id,app_id,label,created) VALUES(1,1,'k','x');");
    // The statement gives no id, so running it twice cannot clash on the primary key. Only the
    // unique key on the reading itself can refuse the second row.
    const char* insert =
        "INSERT INTO checks(keyword_id,storefront,store,day,checked_at,term) "
        "VALUES(1,'us','ios','d','x','k')";
    db.run(insert);
    EXPECT_THROW(db.run(insert), DBError);
}

TEST(Indexes, ExistingIndexesChangeNothingAndAFailingOneStopsTheRestButNotTheOpen) {
    TempDir dir;
    auto path = (dir / "wrenlow.sqlite").string();
    { Database db(path); }
    { Database again(path); }  // all four exist already
    {
        dbtest::RawDB raw(path);
        // Dropping the chat table makes its index impossible to create again, while jobs_app could
        // be created if its turn came. The file stays at version 12, so no step brings the table
        // back.
        raw.exec("DROP INDEX chat_app; DROP INDEX jobs_app; DROP TABLE chat;");
    }
    // This open is a check in itself: the error from creating chat_app must not come out of the
    // constructor.
    Database db(path);
    // The jobs_app index comes after chat_app in the list and is missing, because the first
    // failure ends the loop. The changelog_app index was never dropped and is still there.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name='jobs_app'").int_(), 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name='changelog_app'").int_(), 1);
}
