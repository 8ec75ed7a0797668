#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/store/Governor.h"
#include "stillbrook/store/SharedPace.h"

using namespace stillbrook;

namespace {

struct PaceRow {
    double nextAt = 0;
    std::optional<std::string> window;
};

std::optional<PaceRow> paceRow(Database& db, const std::string& host) {
    auto row = db.one("SELECT next_at, window FROM pace WHERE host=?", {host});
    if (!row) return std::nullopt;
    return PaceRow{(*row)["next_at"].double_().value_or(-1), (*row)["window"].string()};
}

class SharedPaceTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::string path = (dir / "wrenlow.sqlite").string();
    std::shared_ptr<Database> db = std::make_shared<Database>(path);
    double clock = 1000.0;
    SharedPace pace{db, [this] { return clock; }};

    // What each child told, as the child's number (0 or 1) and the value.
    using Told = std::vector<std::pair<int, double>>;
    // Two child processes run `work` at once, each over its own connection
    // to the file; `work` hands what it wants to report to `told`. Returns
    // all they told, once both have ended (each must end with status 0).
    Told twoProcesses(const std::function<void(const std::shared_ptr<Database>& own, int child,
                                               const std::function<void(double)>& told)>& work) {
        int fds[2];
        if (pipe(fds) != 0) {
            ADD_FAILURE() << "no pipe";
            return {};
        }
        std::vector<pid_t> children;
        for (int c = 0; c < 2; ++c) {
            pid_t pid = fork();
            if (pid < 0) {
                ADD_FAILURE() << "no fork";
                break;
            }
            if (pid == 0) {
                close(fds[0]);
                int code = 0;
                try {
                    work(std::make_shared<Database>(path), c, [&](double value) {
                        const double tagged[2] = {double(c), value};
                        if (write(fds[1], tagged, sizeof tagged) != sizeof tagged) code = 2;
                    });
                } catch (...) {
                    code = 3;
                }
                close(fds[1]);
                _exit(code);
            }
            children.push_back(pid);
        }
        close(fds[1]);
        Told out;
        double tagged[2];
        while (read(fds[0], tagged, sizeof tagged) == sizeof tagged)
            out.emplace_back(int(tagged[0]), tagged[1]);
        close(fds[0]);
        for (pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        return out;
    }

    // Two child processes reserve "shared.host" at the same frozen instant,
    // each `each` times: `reserve` makes one child's reservations, handing
    // each wait to `told`. Every slot must be distinct and one interval from
    // its neighbours, and once both have ended the table holds the last of
    // them.
    void twoProcessesReserve(int each,
                             const std::function<void(const std::shared_ptr<Database>& own, int each,
                                                      const std::function<void(double)>& told)>& reserve) {
        const Told told =
            twoProcesses([&](const std::shared_ptr<Database>& own, int,
                             const std::function<void(double)>& tell) { reserve(own, each, tell); });
        std::vector<double> waits;
        for (const auto& [child, wait] : told) waits.push_back(wait);
        ASSERT_EQ(waits.size(), 2u * std::size_t(each));
        std::sort(waits.begin(), waits.end());
        EXPECT_EQ(waits.front(), 0);
        for (size_t i = 1; i < waits.size(); ++i) EXPECT_NEAR(waits[i] - waits[i - 1], 1.2, 1e-6) << i;
        EXPECT_NEAR(paceRow(*db, "shared.host")->nextAt, 5000 + 1.2 * 2 * each, 1e-6);
    }
};

}  // namespace

TEST_F(SharedPaceTest, FirstReservationAndASecondOneLater) {
    EXPECT_EQ(pace.reserve("h", 1.2, 1500, 900), 0);
    auto row = paceRow(*db, "h");
    ASSERT_TRUE(row);
    EXPECT_DOUBLE_EQ(row->nextAt, 1001.2);
    EXPECT_EQ(row->window, "1000.0:1");

    // Another process, half a second later, over the same file.
    auto other = std::make_shared<Database>(path);
    double otherClock = 1000.5;
    SharedPace second(other, [&] { return otherClock; });
    EXPECT_NEAR(second.reserve("h", 1.2, 1500, 900), 0.7, 1e-9);
    row = paceRow(*db, "h");
    EXPECT_NEAR(row->nextAt, 1002.4, 1e-9);
    EXPECT_EQ(row->window, "1000.0:2");
}

TEST_F(SharedPaceTest, BudgetWindowFillsAndMovesOn) {
    for (int i = 0; i < 3; ++i) EXPECT_GE(pace.reserve("h", 0, 3, 900), 0);
    EXPECT_DOUBLE_EQ(pace.reserve("h", 0, 3, 900), 900);
    EXPECT_EQ(paceRow(*db, "h")->window, "1900.0:1");

    // Long after the window: a new one at the slot.
    clock = 5000.25;
    EXPECT_EQ(pace.reserve("h", 0, 3, 900), 0);
    EXPECT_EQ(paceRow(*db, "h")->window, "5000.25:1");
}

TEST_F(SharedPaceTest, WindowTextKeptWithoutBudgetAndRepairedWhenCorrupt) {
    pace.reserve("h", 1, 10, 900);
    clock = 1010;
    pace.reserve("h", 1, std::nullopt, 900);
    EXPECT_EQ(paceRow(*db, "h")->window, "1000.0:1");

    db->run("UPDATE pace SET window='abc' WHERE host='h'");
    clock = 1020;
    pace.reserve("h", 1, 10, 900);
    EXPECT_EQ(paceRow(*db, "h")->window, "1020.0:1");

    db->run("UPDATE pace SET window='x:y' WHERE host='h'");
    clock = 1030;
    pace.reserve("h", 1, 10, 900);
    EXPECT_EQ(paceRow(*db, "h")->window, "1030.0:1");  // start not a number: the slot; count 0
}

TEST_F(SharedPaceTest, StoredWindowTextsAreReadPieceByPiece) {
    // Stored window text -> the window written by a reservation at 1000 with a
    // budget of 10 per 900 s. Empty pieces are left out before counting them.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"999.5:2", "999.5:3"},   {"999.5::2", "999.5:3"},   {":999.5:2:", "999.5:3"},
        {"+999.5:2", "999.5:3"},  {"999.5:+2", "999.5:3"},   {"999.5:x", "999.5:1"},
        {"999.5:2.0", "999.5:1"}, {"999.5:2:1", "1000.0:1"}, {"999.5", "1000.0:1"},
        {":::", "1000.0:1"},      {"", "1000.0:1"},          {" 999.5:2", "1000.0:3"},
        {"999.5:10", "1899.5:1"}, {"99.5:9", "1000.0:1"},    {"500.0:-4", "500.0:-3"},
    };
    for (const auto& [stored, written] : cases) {
        db->run(
            "INSERT INTO pace(host,next_at,window) VALUES('w',0,?) ON CONFLICT(host) DO UPDATE SET "
            "next_at=0, window=excluded.window",
            {stored});
        pace.reserve("w", 1, 10, 900);
        EXPECT_EQ(paceRow(*db, "w")->window, written) << stored;
    }
}

TEST_F(SharedPaceTest, FailingDatabaseGivesZeroAndChangesNothing) {
    pace.reserve("h", 100, std::nullopt, 900);
    db->exec("CREATE TRIGGER pace_refuse BEFORE UPDATE ON pace BEGIN SELECT RAISE(ABORT, 'refused'); END");
    clock = 1001;
    EXPECT_EQ(pace.reserve("h", 100, std::nullopt, 900), 0);
    EXPECT_DOUBLE_EQ(paceRow(*db, "h")->nextAt, 1100);
    db->exec("DROP TRIGGER pace_refuse");
    db->exec("DROP TABLE pace");
    EXPECT_EQ(pace.reserve("h", 100, std::nullopt, 900), 0);
}

TEST_F(SharedPaceTest, FormatOfWindowStart) {
    EXPECT_EQ(SharedPace::formatStart(12.5), "12.5");
    EXPECT_EQ(SharedPace::formatStart(12), "12.0");
    EXPECT_EQ(SharedPace::formatStart(1765000000.123), "1765000000.123");
}

TEST_F(SharedPaceTest, TwoProcessesNeverShareASlot) {
    twoProcessesReserve(
        40, [](const std::shared_ptr<Database>& own, int each, const std::function<void(double)>& told) {
            SharedPace p(own, [] { return 5000.0; });
            for (int i = 0; i < each; ++i) told(p.reserve("shared.host", 1.2, std::nullopt, 900));
        });
}

TEST_F(SharedPaceTest, GovernorWaitsForTheSharedSlot) {
    // Fake time whose sleeps report the governor's line first.
    struct Peeking : TimeSource {
        FakeTime inner{Instant(std::chrono::seconds(1000))};
        std::function<void()> peek;
        Instant now() override { return inner.now(); }
        void sleep(double s, std::stop_token st) override {
            if (peek) peek();
            inner.sleep(s, st);
        }
    };
    auto t = std::make_shared<Peeking>();
    auto epochSeconds = [t] { return secondsBetween(Instant{}, t->now()); };
    auto shared = std::make_shared<SharedPace>(db, epochSeconds);
    const std::string host = "search.itunes.apple.com";
    Governor g(host, 1.2, 8, 900, 1500, 20, 300, t, shared);
    std::vector<std::string> lines;
    t->peek = [&] { lines.push_back(g.state().line.value_or("-")); };

    // Another process took the next 10 seconds of this host: a shown wait.
    db->run("INSERT INTO pace(host,next_at,window) VALUES(?, ?, NULL)", {host, epochSeconds() + 10});
    g.wait();
    // Five seconds: slept, but not shown.
    t->inner.advance(60);
    db->run("UPDATE pace SET next_at=? WHERE host=?", {epochSeconds() + 5, host});
    g.wait();
    EXPECT_EQ(t->inner.sleeps(), (std::vector<double>{10, 5}));
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Apple's search hints (another Tessarine window is using Apple's search hints): waiting "
                  "10 s, then going slower.",
                  "-"}));
    EXPECT_FALSE(g.state().waitingUntil);
}

// Another process holds the write lock (a long import): reservations neither
// wait for it nor share a slot. They are paced from the row as last committed
// and from those kept in memory, and the next reservation that gets the lock
// writes them, over what another process stored meanwhile.
TEST_F(SharedPaceTest, ALockedTableKeepsThePaceInMemoryAndWritesItLater) {
    pace.reserve("a", 2, 10, 900);  // a: next 1002, window 1000.0:1
    ChildProcess holder({"/usr/bin/sqlite3", path});
    holder.send("BEGIN IMMEDIATE;");
    holder.send("UPDATE pace SET next_at=1005, window='1000.0:4' WHERE host='a';");
    holder.send("SELECT 'holding';");
    ASSERT_EQ(holder.readLine(), "holding");

    const auto start = std::chrono::steady_clock::now();
    clock = 1000.5;
    EXPECT_DOUBLE_EQ(pace.reserve("a", 2, 10, 900), 1.5);  // slot 1002, from the committed row
    EXPECT_DOUBLE_EQ(pace.reserve("a", 2, 10, 900), 3.5);  // slot 1004, after the kept one
    EXPECT_DOUBLE_EQ(pace.reserve("b", 1, std::nullopt, 900), 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One short wait for the lock at most, never the 5 s busy time-out.
    EXPECT_LT(seconds, 2.5);
    EXPECT_EQ(pace.keptHosts(), 2u);
    EXPECT_DOUBLE_EQ(paceRow(*db, "a")->nextAt, 1002);
    EXPECT_FALSE(paceRow(*db, "b"));

    holder.send("COMMIT;");
    holder.send(".quit");
    EXPECT_EQ(holder.wait(), 0);
    // The other process's row says 1005 with four requests of the window;
    // this process kept 1006 and three. The later slot and the fuller count.
    clock = 1001;
    EXPECT_DOUBLE_EQ(pace.reserve("a", 2, 10, 900), 5);
    EXPECT_EQ(pace.keptHosts(), 0u);
    EXPECT_DOUBLE_EQ(paceRow(*db, "a")->nextAt, 1008);
    EXPECT_EQ(paceRow(*db, "a")->window, "1000.0:5");
    EXPECT_DOUBLE_EQ(paceRow(*db, "b")->nextAt, 1001.5);
}

// What is kept when the process ends is written as it ends when it can be.
TEST_F(SharedPaceTest, KeptReservationsAreWrittenWhenThePaceEnds) {
    ChildProcess holder({"/usr/bin/sqlite3", path});
    holder.send("BEGIN IMMEDIATE;");
    holder.send("SELECT 'holding';");
    ASSERT_EQ(holder.readLine(), "holding");
    auto own = std::make_unique<SharedPace>(db, [this] { return clock; });
    EXPECT_EQ(own->reserve("h", 3, std::nullopt, 900), 0);
    EXPECT_EQ(own->keptHosts(), 1u);
    holder.send("ROLLBACK;");
    holder.send(".quit");
    EXPECT_EQ(holder.wait(), 0);
    own.reset();
    ASSERT_TRUE(paceRow(*db, "h"));
    EXPECT_DOUBLE_EQ(paceRow(*db, "h")->nextAt, 1003);
}

// This process's own writer waiting on the lock holds the write connection:
// a reservation on another thread does not queue behind it either.
TEST_F(SharedPaceTest, AReservationDoesNotQueueBehindThisProcesssWaitingWriter) {
    ChildProcess holder({"/usr/bin/sqlite3", path});
    holder.send("BEGIN IMMEDIATE;");
    holder.send("SELECT 'holding';");
    ASSERT_EQ(holder.readLine(), "holding");
    std::thread writer([&] {
        try {
            db->run("INSERT INTO folders(name) VALUES('mine')");
        } catch (const std::exception&) {
            // Busy past the time-out while the holder still holds it: expected.
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the writer waits inside SQLite
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pace.reserve("h", 3, std::nullopt, 900), 0);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.5);
    EXPECT_EQ(pace.keptHosts(), 1u);
    holder.send("ROLLBACK;");
    holder.send(".quit");
    EXPECT_EQ(holder.wait(), 0);
    writer.join();
}

// Two processes reserve slots of one host at the same instant while a third
// holds the write lock: the table cannot be written, and still no two
// slots are closer than the pace. Both end while the lock is held; what
// they gave out is not lost, and the next reservation, once the lock is
// free, comes after all of it.
TEST_F(SharedPaceTest, TwoProcessesKeepOnePaceWhileAThirdHoldsTheLockAndLoseNothingAtExit) {
    ChildProcess holder({"/usr/bin/sqlite3", path});
    holder.send("BEGIN IMMEDIATE;");
    holder.send("SELECT 'holding';");
    ASSERT_EQ(holder.readLine(), "holding");

    constexpr int kEach = 5;
    constexpr double kPace = 1.5;
    const Told told =
        twoProcesses([&](const std::shared_ptr<Database>& own, int, const std::function<void(double)>& tell) {
            SharedPace p(own, [] { return 5000.0; });
            for (int i = 0; i < kEach; ++i)
                tell(5000.0 + p.reserve("search.itunes.apple.com", kPace, std::nullopt, 900));
        });
    std::vector<std::pair<double, int>> slots;
    for (const auto& [child, slot] : told) slots.emplace_back(slot, child);
    ASSERT_EQ(slots.size(), 2u * kEach);
    std::sort(slots.begin(), slots.end());
    double smallestBetweenProcesses = 1e9;
    for (size_t i = 1; i < slots.size(); ++i) {
        EXPECT_GE(slots[i].first - slots[i - 1].first, kPace - 1e-6) << i;
        if (slots[i].second != slots[i - 1].second)
            smallestBetweenProcesses =
                std::min(smallestBetweenProcesses, slots[i].first - slots[i - 1].first);
    }
    std::cout << "[ figure ] smallest gap between two processes' slots under another's lock: "
              << smallestBetweenProcesses << " s (pace " << kPace << " s)\n";
    EXPECT_FALSE(paceRow(*db, "search.itunes.apple.com")) << "the lock was held, the table untouched";

    holder.send("COMMIT;");
    holder.send(".quit");
    EXPECT_EQ(holder.wait(), 0);
    // Both have ended; the next reservation comes after every slot they gave.
    clock = 5000;
    EXPECT_DOUBLE_EQ(pace.reserve("search.itunes.apple.com", kPace, std::nullopt, 900), 2 * kEach * kPace);
    EXPECT_DOUBLE_EQ(paceRow(*db, "search.itunes.apple.com")->nextAt, 5000 + (2 * kEach + 1) * kPace);
}

// A batch's reservations go to the side file alone: another process's
// reservation meanwhile comes after every one of them, the commit that takes
// them in writes the table (over what the other stored), and the batch's end
// leaves nothing in the side file.
TEST_F(SharedPaceTest, ABatchsReservationsAreSeenAtOnceAndReachTheTableWithACommit) {
    {
        SharedPace::Batch batch(std::shared_ptr<SharedPace>(&pace, [](SharedPace*) {}));
        EXPECT_DOUBLE_EQ(pace.reserve("h", 1, 10, 900), 0);
        EXPECT_DOUBLE_EQ(pace.reserve("h", 1, 10, 900), 1);
        EXPECT_FALSE(paceRow(*db, "h")) << "a reservation of the batch committed on its own";
        EXPECT_EQ(pace.keptHosts(), 1u);

        // Another process: after the batch's two slots, and counted in the same window.
        auto other = std::make_shared<Database>(path);
        SharedPace second(other, [] { return 1000.0; });
        EXPECT_DOUBLE_EQ(second.reserve("h", 1, 10, 900), 2);
        ASSERT_TRUE(paceRow(*db, "h"));
        EXPECT_DOUBLE_EQ(paceRow(*db, "h")->nextAt, 1003);
        EXPECT_EQ(paceRow(*db, "h")->window, "1000.0:3");

        EXPECT_DOUBLE_EQ(pace.reserve("h", 1, 10, 900), 3);
        EXPECT_DOUBLE_EQ(pace.reserve("g", 2, std::nullopt, 900), 0);
        // The cell's commit, here on another connection to the same file.
        other->transaction([&] {
            other->run("INSERT INTO folders(name) VALUES('the cell')");
            pace.writeBatched(*other);
        });
        EXPECT_EQ(pace.keptHosts(), 0u);
        EXPECT_DOUBLE_EQ(paceRow(*db, "h")->nextAt, 1004);
        EXPECT_EQ(paceRow(*db, "h")->window, "1000.0:4");
        EXPECT_DOUBLE_EQ(paceRow(*db, "g")->nextAt, 1002);

        // A commit that rolls back loses nothing: the side file still paces.
        EXPECT_DOUBLE_EQ(pace.reserve("h", 1, 10, 900), 4);
        EXPECT_THROW(db->transaction([&] {
            pace.writeBatched(*db);
            throw std::runtime_error("the cell failed");
        }),
                     std::runtime_error);
        EXPECT_DOUBLE_EQ(second.reserve("h", 1, 10, 900), 5);
    }
    // The batch's end: every slot in the table, the side file emptied.
    EXPECT_DOUBLE_EQ(paceRow(*db, "h")->nextAt, 1006);
    EXPECT_EQ(paceRow(*db, "h")->window, "1000.0:6");
    EXPECT_EQ(testsupport::readFile(path + "-pace"), "");
    EXPECT_EQ(pace.keptHosts(), 0u);
}

// Two processes reserve one host at the same frozen instant, each in a batch
// whose commits take its slots in now and then, as a check run's cells do:
// no two slots are closer than the pace, and once both have ended the table
// holds the last of them.
TEST_F(SharedPaceTest, TwoProcessesInBatchesNeverShareASlot) {
    twoProcessesReserve(
        30, [](const std::shared_ptr<Database>& own, int each, const std::function<void(double)>& told) {
            auto p = std::make_shared<SharedPace>(own, [] { return 5000.0; });
            SharedPace::Batch batch(p);
            for (int i = 0; i < each; ++i) {
                told(p->reserve("shared.host", 1.2, std::nullopt, 900));
                if (i % 4 == 3) own->transaction([&] { p->writeBatched(*own); });
            }
        });
}

// The side file is outside bytes: lines that do not read are left out,
// and what reads survives a round trip.
TEST_F(SharedPaceTest, TheSideFileReadsOnlyWholeLines) {
    const auto slots = SharedPace::readSideFile(
        "a\t1002.5\t1000.0:3\n"
        "b\t7\t\n"
        "\t5\t\n"        // no host
        "c\tnan\t\n"     // no number
        "d\t1e999\t\n"   // out of range
        "e\t5\tx\ty\n"   // a field too many
        "f\t5\n"         // a field too few
        "g\t9\t1.0:1");  // cut short
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_DOUBLE_EQ(*slots.at("a").nextAt, 1002.5);
    EXPECT_EQ(slots.at("a").window, "1000.0:3");
    EXPECT_FALSE(slots.at("b").window);
    const auto again = SharedPace::readSideFile(SharedPace::sideFileText(slots));
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again.at("a").nextAt, slots.at("a").nextAt);
    EXPECT_EQ(again.at("a").window, slots.at("a").window);
    // Only the first bytes of a file past the limit are read.
    std::string big;
    while (big.size() <= SharedPace::sideFileLimit) big += "h" + std::to_string(big.size()) + "\t1\t\n";
    EXPECT_LT(SharedPace::readSideFile(big).size(), big.size() / 4);
}
