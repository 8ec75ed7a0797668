// The background check beside another process that holds the database's
// write lock (the sqlite3 tool inside BEGIN IMMEDIATE, as a window's or an
// agent's long write, an import or a backup holds it): a lock held for
// seconds is waited out and the check runs; one held past the bound ends
// the run in one sentence that says when the timer tries again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>

#include "ChildProcess.h"
#include "FacadeTestSupport.h"
#include "LoopbackServer.h"
#include "TempDir.h"
#include "quillmere/app/CommandModes.h"
#include "quillmere/app/StartUp.h"
#include "stillbrook/ai/AIText.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/markets/CheckSpeed.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/secrets/MemorySecretStore.h"
#include "stillbrook/store/Hosts.h"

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
        // A run's own write may hold the lock for a moment as the holder
        // comes in: the holder waits for it rather than hold nothing.
        child.send(".timeout 10000");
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

// Today at that time of the local clock.
std::chrono::system_clock::time_point localToday(int hour, int minute, int second) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// A wall clock that reads the first time at its first reading and the
// second ever after: a run that starts before a start of the timer and
// stops after it.
std::function<std::chrono::system_clock::time_point()> steppingClock(
    std::chrono::system_clock::time_point first, std::chrono::system_clock::time_point then) {
    auto readings = std::make_shared<std::atomic<int>>(0);
    return [=] { return readings->fetch_add(1) == 0 ? first : then; };
}

std::vector<std::string> lines(const std::string& text) {
    return stillbrook::AIText::splitLines(text);
}

// Eight phrases of one market: an app of eight cells.
const std::vector<std::string> eightPhrases = {"ab", "cd", "ef", "gh", "ij", "kl", "mn", "op"};

// A due app (never checked) of eight cells, checked at the fast speed.
std::int64_t makeDueApp(const fs::path& path) {
    stillbrook::Database db(path.string());
    stillbrook::RowStores rows(db);
    const std::int64_t app =
        rows.apps.insertApp("Lumen", std::string("1000000001"), stillbrook::AppKind::mine, {"us"}, "");
    for (const auto& phrase : eightPhrases) rows.keywords.addKeyword(app, phrase);
    rows.settings.updateSettings(
        [](stillbrook::WrenlowSettings& s) { s.checkSpeed = stillbrook::CheckSpeed::fast; });
    return app;
}

// The stores on loopback for the program's own store client, which tell
// when the second cell's search arrives: the first reading is stored by then.
struct LoopbackStores {
    LoopbackStores() {
        server.server().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            const std::string path = request.target.substr(0, request.target.find('?'));
            if (path.find("/iphone/search") != std::string::npos || path == "/search") {
                std::lock_guard guard(lock);
                terms.insert(facadetest::queryValue(request.target, "term"));
                if (terms.size() >= 2) secondCell = true;
            }
            stillbrook::HTTPResponse answer = stores.answer(request.target);
            response.status = answer.status;
            auto type = answer.headers.find("content-type");
            response.set_content(answer.body, type == answer.headers.end() ? "text/plain" : type->second);
        });
        // Every hint list holds every phrase: each walk ends at its first steps.
        stores.override_("/MZSearchHints.woa/", [](const std::string&) {
            stillbrook::HTTPResponse answer;
            answer.status = 200;
            answer.headers["content-type"] = "application/x-apple-plist";
            answer.body = facadetest::hintsAnswer(eightPhrases);
            return answer;
        });
        server.start();
        stillbrook::Hosts table = stillbrook::Hosts::current();
        table.appStoreWeb = table.searchAPI = table.searchHints = table.googlePlay = server.base();
        hosts.emplace(table);
    }
    facadetest::FakeStores stores;
    testsupport::LoopbackServer server;
    std::optional<stillbrook::ScopedHosts> hosts;
    std::mutex lock;
    std::set<std::string> terms;
    std::atomic<bool> secondCell{false};
};

struct Stored {
    std::int64_t readings = 0;
    bool markedChecked = false;
};

Stored storedOf(const fs::path& path, std::int64_t app) {
    stillbrook::Database db(path.string());
    Stored out;
    out.readings =
        db.scalar("SELECT COUNT(*) FROM checks c JOIN keywords k ON k.id=c.keyword_id WHERE k.app_id=?",
                  {app})
            .int_()
            .value_or(-1);
    out.markedChecked = !db.scalar("SELECT last_checked FROM apps WHERE id=?", {app}).isNull();
    return out;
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

// Another process takes the write lock after the first reading and holds it
// for 30 seconds, far past the busy time-out: the run waits with the store's
// answer in hand and stores every reading once the lock is free, none
// counted as failed, and the app is marked checked.
TEST(CheckDueLock, ALockTakenMidRunIsWaitedOutAndEveryReadingIsStored) {
    testsupport::TempDir home;
    const fs::path db = home / "w.sqlite";
    const std::int64_t app = makeDueApp(db);
    LoopbackStores stores;

    // The cells whose search the stores saw while the lock was held: the
    // second, whose reading waits, and no other.
    std::atomic<std::size_t> searchedUnderLock{0};
    std::thread locker([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!stores.secondCell && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        LockHolder holder(db);
        EXPECT_TRUE(holder.holding);
        std::this_thread::sleep_for(std::chrono::seconds(30));
        {
            std::lock_guard guard(stores.lock);
            searchedUnderLock = stores.terms.size();
        }
        holder.release();
    });
    std::ostringstream out, err;
    quillmere::StartUp start{{"--check-due"},
                             {},
                             db.string(),
                             false,
                             std::make_shared<stillbrook::MemorySecretStore>(),
                             {},
                             out,
                             err};
    const int status = quillmere::CommandModes::checkDue(start);
    locker.join();
    EXPECT_EQ(searchedUnderLock, 2u) << "the run did not wait at the second cell";
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(err.str(), "");
    const auto said = lines(out.str());
    ASSERT_EQ(said.size(), 3u) << out.str();
    EXPECT_EQ(said[1], "  Lumen: done \u00b7 Checked 8 of 8");
    EXPECT_EQ(said[2], "Checked 1 due app");
    const Stored stored = storedOf(db, app);
    EXPECT_EQ(stored.readings, 8);
    EXPECT_TRUE(stored.markedChecked);
    std::cout << "[ figure ] readings stored by a due check with a 30 s lock mid-run: " << stored.readings
              << " of 8\n";
}

// A lock held past the bound in the middle of a run ends it as one met at
// the start does: status 1, the run's own line says where it stopped, the
// sentence says when the timer tries again, and the app stays due with the
// readings stored before the lock. The other process is the program's own
// MCP server, importing a large rank file in one transaction; the bound is
// the one the environment gives the mode. The run ends as stopped, never
// failed: it waited on another program, and its row says so once that
// program lets go, instead of staying "running" for the next start to reap.
TEST(CheckDueLock, ALockHeldPastTheBoundMidRunEndsTheRunAsStoppedAndLeavesTheAppDue) {
    testsupport::TempDir home;
    const fs::path db = home / "w.sqlite";
    const std::int64_t app = makeDueApp(db);
    LoopbackStores stores;

    // An earlier tool's folder whose rank lines the server stores in one
    // write transaction, held far past the bound and the busy time-out; an
    // app without a store id, so the server asks no store.
    const fs::path folder = home / "holder";
    fs::create_directories(folder / "keywords");
    fs::create_directories(folder / "state");
    testsupport::writeFile(folder / "keywords" / "holder.json",
                           R"({"app":"holder","store_title":"Holder","countries":["us"],"terms":["hold"]})");
    std::string ranks;
    for (int i = 0; i < 40000; ++i)
        ranks += R"({"app":"holder","term":"hold","country":"us","date":"2026-12-)" +
                 std::string(i % 28 < 9 ? "0" : "") + std::to_string(1 + i % 28) + R"(","rank":)" +
                 std::to_string(3 + i % 50) + "}\n";
    testsupport::writeFile(folder / "state" / "ranks.jsonl", ranks);
    ChildProcess server(
        {TESSARINE_EXE, "--mcp", "--db", db.string()},
        std::map<std::string, std::string>{{"HOME", home.path().string()}, {"PATH", "/usr/bin:/bin"}});
    server.send(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    ASSERT_TRUE(server.readLine(std::chrono::seconds(60)));

    std::thread importer([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!stores.secondCell && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        server.send(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"import_aso",)"
                    R"("arguments":{"folder":")" +
                    folder.string() + R"(","app":"holder"}}})");
    });
    std::ostringstream out, err;
    quillmere::StartUp start{{"--check-due"},
                             {{"TESSARINE_CHECK_DUE_LOCK_BOUND", "1"}},
                             db.string(),
                             false,
                             std::make_shared<stillbrook::MemorySecretStore>(),
                             {},
                             out,
                             err};
    // Started at 11:54:30 and stopped at 12:04:58: the 12:00 start of the
    // timer met this run still going, so the next one is at 18:00.
    const int status =
        quillmere::CommandModes::checkDue(start, quillmere::CommandModes::lockBoundOf(start.env),
                                          steppingClock(localToday(11, 54, 30), localToday(12, 4, 58)));
    importer.join();
    const auto imported = server.readLine(std::chrono::seconds(120));
    ASSERT_TRUE(imported);
    EXPECT_THAT(*imported, HasSubstr("40000 checks"));
    server.closeInput();
    EXPECT_EQ(server.wait(), 0);

    EXPECT_EQ(status, 1);
    const std::string stopped =
        "Another Tessarine process held the database for over 1 second, so this run stopped after [1-7] of "
        "8; "
        "the background check tries again at its next run, at about 18:00\\.";
    const auto said = lines(out.str());
    ASSERT_EQ(said.size(), 2u) << out.str();
    EXPECT_THAT(said[1], MatchesRegex("  Lumen: stopped \u00b7 " + stopped));
    const auto failed = lines(err.str());
    ASSERT_EQ(failed.size(), 1u) << err.str();
    EXPECT_THAT(
        failed[0],
        MatchesRegex("tessarine: Another Tessarine process held the database for over 1 second, so the "
                     "background check stopped without checking the apps still due; it tries "
                     "again at its next run, at about 18:00\\."));
    const Stored stored = storedOf(db, app);
    EXPECT_GE(stored.readings, 1);
    EXPECT_LT(stored.readings, 8);
    EXPECT_FALSE(stored.markedChecked);

    // The row took the end the run reached once the server let go, and the
    // stop holds nothing: the next run resumes the app at once.
    {
        stillbrook::Database after(db.string());
        const auto row = after.one("SELECT status, message FROM jobs WHERE app_id=? AND kind='check'", {app});
        ASSERT_TRUE(row);
        EXPECT_EQ(row->str("status"), "stopped");
        EXPECT_THAT(row->str("message").value_or(""), MatchesRegex(stopped));
    }
    std::ostringstream againOut, againErr;
    quillmere::StartUp again{
        {"--check-due"}, {},      db.string(), false, std::make_shared<stillbrook::MemorySecretStore>(), {},
        againOut,        againErr};
    EXPECT_EQ(quillmere::CommandModes::checkDue(again), 0) << againErr.str();
    const auto resumed = lines(againOut.str());
    ASSERT_EQ(resumed.size(), 3u) << againOut.str();
    EXPECT_EQ(resumed[1], "  Lumen: done \u00b7 Checked 8 of 8");
    EXPECT_EQ(storedOf(db, app).readings, 8);
}

// The timer starts every six hours on the hour of the local clock: the next
// start is the first one after the moment, the next day's midnight included.
TEST(CheckDueLock, TheNextRunIsTheTimersFirstStartAfterTheMoment) {
    const struct {
        int hour, minute, second;
        const char* next;
    } cases[] = {{11, 54, 30, "12:00"}, {12, 4, 58, "18:00"}, {0, 0, 0, "06:00"},   {5, 59, 59, "06:00"},
                 {17, 59, 59, "18:00"}, {18, 0, 0, "00:00"},  {23, 59, 59, "00:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{:02}:{:02}:{:02}", c.hour, c.minute, c.second));
        EXPECT_EQ(quillmere::CommandModes::nextTimerRun(localToday(c.hour, c.minute, c.second)), c.next);
    }
}

// The bound the environment gives the background check: whole seconds, 1 or
// more; anything else leaves the usual ten minutes.
TEST(CheckDueLock, TheLockBoundComesFromTheEnvironmentInWholeSeconds) {
    const struct {
        std::optional<std::string> value;
        std::chrono::seconds bound;
    } cases[] = {{std::nullopt, quillmere::CommandModes::checkDueLockBound},
                 {"2", std::chrono::seconds(2)},
                 {"600", std::chrono::seconds(600)},
                 {"0", quillmere::CommandModes::checkDueLockBound},
                 {"-5", quillmere::CommandModes::checkDueLockBound},
                 {"1.5", quillmere::CommandModes::checkDueLockBound},
                 {"", quillmere::CommandModes::checkDueLockBound},
                 {"99999999999999999999", quillmere::CommandModes::checkDueLockBound},
                 {" 3", quillmere::CommandModes::checkDueLockBound}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        quillmere::Environment env;
        if (c.value) env["TESSARINE_CHECK_DUE_LOCK_BOUND"] = *c.value;
        EXPECT_EQ(quillmere::CommandModes::lockBoundOf(env), c.bound);
    }
}
