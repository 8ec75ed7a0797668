// The background check beside another process that holds the database's
// write lock (the sqlite3 tool inside BEGIN IMMEDIATE, as a window's or an
// agent's long write, an import or a backup holds it): a lock held for
// seconds is waited out and the check runs; one held past the bound ends
// the run in one sentence that says when the timer tries again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"
#include "quillmere/app/CommandModes.h"
#include "quillmere/app/StartUp.h"
#include "stillbrook/ai/AIText.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/secrets/MemorySecretStore.h"

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::MatchesRegex;

namespace {

// An app that is due (never checked, a phrase to check) whose last run the
// user stopped a moment ago: the check claims it inside a write transaction,
// then leaves it, so no store is asked.
void makeDueButHeldApp(const fs::path& path) {
    stillbrook::Database db(path.string());
    stillbrook::RowStores rows(db);
    const std::int64_t app =
        rows.apps.insertApp("Lumen", std::string("1000000001"), stillbrook::AppKind::mine, {"us"}, "");
    rows.keywords.addKeyword(app, "photo editor");
    const std::string now = stillbrook::Clock::nowISO();
    db.run("INSERT INTO jobs(app_id,kind,status,created,finished) VALUES(?,'check','stopped',?,?)",
           {app, now, now});
}

// The sqlite3 tool holding the write lock until told to let go.
struct LockHolder {
    explicit LockHolder(const fs::path& path) : child({"/usr/bin/sqlite3", path.string()}) {
        child.send("BEGIN IMMEDIATE;");
        child.send("SELECT 'holding';");
        holding = child.readLine() == "holding";
    }
    void release() {
        child.send("COMMIT;");
        child.send(".quit");
        EXPECT_EQ(child.wait(), 0);
    }
    ChildProcess child;
    bool holding = false;
};

std::vector<std::string> lines(const std::string& text) {
    return stillbrook::AIText::splitLines(text);
}

}  // namespace

// The program itself, started while the lock is held and the lock let go
// ten seconds later: it waits, then runs and ends with status 0.
TEST(CheckDueLock, ALockHeldForTenSecondsIsWaitedOutAndTheCheckRuns) {
    testsupport::TempDir home;
    const fs::path db = home / "w.sqlite";
    makeDueButHeldApp(db);
    LockHolder holder(db);
    ASSERT_TRUE(holder.holding);

    ChildProcess due(
        {TESSARINE_EXE, "--check-due", "--db", db.string()},
        std::map<std::string, std::string>{{"HOME", home.path().string()}, {"PATH", "/usr/bin:/bin"}});
    std::vector<std::string> out;
    if (auto header = due.readLine(std::chrono::seconds(60))) out.push_back(*header);
    if (auto waiting = due.readLine(std::chrono::seconds(60))) out.push_back(*waiting);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    holder.release();
    for (auto line = due.readLine(std::chrono::seconds(60)); line;
         line = due.readLine(std::chrono::seconds(60)))
        out.push_back(*line);
    EXPECT_EQ(due.wait(), 0);
    ASSERT_EQ(out.size(), 3u) << testing::PrintToString(out);
    EXPECT_THAT(out[0], HasSubstr(" check-due on " + db.string()));
    EXPECT_EQ(out[1], "Another Tessarine process is writing to the database; the check waits for it.");
    EXPECT_EQ(out[2], "Checked 0 due apps");
    // It claimed the due app once the lock was free, and left it as held.
    const std::string log = testsupport::readFile(db.parent_path() / "logs" / "tessarine.log");
    EXPECT_THAT(log, HasSubstr("check-due skips app 1: Stopped by you less than an hour ago"));
    EXPECT_THAT(log, HasSubstr("check-due waits for another process's write lock"));
}

// Past the bound the run ends with status 1 and one sentence, which says how
// long it waited and when the timer runs it again.
TEST(CheckDueLock, ALockHeldPastTheBoundEndsTheRunSayingWhenItTriesAgain) {
    testsupport::TempDir home;
    const fs::path db = home / "w.sqlite";
    makeDueButHeldApp(db);
    LockHolder holder(db);
    ASSERT_TRUE(holder.holding);

    std::ostringstream out, err;
    quillmere::StartUp start{{"--check-due"},
                             {},
                             db.string(),
                             false,
                             std::make_shared<stillbrook::MemorySecretStore>(),
                             {},
                             out,
                             err};
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(quillmere::CommandModes::checkDue(start, std::chrono::seconds(1)), 1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    holder.release();
    auto said = lines(out.str());
    // One try waits out the busy time-out (5 s), already past the bound.
    ASSERT_EQ(said.size(), 1u) << out.str();
    const auto failed = lines(err.str());
    ASSERT_EQ(failed.size(), 1u) << err.str();
    EXPECT_THAT(
        failed[0],
        MatchesRegex("tessarine: Another Tessarine process held the database for over 1 second, so the "
                     "background check stopped without checking the apps still due; it tries "
                     "again at its next run, at about (00|06|12|18):00\\."));
    // Two tries at most, each waiting out the busy time-out: never a hang.
    EXPECT_LT(seconds, 60);
    // Nothing was written for the app it could not claim.
    stillbrook::Database after(db.string());
    EXPECT_EQ(after.scalar("SELECT COUNT(*) FROM jobs").int_(), 1);
}
