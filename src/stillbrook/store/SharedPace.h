#pragma once
// Request slots per host shared by every process of the system over one
// database: before a governor grants a request it reserves the host's next
// free slot in table `pace` inside an immediate transaction, and the same row
// counts the requests of the current budget window across processes.
//
// A reservation never holds its request for the busy time-out: when the
// write lock cannot be had within a short bound (another process's long
// write holds it), the slot is worked out from the row as last committed and
// this process's own reservations kept in memory, and those are written with
// the next reservation that gets the lock.
//
// Every reservation, batched or not, takes the later of now and the latest
// next slot stored for its host (the table's, the side file's and this
// process's own alike), whatever its own pace: a reserver stores its slot
// plus its own pace, so a request never follows another closer than the
// pace of the one before, slower or faster than its own.
//
// A reservation grants only a slot that is due: one still ahead is not
// taken, the caller waits for it and asks again. So no slot is ever stored
// further ahead than one pace, and one found further ahead than any pace
// reaches (left by a clock that ran ahead or was set back) is brought back
// to one pace from now.
//
// The processes keep one pace also while the table cannot be written: a
// reservation holds the advisory lock of a small side file beside the
// database ("<database>-pace", named from the file a link leads to, so every
// spelling of one database has one), which no SQLite lock holds up, from its start
// to the table's commit, so the processes take turns. A side file that cannot
// be used (not writable, a symbolic or a hard link, not a plain file) is
// left as it is; the pace is then shared through a stand-in in the user's
// cache folder named by the database's path, and only when that cannot be
// used either does each process keep the pace alone while the table is
// locked. Why is logged once. A slot given while the
// table could not take it is written to the side file, where every other
// process's reservation finds it at once, and where it stays when its
// process ends; the next reservation that gets the table's lock moves the
// side file's slots into the table and empties the file.
//
// A check run reserves several slots a cell; while a batch is open the
// reservations go to the side file alone, under its lock, paced from the
// table as last committed, the side file and this process's own slots, so
// every process sees each slot before its request is sent. The cell's commit
// takes them into the table (writeBatched), and the batch's end moves what
// the side file holds into the table as a reservation does.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace stillbrook {

class Database;

class SharedPace {
public:
    // `now`: wall-clock seconds since 1970 (callable from any thread); the
    // system clock when not given.
    explicit SharedPace(std::shared_ptr<Database> db, std::function<double()> now = {});

    // How long a reservation waits for the write lock; once one could not
    // have it, the next ones do not wait at all until one has written.
    static constexpr std::chrono::milliseconds lockBound{400};

    // The longest pace a reserver may store (no governor's pace grows past
    // this after throttling): a next slot further ahead of now than this, or
    // than the reserver's own pace when longer, was left by a clock that ran
    // ahead or has been set back since, and is not waited for.
    static constexpr double longestPace = 60;

    // 0 when a slot is granted: the caller sends its request now. Otherwise
    // the seconds until the next slot may be free, nothing reserved: the
    // caller waits them, then asks again. The wait is measured as the call
    // returns, whatever it waited for the locks. Never fails: any database
    // failure but a busy lock gives 0 and leaves the table as it was.
    //
    // `grant`, when given, is told the slot granted and where it was stored,
    // for started().
    struct Grant {
        enum class Where { nowhere, table, sideFile, kept };
        double slot = 0;
        double interval = 0;
        Where where = Where::nowhere;
    };
    double reserve(const std::string& host, double interval, std::optional<int> windowBudget,
                   double windowSeconds, Grant* grant = nullptr);

    // The request of a granted slot is about to be sent. Its next slot was
    // counted from the slot, so a request that starts later than that (its
    // commit waited for the disk, or its process woke late, on a loaded
    // machine) would come closer than a pace to
    // the next process's, sent on time. Its real start is recorded where
    // every reservation looks first: the side file or its stand-in (no
    // commit, which would wait for the disk and make the request later
    // still), else the table or this process's own slots; so the next slot
    // of any process is at least one pace after it. A start within lateSlack
    // of the pace is on time and costs one clock reading; a late one raises
    // only the host's next slot.
    static constexpr double lateSlack = 0.02;
    void started(const std::string& host, const Grant& grant);

    // While one lives, the reservations of this process are batched (see
    // the class comment); batches nest, the last one's end settles them.
    // Without a side file nothing is batched: the table alone paces.
    class Batch {
    public:
        explicit Batch(std::shared_ptr<SharedPace> pace);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        std::shared_ptr<SharedPace> pace_;
    };

    // Writes the batched reservations into the table inside the caller's
    // transaction on `db` (this pace's database, or another connection to
    // its file), merged with what other processes stored. They stay in the
    // side file until a reservation or a batch's end empties it, so a
    // transaction that rolls back loses none. Does nothing while a
    // reservation is under way (the next commit takes them), when none is
    // kept, or for another file.
    void writeBatched(Database& db);

    // The text form of a window start: shortest decimal that reads back to the
    // same double, always with a fractional part (12.5, 12.0).
    static std::string formatStart(double start);

    // The reservations of this process that the table has not taken yet.
    ~SharedPace();
    SharedPace(const SharedPace&) = delete;
    SharedPace& operator=(const SharedPace&) = delete;

    // How many hosts have reservations kept in memory, not yet written
    // (a batch's reservations among them).
    std::size_t keptHosts() const;

    // The file the processes share the pace through while the table is
    // locked: the side file, or its stand-in; none when neither can be used.
    const std::optional<std::string>& sideFile() const { return sideFile_; }

    // A host's pace: its next free slot and its budget window's text.
    struct Slot {
        std::optional<double> nextAt;
        std::optional<std::string> window;
    };

    // The side file's text as slots by host. The file is outside bytes:
    // only its first sideFileLimit bytes are read, and a line that does not
    // read (a host, a finite next slot, a window text, tab-separated) is
    // left out.
    static constexpr std::size_t sideFileLimit = 64 * 1024;
    static std::map<std::string, Slot> readSideFile(std::string_view text);
    static std::string sideFileText(const std::map<std::string, Slot>& slots);

private:
    // Writes the kept reservations into the table, merged with what other
    // processes wrote meanwhile (inside the caller's transaction).
    void writeKept(Database& db);
    // One host's slot written over the table's row at `t` (kept within the
    // host's pace from now, when this process knows it).
    void writeOver(Database& db, const std::string& host, const Slot& slot, double t) const;
    // The end of the last batch: the kept reservations and the side file's
    // slots into the table, and the side file emptied, when the write lock
    // can be had within the bound.
    void settle();

    // The side file's slots and their replacement, for the holder of its
    // lock; nothing is read or written without the file.
    std::map<std::string, Slot> readSide(bool* hadText = nullptr) const;
    void writeSide(const std::map<std::string, Slot>& slots) const;

    std::shared_ptr<Database> db_;
    std::function<double()> now_;
    // The side file, opened once (-1 when it cannot be, the pace then going
    // through the table alone).
    int sideFd_ = -1;
    std::optional<std::string> sideFile_;
    // Under mutex_, which one reservation holds from its start to its end.
    mutable std::mutex mutex_;
    std::map<std::string, Slot> kept_;
    // The pace each host was last reserved at here (under mutex_).
    std::map<std::string, double> paces_;
    // The batches alive (under mutex_).
    int batches_ = 0;
    // The last reservation could not have the write lock (under mutex_).
    bool lockMissed_ = false;
};

}  // namespace stillbrook
