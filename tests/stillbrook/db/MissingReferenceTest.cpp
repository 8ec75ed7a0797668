// A write that refers to a row that is not there (an app, folder or keyword
// removed by another process, or never added) is told in the one sentence
// that names that row, whatever statement made it; nothing of it stays and
// the transaction around it goes on as it would after any refused write.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TempDir.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/model/MissingRow.h"
#include "stillbrook/model/PlainError.h"

using namespace stillbrook;
using testsupport::TempDir;

namespace {

class MissingReference : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<Database> db = std::make_unique<Database>((dir / "wrenlow.sqlite").string());

    std::int64_t count(const std::string& table) {
        return db->scalar("SELECT COUNT(*) FROM " + table).int_().value_or(-1);
    }
    std::int64_t addApp() { return db->run("INSERT INTO apps(name,created) VALUES('Lumen','x')"); }
};

// The sentence a write gives, or "" when it wrote.
std::string refusalOf(const std::function<void()>& write) {
    try {
        write();
    } catch (const MissingRowError& error) {
        return error.plainSentence();
    } catch (const std::exception& error) {
        return "not a missing row: " + PlainError::describe(error);
    }
    return "";
}

TEST_F(MissingReference, EachReferenceIsToldByTheRowItNames) {
    const std::int64_t app = addApp();
    const std::int64_t keyword =
        db->run("INSERT INTO keywords(app_id,label,created) VALUES(?,'collage','x')", {app});
    struct Case {
        const char* what;
        std::string sql;
        SQLArguments args;
        std::string said;
    };
    const Case cases[] = {
        {"insert of a keyword",
         "INSERT INTO keywords(app_id,label,created) VALUES(?,'sleep','x')",
         {4242},
         "There is no app 4242 (it may have been removed). Nothing was changed."},
        {"update into a folder",
         "UPDATE apps SET folder_id=? WHERE id=?",
         {77, app},
         "There is no folder 77 (it may have been removed). Nothing was changed."},
        {"upsert of an audit",
         "INSERT INTO audits(app_id,data,updated) VALUES(?,'{}','x') "
         "ON CONFLICT(app_id) DO UPDATE SET data=excluded.data",
         {9001},
         "There is no app 9001 (it may have been removed). Nothing was changed."},
        {"a phrase of a keyword",
         "INSERT INTO terms(keyword_id,storefront,text) VALUES(?,'de','x')",
         {keyword + 50},
         "There is no keyword " + std::to_string(keyword + 50) +
             " (it may have been removed). Nothing was changed."},
        {"a returning insert",
         "INSERT INTO chat(app_id,scope,role,text,created) VALUES(?,'k','user','hi','x') "
         "RETURNING id",
         {31337},
         "There is no app 31337 (it may have been removed). Nothing was changed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusalOf([&] { db->query(c.sql, c.args); }), c.said);
        EXPECT_EQ(refusalOf([&] { db->run(c.sql, c.args); }), c.said);
        // Inside a transaction: the body's error, and the transaction undone.
        EXPECT_EQ(refusalOf([&] {
                      db->transaction([&] {
                          db->run("INSERT INTO folders(name,kind,sort) VALUES('f','mine',1)");
                          db->run(c.sql, c.args);
                      });
                  }),
                  c.said);
    }
    // However the statement names its table, and when a trigger writes the
    // reference into another table.
    db->exec(
        "CREATE TRIGGER chat_note AFTER INSERT ON folders WHEN NEW.name='noted' BEGIN "
        "INSERT INTO chat(app_id,scope,role,text,created) VALUES(808,'k','user','x','x'); END");
    const std::pair<std::string, std::string> spelled[] = {
        {"INSERT OR REPLACE INTO \"keywords\" (app_id,label,created) VALUES(4243,'x','x')", "app 4243"},
        {"replace into keywords(app_id,label,created) VALUES(4244,'x','x')", "app 4244"},
        {"UPDATE OR ABORT apps SET folder_id=78 WHERE id=" + std::to_string(app), "folder 78"},
        {"WITH n(v) AS (SELECT 4245) INSERT INTO keywords(app_id,label,created) SELECT v,'x','x' FROM n",
         "app 4245"},
        {"INSERT INTO folders(name,kind,sort) VALUES('noted','mine',1)", "app 808"},
    };
    for (const auto& [sql, row] : spelled) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(refusalOf([&] { db->run(sql); }),
                  "There is no " + row + " (it may have been removed). Nothing was changed.");
    }
    EXPECT_EQ(count("keywords"), 1);
    EXPECT_EQ(count("terms"), 0);
    EXPECT_EQ(count("audits"), 0);
    EXPECT_EQ(count("chat"), 0);
    EXPECT_EQ(count("folders"), 0);
    EXPECT_TRUE(db->scalar("SELECT folder_id FROM apps WHERE id=?", {app}).isNull());
}

// Telling which row was missing leaves no trace: the transaction that met
// it may go on, write and commit, and the next transaction begins afresh.
TEST_F(MissingReference, TheTransactionThatMetItGoesOnAndCommits) {
    const std::int64_t app = addApp();
    db->transaction([&] {
        db->run("INSERT INTO keywords(app_id,label,created) VALUES(?,'kept','x')", {app});
        EXPECT_THROW(db->run("INSERT INTO keywords(app_id,label,created) VALUES(555,'lost','x')"),
                     MissingRowError);
        db->run("INSERT INTO keywords(app_id,label,created) VALUES(?,'also kept','x')", {app});
    });
    EXPECT_EQ(count("keywords"), 2);
    // References are checked at once again, outside any transaction too.
    EXPECT_THROW(db->run("INSERT INTO keywords(app_id,label,created) VALUES(556,'x','x')"), MissingRowError);
    EXPECT_EQ(db->scalar("PRAGMA defer_foreign_keys").int_(), 0);
    db->transaction([&] { db->run("DELETE FROM apps WHERE id=?", {app}); });
    EXPECT_EQ(count("keywords"), 0) << "the removal still cascades";
}

// Other refused writes keep their own words and code.
TEST_F(MissingReference, OtherConstraintsAreNotMissingRows) {
    const std::int64_t app = addApp();
    try {
        db->run("INSERT INTO apps(id,name,created) VALUES(?,'again','x')", {app});
        FAIL() << "a second row of one id was written";
    } catch (const MissingRowError&) {
        FAIL() << "told as a missing row";
    } catch (const DBError& error) {
        EXPECT_NE(error.sqliteCode(), 0);
    }
    EXPECT_EQ(count("apps"), 1);
}

}  // namespace
