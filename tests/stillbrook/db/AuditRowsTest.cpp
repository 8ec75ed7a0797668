// The stored audit and its read-modify-write.
#include "RepoFixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "stillbrook/audit/Audit.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/MissingRow.h"

namespace repotest {
namespace {

// Checks how an app's audit is stored as one JSON document and changed through updateAudit, which
// reads it, lets a callback edit it and writes it back. The tests cover unreadable data, a
// callback that throws, and two writers on the same file, first as threads with a connection each
// and then as two processes. The last tests need no database: they pin the JSON text and how
// strictly it is read.
class RepoAuditsTest : public RepoTest {
protected:
    // The base setup comes first because addApp needs the stores to be ready. Each test then has
    // one app to hang its audit on.
    void SetUp() override {
        RepoTest::SetUp();
        app_ = addApp();
    }
    int64_t app_ = 0;
};

TEST_F(RepoAuditsTest, MissingOrUnreadableAuditReadsAsEmpty) {
    EXPECT_EQ(repo().audits.audit(app_), Audit());
    // Three ways to be unreadable: not JSON at all, JSON with an unknown stage, and JSON of the
    // wrong shape.
    for (const char* text : {"not json", R"({"stage":"archived"})", "[]"}) {
        SCOPED_TRACE(text);
        // An app has one audit row, so from the second round on the insert turns into an update of
        // the data.
        db().run(
            "INSERT INTO audits(app_id,data,updated) VALUES(?,?,'x') ON CONFLICT(app_id) DO UPDATE SET "
            "data=excluded.data",
            {app_, text});
        EXPECT_EQ(repo().audits.audit(app_), Audit());
    }
}

TEST_F(RepoAuditsTest, AnUnreadableAuditIsKeptAsideBeforeASaveReplacesIt) {
    // Complete apart from its stage, which this code does not know. One such value makes the whole
    // audit unreadable, including the publish log that is worth keeping.
    const std::string archived =
        R"({"core":[],"holdout":false,"locales":{},"mainLocale":"en-US","measures":{},"options":[],)"
        R"("publishLog":["kept work"],"stage":"archived"})";
    db().run("INSERT INTO audits(app_id,data,updated) VALUES(?,?,'x')", {app_, archived});
    EXPECT_FALSE(repo().settings.kv(AuditRows::unreadableAuditKey(app_)));
    repo().audits.updateAudit(app_, [](Audit& a) { a.holdout = true; });
    // The key is written out so that its format is pinned: for app 1 it would be
    // audit.1.unreadable. The text must be kept exactly as it was stored.
    EXPECT_EQ(repo().settings.kv("audit." + std::to_string(app_) + ".unreadable"), archived);
    EXPECT_TRUE(repo().audits.audit(app_).holdout);
    EXPECT_TRUE(repo().audits.audit(app_).publishLog.empty());
}

TEST_F(RepoAuditsTest, SaveReadAndClear) {
    Audit audit;
    audit.stage = Audit::Stage::chosen;
    audit.request = "Shorter name";
    audit.chosen = ListingFields{"Photo Lab", "Edit", "photo,edit", std::nullopt, std::nullopt};
    audit.measures["photo"] = PhraseMeasure{"photo", "us", 3, std::nullopt, "none", 40, "2026-01-01"};
    audit.publishLog = {"line"};
    repo().audits.saveAudit(app_, audit);
    EXPECT_EQ(repo().audits.audit(app_), audit);
    EXPECT_FALSE(db().scalar("SELECT updated FROM audits WHERE app_id=?", {app_}).string().value().empty());

    repo().audits.clearAudit(app_);
    EXPECT_EQ(repo().audits.audit(app_), Audit());
}

TEST_F(RepoAuditsTest, UpdateAuditStoresTheBodysChangeAndReturnsItsValue) {
    // The callback's return value is handed through to the caller. A callback that returns nothing
    // works as well, as the next update shows.
    int result = repo().audits.updateAudit(app_, [](Audit& a) {
        a.publishLog.push_back("first");
        return 7;
    });
    EXPECT_EQ(result, 7);
    repo().audits.updateAudit(app_, [](Audit& a) { a.holdout = true; });
    Audit stored = repo().audits.audit(app_);
    // The second update did not touch the log, so finding the line here shows that it started from
    // the stored audit and not from an empty one.
    EXPECT_EQ(stored.publishLog, std::vector<std::string>{"first"});
    EXPECT_TRUE(stored.holdout);
    EXPECT_EQ(stored.stage, Audit::Stage::empty);
}

TEST_F(RepoAuditsTest, UpdateAuditThatThrowsStoresNothing) {
    repo().audits.updateAudit(app_, [](Audit& a) { a.core = {"photo"}; });
    Audit before = repo().audits.audit(app_);
    // A type of its own, so the check passes only if the callback's exception arrives with its
    // type intact.
    struct Refused : std::runtime_error {
        Refused() : std::runtime_error("refused") {}
    };
    EXPECT_THROW(repo().audits.updateAudit(app_,
                                           [](Audit& a) {
                                               // The edit is made before the throw. It may exist in
                                               // the callback's audit only and must not reach the
                                               // file.
                                               a.core.push_back("lost");
                                               throw Refused();
                                           }),
                 Refused);
    EXPECT_EQ(repo().audits.audit(app_), before);

    // The audit of an app that does not exist cannot be stored.
    EXPECT_THROW(repo().audits.updateAudit(999, [](Audit& a) { a.holdout = true; }), MissingRowError);
}

TEST_F(RepoAuditsTest, ConcurrentUpdatesFromTwoConnectionsLoseNothing) {
    // Two connections stand for two processes sharing the file.
    Database otherDb(dbPath());
    RowStores other(otherDb);
    constexpr int rounds = 15;
    // If reading and writing were not one unit, both writers could read four lines and each store
    // five, and one line would be gone. The store passed in decides which connection is used.
    auto append = [&](RowStores& r, const std::string& who) {
        for (int i = 0; i < rounds; ++i) {
            r.audits.updateAudit(app_, [&](Audit& a) { a.publishLog.push_back(who + std::to_string(i)); });
        }
    };
    std::thread first([&] { append(repo(), "a"); });
    std::thread second([&] { append(other, "b"); });
    first.join();
    second.join();
    // 15 rounds from each of two writers must give 30 lines. The order is left open because the
    // threads may interleave in any way.
    EXPECT_EQ(repo().audits.audit(app_).publishLog.size(), size_t(2 * rounds));
}

TEST_F(RepoAuditsTest, TwoProcessesEditingOneAuditKeepBothEdits) {
    // The child process has its own connection, as a second program would.
    constexpr int rounds = 12;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 0;
        try {
            // An SQLite connection must not be carried across a fork, so the child opens its own
            // and leaves the inherited repo() alone.
            Database own(dbPath());
            RowStores other(own);
            for (int i = 0; i < rounds; ++i)
                other.audits.updateAudit(app_,
                                         [&](Audit& a) { a.core.push_back("child" + std::to_string(i)); });
        } catch (...) {
            // The failure is passed on as the exit code. The child leaves through _exit, so it
            // neither returns into the test runner nor runs the parent's exit handlers.
            status = 1;
        }
        ::_exit(status);
    }
    for (int i = 0; i < rounds; ++i)
        repo().audits.updateAudit(app_,
                                  [&](Audit& a) { a.publishLog.push_back("parent" + std::to_string(i)); });
    int status = 0;
    // Waits until the child has finished, so that the audit read below holds all its edits.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Audit stored = repo().audits.audit(app_);
    // Each process fills a different field. A writer that stored an outdated copy of the whole
    // audit would wipe entries from the other's field, and a count would fall short of 12.
    EXPECT_EQ(stored.core.size(), size_t(rounds));
    EXPECT_EQ(stored.publishLog.size(), size_t(rounds));
}

TEST(AuditJsonTest, EmptyAuditWritesTheRequiredKeysOnly) {
    // Optional parts such as the request or the chosen listing are left out when unset, not
    // written as null. The keys come in alphabetical order.
    EXPECT_EQ(JSON::encode(Audit()),
              R"({"core":[],"holdout":false,"locales":{},"mainLocale":"en-US","measures":{},"options":[],)"
              R"("publishLog":[],"stage":"empty"})");
}

TEST(AuditJsonTest, StrictReading) {
    // A full audit as text, with an unknown key at the end that reading must ignore. Optional
    // values appear both ways: rank is null, while heldOut and reach are absent.
    const std::string base =
        R"({"core":[],"holdout":false,"locales":{"de-DE":{"fields":{"keywords":"","name":"N","subtitle":""},)"
        R"("locale":"de-DE","picks":[]}},"mainLocale":"en-US","measures":{"photo":{"demandSource":"none",)"
        R"("difficulty":4,"measured":"2026-01-01","phrase":"photo","rank":null,"storefront":"us"}},)"
        R"("options":[{"fields":{"keywords":"","name":"N","subtitle":""},"id":"o1","source":"manual",)"
        R"("title":"T","why":"W"}],"publishLog":[],"stage":"options","unknown":1})";
    auto audit = JSON::decode<Audit>(base);
    ASSERT_TRUE(audit);
    EXPECT_EQ(audit->stage, Audit::Stage::options);
    EXPECT_FALSE(audit->locales["de-DE"].heldOut);
    EXPECT_FALSE(audit->measures["photo"].rank);
    EXPECT_FALSE(audit->options[0].reach);
    EXPECT_FALSE(audit->localizeFailed);
    EXPECT_EQ(JSON::decode<Audit>(JSON::encode(*audit)), audit);

    // Parses the base anew each time and removes one key. For "/measures/photo/difficulty" it goes
    // to the parent "/measures/photo" and erases "difficulty" there.
    auto without = [&](const std::string& pointer) {
        auto tree = nlohmann::json::parse(base);
        nlohmann::json::json_pointer p(pointer);
        tree[p.parent_pointer()].erase(p.back());
        return tree.dump();
    };
    EXPECT_FALSE(JSON::decode<Audit>(without("/holdout")));
    // A required key missing deep inside fails the whole audit, just like one at the top. No
    // default is filled in.
    EXPECT_FALSE(JSON::decode<Audit>(without("/measures/photo/difficulty")));
    EXPECT_FALSE(JSON::decode<Audit>(without("/options/0/fields/name")));
    auto archived = nlohmann::json::parse(base);
    archived["stage"] = "archived";
    EXPECT_FALSE(JSON::decode<Audit>(archived.dump()));
}

}  // namespace
}  // namespace repotest
