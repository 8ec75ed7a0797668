#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/log/Log.h"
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

// A clock every process forked from the test reads, which moves on only
// when one of them waits: the processes' reservations meet at the same
// instants whatever the machine's load.
class SharedClock {
public:
    explicit SharedClock(double start) {
        void* memory = ::mmap(nullptr, sizeof(std::atomic<double>), PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::runtime_error("no shared memory");
        now_ = new (memory) std::atomic<double>(start);
    }
    ~SharedClock() { ::munmap(now_, sizeof(std::atomic<double>)); }
    SharedClock(const SharedClock&) = delete;
    SharedClock& operator=(const SharedClock&) = delete;
    double now() const { return now_->load(); }
    // A process that read `seen` waits `seconds`: the clock is at least there after.
    void waited(double seen, double seconds) {
        double current = now_->load();
        while (current < seen + seconds && !now_->compare_exchange_weak(current, seen + seconds)) {
        }
    }

private:
    std::atomic<double>* now_ = nullptr;
};

// A reservation as the governor makes it: wait and ask again until a slot is
// granted; the instant it was granted at.
double reserveUntilGranted(SharedPace& pace, SharedClock& clock, double& lastRead, const std::string& host,
                           double interval, std::optional<int> budget = std::nullopt) {
    for (;;) {
        const double wait = pace.reserve(host, interval, budget, 900);
        if (wait == 0) return lastRead;
        clock.waited(lastRead, wait);
    }
}

// The test's own connection holding the write lock, as a long write of
// another process holds it.
struct HeldLock {
    explicit HeldLock(const std::string& path) : db(path) { db.exec("BEGIN IMMEDIATE"); }
    ~HeldLock() {
        if (!released) release();
    }
    void release() {
        db.exec("COMMIT");
        released = true;
    }
    Database db;
    bool released = false;
};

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

    // Two child processes reserve "shared.host" from the same instant of a
    // shared clock, each `each` times as the governor does (waiting and
    // asking again): `reserve` makes one child's reservations, handing each
    // granted instant to `told`. No two are closer than the interval, and once
    // both have ended the table holds the slot after the last of them.
    void twoProcessesReserve(
        int each, const std::function<void(const std::shared_ptr<Database>& own, SharedClock& clock, int each,
                                           const std::function<void(double)>& told)>& reserve) {
        SharedClock shared(5000);
        const Told told =
            twoProcesses([&](const std::shared_ptr<Database>& own, int,
                             const std::function<void(double)>& tell) { reserve(own, shared, each, tell); });
        std::vector<double> slots;
        for (const auto& [child, slot] : told) slots.push_back(slot);
        ASSERT_EQ(slots.size(), 2u * std::size_t(each));
        std::sort(slots.begin(), slots.end());
        EXPECT_EQ(slots.front(), 5000);
        for (size_t i = 1; i < slots.size(); ++i) EXPECT_GE(slots[i] - slots[i - 1], 1.2 - 1e-6) << i;
        EXPECT_NEAR(paceRow(*db, "shared.host")->nextAt, slots.back() + 1.2, 1e-6);
    }
};

}  // namespace

TEST_F(SharedPaceTest, FirstReservationAndASecondOneLater) {
    EXPECT_EQ(pace.reserve("h", 1.2, 1500, 900), 0);
    auto row = paceRow(*db, "h");
    ASSERT_TRUE(row);
    EXPECT_DOUBLE_EQ(row->nextAt, 1001.2);
    EXPECT_EQ(row->window, "1000.0:1");

    // Another process, half a second later, over the same file: it waits for
    // the slot and asks again; nothing is taken while it waits.
    auto other = std::make_shared<Database>(path);
    double otherClock = 1000.5;
    SharedPace second(other, [&] { return otherClock; });
    EXPECT_NEAR(second.reserve("h", 1.2, 1500, 900), 0.7, 1e-9);
    row = paceRow(*db, "h");
    EXPECT_DOUBLE_EQ(row->nextAt, 1001.2);
    EXPECT_EQ(row->window, "1000.0:1");
    otherClock = 1001.2;
    EXPECT_EQ(second.reserve("h", 1.2, 1500, 900), 0);
    row = paceRow(*db, "h");
    EXPECT_NEAR(row->nextAt, 1002.4, 1e-9);
    EXPECT_EQ(row->window, "1000.0:2");
}

TEST_F(SharedPaceTest, BudgetWindowFillsAndMovesOn) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pace.reserve("h", 0, 3, 900), 0);
    // The window is full: wait for its end, nothing taken meanwhile.
    EXPECT_DOUBLE_EQ(pace.reserve("h", 0, 3, 900), 900);
    EXPECT_EQ(paceRow(*db, "h")->window, "1000.0:3");
    clock = 1900;
    EXPECT_EQ(pace.reserve("h", 0, 3, 900), 0);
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
    // budget of 10 per 900 s. Empty pieces are left out before counting them;
    // a full window is left as it is (the reservation waits for its end), and
    // one begun later than a pace from now is begun anew.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"999.5:2", "999.5:3"},    {"999.5::2", "999.5:3"},   {":999.5:2:", "999.5:3"},
        {"+999.5:2", "999.5:3"},   {"999.5:+2", "999.5:3"},   {"999.5:x", "999.5:1"},
        {"999.5:2.0", "999.5:1"},  {"999.5:2:1", "1000.0:1"}, {"999.5", "1000.0:1"},
        {":::", "1000.0:1"},       {"", "1000.0:1"},          {" 999.5:2", "1000.0:3"},
        {"999.5:10", "999.5:10"},  {"99.5:9", "1000.0:1"},    {"500.0:-4", "500.0:-3"},
        {"1001.0:9", "1001.0:10"}, {"1002.5:10", "1000.0:1"}, {"87400.0:10", "1000.0:1"},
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
    clock = 1100;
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
    twoProcessesReserve(40, [](const std::shared_ptr<Database>& own, SharedClock& shared, int each,
                               const std::function<void(double)>& told) {
        double seen = 0;
        SharedPace p(own, [&] { return seen = shared.now(); });
        for (int i = 0; i < each; ++i) told(reserveUntilGranted(p, shared, seen, "shared.host", 1.2));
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

    // Another process filled the budget window of this host, which ends in
    // 10 seconds: a shown wait.
    auto fullWindow = [&](double endsIn) {
        db->run(
            "INSERT INTO pace(host,next_at,window) VALUES(?,0,?) ON CONFLICT(host) DO UPDATE SET "
            "next_at=0, window=excluded.window",
            {host, SharedPace::formatStart(epochSeconds() + endsIn - 900) + ":1500"});
    };
    fullWindow(10);
    g.wait();
    // Five seconds: slept, but not shown.
    t->inner.advance(60);
    fullWindow(5);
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
    clock = 1002;
    EXPECT_DOUBLE_EQ(pace.reserve("a", 2, 10, 900), 0);  // granted, kept in memory
    EXPECT_DOUBLE_EQ(pace.reserve("a", 2, 10, 900), 2);  // after the kept one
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
    // this process kept 1004 and two. The later slot and the fuller count.
    clock = 1003;
    EXPECT_DOUBLE_EQ(pace.reserve("a", 2, 10, 900), 2);
    EXPECT_EQ(pace.keptHosts(), 0u);
    EXPECT_DOUBLE_EQ(paceRow(*db, "a")->nextAt, 1005);
    EXPECT_EQ(paceRow(*db, "a")->window, "1000.0:4");
    EXPECT_DOUBLE_EQ(paceRow(*db, "b")->nextAt, 1003);
    clock = 1005;
    EXPECT_DOUBLE_EQ(pace.reserve("a", 2, 10, 900), 0);
    EXPECT_DOUBLE_EQ(paceRow(*db, "a")->nextAt, 1007);
    EXPECT_EQ(paceRow(*db, "a")->window, "1000.0:5");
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

// Two processes reserve slots of one host from the same instant while a third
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
    SharedClock shared(5000);
    const Told told =
        twoProcesses([&](const std::shared_ptr<Database>& own, int, const std::function<void(double)>& tell) {
            double seen = 0;
            SharedPace p(own, [&] { return seen = shared.now(); });
            for (int i = 0; i < kEach; ++i)
                tell(reserveUntilGranted(p, shared, seen, "search.itunes.apple.com", kPace));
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
    // Both have ended; the next reservation comes a pace after the last slot they gave.
    const double last = slots.back().first;
    clock = last;
    EXPECT_DOUBLE_EQ(pace.reserve("search.itunes.apple.com", kPace, std::nullopt, 900), kPace);
    EXPECT_DOUBLE_EQ(paceRow(*db, "search.itunes.apple.com")->nextAt, last + kPace);
    clock = last + kPace;
    EXPECT_EQ(pace.reserve("search.itunes.apple.com", kPace, std::nullopt, 900), 0);
    EXPECT_DOUBLE_EQ(paceRow(*db, "search.itunes.apple.com")->nextAt, last + 2 * kPace);
}

// A batch's reservations go to the side file alone: another process's
// reservation meanwhile comes after every one of them, the commit that takes
// them in writes the table (over what the other stored), and the batch's end
// leaves nothing in the side file.
TEST_F(SharedPaceTest, ABatchsReservationsAreSeenAtOnceAndReachTheTableWithACommit) {
    {
        SharedPace::Batch batch(std::shared_ptr<SharedPace>(&pace, [](SharedPace*) {}));
        EXPECT_DOUBLE_EQ(pace.reserve("h", 1, 10, 900), 0);
        EXPECT_DOUBLE_EQ(pace.reserve("h", 1, 10, 900), 1);  // a pace later; nothing taken
        EXPECT_FALSE(paceRow(*db, "h")) << "a reservation of the batch committed on its own";
        EXPECT_EQ(pace.keptHosts(), 1u);

        // Another process: after the batch's slot, and counted in the same
        // window; its reservation writes the side file's slot into the table.
        auto other = std::make_shared<Database>(path);
        double otherClock = 1000;
        SharedPace second(other, [&] { return otherClock; });
        EXPECT_DOUBLE_EQ(second.reserve("h", 1, 10, 900), 1);
        ASSERT_TRUE(paceRow(*db, "h"));
        EXPECT_DOUBLE_EQ(paceRow(*db, "h")->nextAt, 1001);
        EXPECT_EQ(testsupport::readFile(path + "-pace"), "");
        otherClock = 1001;
        EXPECT_DOUBLE_EQ(second.reserve("h", 1, 10, 900), 0);
        ASSERT_TRUE(paceRow(*db, "h"));
        EXPECT_DOUBLE_EQ(paceRow(*db, "h")->nextAt, 1002);
        EXPECT_EQ(paceRow(*db, "h")->window, "1000.0:2");

        clock = 1002;
        EXPECT_DOUBLE_EQ(pace.reserve("h", 1, 10, 900), 0);
        EXPECT_DOUBLE_EQ(pace.reserve("g", 2, std::nullopt, 900), 0);
        // The cell's commit, here on another connection to the same file.
        other->transaction([&] {
            other->run("INSERT INTO folders(name) VALUES('the cell')");
            pace.writeBatched(*other);
        });
        EXPECT_EQ(pace.keptHosts(), 0u);
        EXPECT_DOUBLE_EQ(paceRow(*db, "h")->nextAt, 1003);
        EXPECT_EQ(paceRow(*db, "h")->window, "1000.0:3");
        EXPECT_DOUBLE_EQ(paceRow(*db, "g")->nextAt, 1004);

        // A commit that rolls back loses nothing: the side file still paces.
        clock = 1003;
        EXPECT_DOUBLE_EQ(pace.reserve("h", 1, 10, 900), 0);
        EXPECT_THROW(db->transaction([&] {
            pace.writeBatched(*db);
            throw std::runtime_error("the cell failed");
        }),
                     std::runtime_error);
        otherClock = 1003;
        EXPECT_DOUBLE_EQ(second.reserve("h", 1, 10, 900), 1);
        otherClock = 1004;
        EXPECT_DOUBLE_EQ(second.reserve("h", 1, 10, 900), 0);
        EXPECT_DOUBLE_EQ(paceRow(*db, "h")->nextAt, 1005);
        EXPECT_EQ(paceRow(*db, "h")->window, "1000.0:5");

        clock = 1005;
        EXPECT_DOUBLE_EQ(pace.reserve("h", 1, 10, 900), 0);
        EXPECT_FALSE(testsupport::readFile(path + "-pace").empty());
    }
    // The batch's end: every slot in the table, the side file emptied.
    EXPECT_DOUBLE_EQ(paceRow(*db, "h")->nextAt, 1006);
    EXPECT_EQ(paceRow(*db, "h")->window, "1000.0:6");
    EXPECT_EQ(testsupport::readFile(path + "-pace"), "");
    EXPECT_EQ(pace.keptHosts(), 0u);
}

// Two processes reserve one host from the same instant, each in a batch
// whose commits take its slots in now and then, as a check run's cells do:
// no two slots are closer than the pace, and once both have ended the table
// holds the last of them.
TEST_F(SharedPaceTest, TwoProcessesInBatchesNeverShareASlot) {
    twoProcessesReserve(30, [](const std::shared_ptr<Database>& own, SharedClock& shared, int each,
                               const std::function<void(double)>& told) {
        double seen = 0;
        auto p = std::make_shared<SharedPace>(own, [&] { return seen = shared.now(); });
        SharedPace::Batch batch(p);
        for (int i = 0; i < each; ++i) {
            told(reserveUntilGranted(*p, shared, seen, "shared.host", 1.2));
            if (i % 4 == 3) own->transaction([&] { p->writeBatched(*own); });
        }
    });
}

// Two processes of different paces (another speed setting, or a pace grown
// after throttling) reserve one host at the same instant, each batched (a
// check run's cells) or not, while the table can be written and while
// another connection holds its lock. Every reservation waits for the slot
// stored by the one before, whatever its own pace: a request comes at least
// the pace of the request before it after that one, faster after slower and
// slower after faster.
TEST_F(SharedPaceTest, EveryReservationWaitsForTheStoredSlotWhateverItsOwnPace) {
    struct Case {
        const char* name;
        double firstPace;
        bool firstBatched;
        double secondPace;
        bool secondBatched;
        bool locked;
    };
    const Case cases[] = {
        {"a fast batch after a slow reservation", 1.5, false, 1.0, true, false},
        {"a slow reservation after a fast batch", 1.0, true, 1.5, false, false},
        {"a fast reservation after a slow one", 3.5, false, 3.0, false, false},
        {"a fast batch after a slow batch", 1.5, true, 1.0, true, false},
        {"a fast batch after a throttled pace", 15, false, 1.0, true, false},
        {"a fast batch after a slow reservation, the table locked", 1.5, false, 1.0, true, true},
        {"a fast reservation after a slow batch, the table locked", 1.5, true, 1.0, false, true},
        {"a slow reservation after a fast one, the table locked", 1.0, false, 1.5, false, true},
    };
    auto other = std::make_shared<Database>(path);
    double otherClock = clock;
    SharedPace second(other, [&] { return otherClock; });
    std::shared_ptr<SharedPace> firstPace(&pace, [](SharedPace*) {});
    std::shared_ptr<SharedPace> secondPace(&second, [](SharedPace*) {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string host = std::string("paces.") + std::to_string(&c - cases);
        clock = otherClock = std::max(clock, otherClock) + 1000;
        std::optional<SharedPace::Batch> firstBatch, secondBatch;
        if (c.firstBatched) firstBatch.emplace(firstPace);
        if (c.secondBatched) secondBatch.emplace(secondPace);
        // A reservation as the governor makes it, at its process's clock:
        // waits and asks again until granted; the instant it was granted at.
        auto granted = [](SharedPace& p, double& at, const std::string& h, double interval) {
            for (int round = 0; round < 10; ++round) {
                const double wait = p.reserve(h, interval, std::nullopt, 900);
                if (wait == 0) return at;
                at += wait;
            }
            ADD_FAILURE() << "never granted";
            return at;
        };
        // Both have reserved the host before, so each has slots of its own
        // kept or in the side file.
        granted(pace, clock, host, c.firstPace);
        otherClock = clock + c.firstPace;
        granted(second, otherClock, host, c.secondPace);
        clock = otherClock = otherClock + 30;
        std::optional<HeldLock> holder;
        if (c.locked) holder.emplace(path);

        const double a = granted(pace, clock, host, c.firstPace);
        otherClock = a;  // the same instant
        const double b = granted(second, otherClock, host, c.secondPace);
        EXPECT_GE(b - a, c.firstPace - 1e-6);
        clock = b;
        const double d = granted(pace, clock, host, c.firstPace);
        EXPECT_GE(d - b, c.secondPace - 1e-6);
        otherClock = d;
        const double e = granted(second, otherClock, host, c.secondPace);
        EXPECT_GE(e - d, c.firstPace - 1e-6);
        // Stored as every reservation finds it: the latest slot and its pace.
        firstBatch.reset();
        secondBatch.reset();
        if (holder) holder->release();
        clock = e;
        EXPECT_NEAR(pace.reserve(host, c.firstPace, std::nullopt, 900), c.secondPace, 1e-6);
    }
}

// A slot as far ahead as a long pace stores it is waited for; only one
// further ahead than any pace reaches is taken for a clock's fault.
TEST_F(SharedPaceTest, ALongPacesSlotIsWaitedForAndOnlyOneBeyondAnyPaceIsBroughtBack) {
    const double longest = SharedPace::longestPace;
    db->run("INSERT INTO pace(host,next_at,window) VALUES('long',?,NULL)", {clock + longest});
    EXPECT_NEAR(pace.reserve("long", 1, std::nullopt, 900), longest, 1e-6);
    db->run("INSERT INTO pace(host,next_at,window) VALUES('beyond',?,NULL)", {clock + longest + 1});
    EXPECT_NEAR(pace.reserve("beyond", 1, std::nullopt, 900), 1, 1e-6);
    // A pace longer than the longest reaches as far as itself.
    db->run("INSERT INTO pace(host,next_at,window) VALUES('longer',?,NULL)", {clock + 2 * longest});
    EXPECT_NEAR(pace.reserve("longer", 2 * longest, std::nullopt, 900), 2 * longest, 1e-6);
}

// One database by its name, through a symbolic link to it and through
// another spelling of its path: one side file, beside the file itself, and
// one pace while the table is locked.
TEST_F(SharedPaceTest, EverySpellingAndLinkOfOneDatabaseSharesOneSideFile) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "elsewhere");
    const fs::path link = dir / "elsewhere" / "link.sqlite";
    fs::create_symlink(path, link);
    fs::create_directory_symlink(dir.path(), dir / "folder link");
    const std::string spellings[] = {
        link.string(),
        (dir / "elsewhere" / ".." / "wrenlow.sqlite").string(),
        (dir / "folder link" / "wrenlow.sqlite").string(),
    };
    EXPECT_EQ(pace.sideFile(), fs::weakly_canonical(path).string() + "-pace");
    std::vector<double> clocks(std::size(spellings), clock);
    std::vector<std::unique_ptr<SharedPace>> others;
    for (std::size_t i = 0; i < std::size(spellings); ++i) {
        SCOPED_TRACE(spellings[i]);
        auto own = std::make_shared<Database>(spellings[i]);
        others.push_back(std::make_unique<SharedPace>(own, [&clocks, i] { return clocks[i]; }));
        EXPECT_EQ(others.back()->sideFile(), pace.sideFile());
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(link.string() + "-pace")));

    HeldLock holder(path);
    EXPECT_EQ(pace.reserve("linked", 1.5, std::nullopt, 900), 0);
    for (std::size_t i = 0; i < others.size(); ++i) {
        SCOPED_TRACE(spellings[i]);
        // The same instant: each waits for the slot the one before took.
        EXPECT_NEAR(others[i]->reserve("linked", 1.5, std::nullopt, 900), 1.5 * double(i + 1), 1e-6);
        clocks[i] += 1.5 * double(i + 1);
        EXPECT_EQ(others[i]->reserve("linked", 1.5, std::nullopt, 900), 0);
    }
    const auto side = SharedPace::readSideFile(testsupport::readFile(*pace.sideFile()));
    ASSERT_TRUE(side.contains("linked"));
    EXPECT_DOUBLE_EQ(*side.at("linked").nextAt, clock + 1.5 * double(others.size() + 1));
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

// A slot further ahead than one pace (a clock that ran ahead, or one set
// back since) is never kept, wherever it is found: in the table, in the side
// file, while the table can be written and while another connection holds
// its lock. The reservation waits one pace from now at most, and the slot
// after comes a pace later; nothing out of reach is left in the table or the
// side file.
TEST_F(SharedPaceTest, ASlotFarAheadIsBroughtBackToOnePaceFromNow) {
    constexpr double kPace = 1.5;
    struct Case {
        const char* name;
        double ahead;  // seconds past now of the slot planted
        bool inSideFile;
        bool locked;
    };
    const Case cases[] = {
        {"a day ahead in the table", 86400, false, false},
        {"an hour ahead in the table", 3600, false, false},
        {"a day ahead in the side file", 86400, true, false},
        {"an hour ahead in the side file", 3600, true, false},
        {"a day ahead in the table while it is locked", 86400, false, true},
        {"a day ahead in the side file while the table is locked", 86400, true, true},
        {"infinitely far in the table", INFINITY, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string host = std::string("far.") + std::to_string(&c - cases);
        clock += 100;
        const double planted = clock + c.ahead;
        if (c.inSideFile)
            testsupport::writeFile(path + "-pace", host + "\t" + std::to_string(planted) + "\t\n");
        else
            db->run("INSERT INTO pace(host,next_at,window) VALUES(?,?,NULL)", {host, planted});
        std::optional<HeldLock> holder;
        if (c.locked) holder.emplace(path);

        const double asked = clock;
        double waited = 0;
        for (int round = 0; round < 5; ++round) {
            const double wait = pace.reserve(host, kPace, std::nullopt, 900);
            if (wait == 0) break;
            waited += wait;
            clock += wait;
        }
        EXPECT_LE(waited, kPace + 1e-6);
        const double granted = clock;
        EXPECT_LE(granted - asked, kPace + 1e-6);
        // The next one comes a pace after it.
        EXPECT_NEAR(pace.reserve(host, kPace, std::nullopt, 900), kPace, 1e-6);
        auto side = SharedPace::readSideFile(testsupport::readFile(path + "-pace"));
        if (side.contains(host)) {
            EXPECT_LE(*side.at(host).nextAt, clock + kPace + 1e-6);
        }
        if (holder) holder->release();
        // Once written, the table holds nothing out of reach either.
        clock = granted + kPace;
        EXPECT_EQ(pace.reserve(host, kPace, std::nullopt, 900), 0);
        ASSERT_TRUE(paceRow(*db, host));
        EXPECT_NEAR(paceRow(*db, host)->nextAt, granted + 2 * kPace, 1e-6);
    }
}

// The side file in each state it can be found in. One this program can use
// (missing, or holding lines that do not read) is used and its text made
// good; one it cannot (not writable, a symbolic or a hard link, a folder, a
// named pipe) is left exactly as it was, and two paces over the same
// database, each on its own connection, share one stand-in in the user's
// cache folder instead: while the table is locked the second waits for the
// first's slot.
TEST(SharedPaceSideFile, EveryStateKeepsOnePaceAndNoLinkIsWritten) {
    struct State {
        const char* name;
        bool used;  // the side file itself is used
        std::function<void(const std::filesystem::path& side, const std::filesystem::path& other)> make;
    };
    auto immutable = [](const std::filesystem::path& file, bool on) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    };
    const std::vector<State> states = {
        {"missing", true, [](const auto&, const auto&) {}},
        {"garbage", true,
         [](const auto& side, const auto&) {
             static constexpr char garbage[] = "\x00\xff\x01 not a pace\n\t\t\nh\tnan\t\nh\t1e999\tx\ty\n";
             testsupport::writeFile(side, std::string(garbage, sizeof garbage - 1));
         }},
        {"not writable", false,
         [&](const auto& side, const auto&) {
             testsupport::writeFile(side, "theirs\n");
             std::filesystem::permissions(side, std::filesystem::perms::owner_read);
             // Root writes a file of any mode; one marked unchangeable it cannot.
             if (::geteuid() == 0) immutable(side, true);
         }},
        {"a symbolic link", false,
         [](const auto& side, const auto& other) { std::filesystem::create_symlink(other, side); }},
        {"a symbolic link to nothing", false,
         [](const auto& side, const auto& other) {
             std::filesystem::create_symlink(other.string() + ".missing", side);
         }},
        {"a hard link", false,
         [](const auto& side, const auto& other) { std::filesystem::create_hard_link(other, side); }},
        {"a folder", false, [](const auto& side, const auto&) { std::filesystem::create_directory(side); }},
        {"a named pipe", false, [](const auto& side, const auto&) { ::mkfifo(side.c_str(), 0600); }},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        testsupport::TempDir dir;
        const std::string home = (dir / "home").string();
        std::filesystem::create_directories(home);
        const char* before = std::getenv("HOME");
        const std::string beforeHome = before ? before : "";
        ::setenv("HOME", home.c_str(), 1);
        const std::string path = (dir / "wrenlow.sqlite").string();
        const std::filesystem::path side = path + "-pace";
        const std::filesystem::path other = dir / "another file.txt";
        testsupport::writeFile(other, "another program's text\n");
        {
            auto a = std::make_shared<Database>(path);
            auto b = std::make_shared<Database>(path);
            state.make(side, other);
            const auto sideBefore = std::filesystem::symlink_status(side).type();
            double clock = 1000;
            SharedPace first(a, [&] { return clock; });
            SharedPace second(b, [&] { return clock; });
            ASSERT_TRUE(first.sideFile());
            EXPECT_EQ(first.sideFile(), second.sideFile());
            if (state.used) {
                EXPECT_EQ(*first.sideFile(), side.string());
            } else {
                EXPECT_TRUE(first.sideFile()->starts_with(home + "/.cache/Tessarine/pace/pace-"))
                    << *first.sideFile();
            }

            {
                HeldLock holder(path);
                EXPECT_EQ(first.reserve("h", 2, std::nullopt, 900), 0);
                EXPECT_DOUBLE_EQ(second.reserve("h", 2, std::nullopt, 900), 2);
                clock = 1002;
                EXPECT_EQ(second.reserve("h", 2, std::nullopt, 900), 0);
                EXPECT_DOUBLE_EQ(first.reserve("h", 2, std::nullopt, 900), 2);
            }
            clock = 1004;
            EXPECT_EQ(first.reserve("h", 2, std::nullopt, 900), 0);
            EXPECT_DOUBLE_EQ(paceRow(*a, "h")->nextAt, 1006);
            if (!state.used) {
                EXPECT_EQ(std::filesystem::symlink_status(side).type(), sideBefore);
            }
        }
        EXPECT_EQ(testsupport::readFile(other), "another program's text\n");
        if (std::string(state.name) == "not writable") {
            EXPECT_EQ(testsupport::readFile(side), "theirs\n");
            immutable(side, false);
        }
        if (state.used) {
            const std::string text = testsupport::readFile(side);
            EXPECT_EQ(SharedPace::sideFileText(SharedPace::readSideFile(text)), text);
        }
        if (beforeHome.empty())
            ::unsetenv("HOME");
        else
            ::setenv("HOME", beforeHome.c_str(), 1);
    }
}

// Neither the side file nor its stand-in can be used (the side file a link,
// the cache folder blocked by a file of that name): while the table is
// locked, this process still keeps the pace alone, and its log says why
// once, however many paces it makes over the database.
TEST(SharedPaceSideFile, WithNoFileToShareThroughEachProcessKeepsThePaceAloneAndSaysSoOnce) {
    testsupport::TempDir dir;
    const std::string home = (dir / "home").string();
    std::filesystem::create_directories(home);
    testsupport::writeFile(std::filesystem::path(home) / ".cache", "not a folder\n");
    const char* before = std::getenv("HOME");
    const std::string beforeHome = before ? before : "";
    ::setenv("HOME", home.c_str(), 1);
    Log::shared().configure(dir / "logs", "test");
    const std::string path = (dir / "wrenlow.sqlite").string();
    std::filesystem::create_symlink(dir / "elsewhere", path + "-pace");
    {
        auto db = std::make_shared<Database>(path);
        double clock = 1000;
        SharedPace first(db, [&] { return clock; });
        SharedPace again(db, [&] { return clock; });
        EXPECT_FALSE(first.sideFile());
        HeldLock holder(path);
        EXPECT_EQ(first.reserve("h", 2, std::nullopt, 900), 0);
        EXPECT_DOUBLE_EQ(first.reserve("h", 2, std::nullopt, 900), 2);
        clock = 1002;
        EXPECT_EQ(first.reserve("h", 2, std::nullopt, 900), 0);
        holder.release();
    }
    const std::string log = testsupport::readFile(dir / "logs" / "tessarine.log");
    const std::string said = "shared pace: " + path + "-pace is not used, since it is a symbolic link, nor ";
    const auto at = log.find(said);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(said, at + 1), std::string::npos) << "said more than once: " << log;
    EXPECT_NE(log.find("this process keeps the pace alone", at), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
    if (beforeHome.empty())
        ::unsetenv("HOME");
    else
        ::setenv("HOME", beforeHome.c_str(), 1);
}

// A request that starts later than its slot (its commit waited for the disk,
// or its process woke late, on a loaded machine) has its real start recorded
// in the side file whichever the slot came from, so another process's next
// slot is a pace after the request, not after the slot; a start on time
// writes nothing.
TEST_F(SharedPaceTest, ALateStartMovesTheNextSlotOfEveryProcess) {
    using Where = SharedPace::Grant::Where;
    constexpr double kPace = 1.5;
    constexpr double kLate = 0.3;
    struct Case {
        const char* name;
        bool lockedAtGrant;
        bool lockedAtStart;
        bool batched;
        Where where;
    };
    const Case cases[] = {
        {"the slot from the table", false, false, false, Where::table},
        {"the slot from the side file, the table locked", true, true, false, Where::sideFile},
        {"the table locked after its slot was given", false, true, false, Where::table},
        {"the slot of a batch", false, false, true, Where::sideFile},
    };
    auto otherDb = std::make_shared<Database>(path);
    SharedPace other{otherDb, [this] { return clock; }};
    const std::string side = path + "-pace";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string host = std::string("late.") + std::to_string(&c - cases);
        clock += 100;
        const double slot = clock;
        std::optional<HeldLock> holder;
        if (c.lockedAtGrant) holder.emplace(path);
        std::optional<SharedPace::Batch> batch;
        if (c.batched) batch.emplace(std::shared_ptr<SharedPace>(&pace, [](SharedPace*) {}));
        SharedPace::Grant grant;
        ASSERT_EQ(pace.reserve(host, kPace, std::nullopt, 900, &grant), 0);
        EXPECT_EQ(grant.where, c.where);
        EXPECT_DOUBLE_EQ(grant.slot, slot);

        // On time: not a write of the table nor of the side file.
        const auto commits = db->commitsWritten();
        const std::string sideText = testsupport::readFile(side);
        clock = slot + SharedPace::lateSlack * kPace / 2;
        pace.started(host, grant);
        EXPECT_EQ(db->commitsWritten(), commits);
        EXPECT_EQ(testsupport::readFile(side), sideText);

        if (c.lockedAtStart && !holder) holder.emplace(path);
        clock = slot + kLate;
        pace.started(host, grant);
        // Into the side file, which every reservation reads first: no commit,
        // which would make the request later still.
        EXPECT_EQ(db->commitsWritten(), commits);
        EXPECT_DOUBLE_EQ(SharedPace::readSideFile(testsupport::readFile(side))[host].nextAt.value_or(0),
                         slot + kLate + kPace);
        // The other process, due at the slot's next one, waits until a pace
        // after the real start.
        clock = slot + kPace;
        EXPECT_NEAR(other.reserve(host, kPace, std::nullopt, 900), kLate, 1e-9);
        batch.reset();
        holder.reset();
        clock = slot + kLate + kPace;
        EXPECT_EQ(other.reserve(host, kPace, std::nullopt, 900), 0);
        EXPECT_DOUBLE_EQ(paceRow(*db, host)->nextAt, slot + kLate + 2 * kPace);
    }
}
