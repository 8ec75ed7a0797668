#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "stillbrook/db/DBError.h"
#include "stillbrook/db/Migrations.h"
#include "stillbrook/values/Row.h"
#include "stillbrook/values/SQLValue.h"

struct sqlite3;

namespace stillbrook {

// The process's one door to its SQLite file. One instance per opened file,
// shared by every thread of the process. Writes go through one connection:
// every write holds the recursive lock from its first to its last SQLite
// call, and a transaction holds it from BEGIN IMMEDIATE to COMMIT, so a
// transaction body may call any operation of the same object. Reads (a
// SELECT or WITH statement that writes nothing) made outside this thread's
// transaction go through connections of their own beside it, so they never
// wait for this process's writers, even while one waits for another
// process's write lock; they see what was committed when they started. A
// read made by the thread that holds the write connection (inside its
// transaction or a visitor of its statement) uses that connection and sees
// its own uncommitted writes. Between processes, WAL, the 5000 ms busy
// time-out and immediate transactions order the writers.
//
// Opening creates the folder (0700) and the file (0600), switches to WAL,
// turns foreign keys on, brings the schema to the current version (with a
// safety backup of an older file) and creates the extra indexes.
class Database {
public:
    // Opens or creates the file; `watch`, when given, hears the stages of an
    // update of an older file (Migrations::run). Throws DBError (or FileError
    // when the folder cannot be created).
    explicit Database(std::string path, const Migrations::ProgressWatch& watch = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The path given at creation, unchanged.
    const std::string& path() const { return path_; }

    // Runs one statement and returns every row it produces.
    std::vector<Row> query(std::string_view sql, const SQLArguments& args = {});
    // Runs one statement and hands each row to the visitor as soon as it is
    // read, so a large result never needs to be held whole. The lock is held
    // until the last row, so the visitor may use this database too. A throwing
    // visitor ends the statement and its error is rethrown.
    void each(std::string_view sql, const SQLArguments& args, const std::function<void(Row&&)>& visit);
    // The first row of query, none when there is none.
    std::optional<Row> one(std::string_view sql, const SQLArguments& args = {});
    // The first row's value of a one-column query; null when there is no row.
    SQLValue scalar(std::string_view sql, const SQLArguments& args = {});
    // Runs one statement once; the connection's last inserted row id.
    std::int64_t run(std::string_view sql, const SQLArguments& args = {});
    // Runs one statement once; the number of rows it changed.
    int runCount(std::string_view sql, const SQLArguments& args = {});
    // Runs a script of statements separated by semicolons, without parameters.
    void exec(std::string_view sql);

    // Runs the body inside one immediate transaction and returns its value.
    // A throwing body rolls back and its error is rethrown; a failing commit
    // rolls back and throws the commit's error. Transactions nest: one begun
    // inside another (on this thread, under the lock) is a savepoint whose
    // failure undoes only its own work, and whose success waits for the
    // outer commit.
    template <typename Body>
    auto transaction(Body&& body) -> std::invoke_result_t<Body&>;

    // Runs the body inside one immediate transaction as transaction() does,
    // but only when the write lock can be had within `bound`: from this
    // process's other writers and from another process alike. False, with
    // nothing run and nothing logged, when it cannot; for a write that can
    // be kept for later rather than hold its caller for the busy time-out.
    bool transactionWithin(std::chrono::milliseconds bound, const std::function<void()>& body);

    // A number that changes whenever the data may have changed: after a write
    // through this connection and after another connection's commit. It never
    // waits for the write connection: while another thread of this process
    // holds it (even waiting there for another process's lock), a connection
    // of its own tells whether anything was committed since the last stamp;
    // when nothing was, that stamp is the answer, else a number of that hold
    // and of the commits seen, unlike any stamp before or after it.
    std::int64_t changeStamp();

    // How many write transactions this connection has committed since it was
    // opened (each statement outside a transaction counts as one).
    std::uint64_t commitsWritten() const { return commits_.load(std::memory_order_relaxed); }

    // Writes a consistent copy (VACUUM INTO, on a connection of its own, so
    // also while this process holds the write lock) to the destination, through a
    // temporary file in the same folder that is then moved into place. Refuses
    // the open database itself (also through symbolic links or in other letter
    // case) and names of working files. The copy is readable by its owner only.
    void export_(const std::filesystem::path& to, bool userExport);

    // Replaces the whole content of the open database with that of the file,
    // through SQLite's online backup. Migrations are not run here.
    // `whileLocked` runs once the write lock of the live file is held and
    // before anything of it is replaced: no other process commits from its
    // start to the end of the restore, so what it copies (the safety backup)
    // and what the restore replaces are one moment of the file. Its failure
    // leaves the file as it was.
    void restoreContent(const std::string& from, const std::function<void()>& whileLocked = {});

    // The sentence that refuses a database file of more than one name.
    static std::string hardLinkRefusal(const std::string& path);

    // $XDG_DATA_HOME/Tessarine/wrenlow.sqlite (the data folder of this platform).
    static std::string defaultPath();
    // The database in the former product's data folder.
    static std::string legacyDefaultPath();

    // Where a path leads: absolute and standardised, symbolic links of its
    // folder part resolved, then its own last component. Used to compare the
    // open database with a destination or a backup.
    static std::filesystem::path canonicalForm(const std::filesystem::path& path);
    // True when both paths exist and are the same file (device and inode).
    static bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

    // The prepared statements kept by SQL text (defined in Database.cpp).
    class StatementCache;

    // Holds the write connection for this thread (nesting on one thread).
    class WriteHold {
    public:
        explicit WriteHold(Database& db);
        ~WriteHold();
        WriteHold(const WriteHold&) = delete;
        WriteHold& operator=(const WriteHold&) = delete;

    private:
        Database& db_;
    };

    // A connection for reads, with its own kept statements (Database.cpp).
    struct Reader;

private:
    // A reader connection for this read, or none when the read must use the
    // write connection (this thread holds it, or no reader can be opened).
    std::unique_ptr<Reader> takeReader();
    void giveBack(std::unique_ptr<Reader> reader) noexcept;
    template <typename Step>
    bool onReader(std::string_view sql, const SQLArguments& args, Step&& step);
    // Whether a statement that writes is part way through on the write
    // connection (a visitor of each() is stepping it).
    bool writeUnderway();
    // The stamp of the write connection's data, which this thread holds;
    // kept as the stamp of what is committed when it counts nothing else.
    std::int64_t stampOfWriter(std::optional<std::uint64_t> committed);
    void noteFreeStamp() noexcept;
    // Clears committing_ and wakes the readers waiting for the commit's stamp.
    void endCommitting() noexcept;
    // Called by SQLite on the write connection after each commit.
    static int walCommitted(void* self, sqlite3* db, const char* schema, int pages);
    // After a statement failed on a foreign key: throws MissingRowError
    // naming the row of ours it refers to that is not there, and returns
    // when that cannot be told (the caller then throws SQLite's error).
    void throwMissingReference(std::string_view sql, const SQLArguments& args);
    void transactionBegin();
    void transactionRollback() noexcept;
    void transactionCommit();
    void openConnection(const Migrations::ProgressWatch& watch);
    void closeConnection() noexcept;
    // The data_version of the connection kept for change stamps; none for a
    // memory database or when it cannot be read at once.
    std::optional<std::uint64_t> committedVersion();
    std::int64_t stampWhileHeld(std::optional<std::uint64_t> committed);

    sqlite3* db_ = nullptr;
    std::unique_ptr<StatementCache> statements_;
    std::recursive_timed_mutex lock_;
    // Under lock_: how deep the holding thread holds it.
    int holdDepth_ = 0;
    // The write connection's total of changed rows when the hold began or
    // last noted its stamp (under lock_).
    std::int64_t notedChanges_ = 0;
    // The thread that holds lock_, or the one that began a transaction by
    // hand (exec "BEGIN ...") until it ends it: its reads stay on the write
    // connection.
    std::atomic<std::thread::id> holder_{};
    std::atomic<std::thread::id> handBegun_{};
    // Set while the holder commits its outermost transaction and notes the
    // stamp that commit gives; its end is told through commitEnded_.
    std::atomic<bool> committing_{false};
    std::mutex commitLock_;
    std::condition_variable commitEnded_;
    // A commit of a transaction left the log's fold into the file for after
    // its stamp was noted (the holder's thread only).
    bool foldDue_ = false;
    // Counts the holds of lock_, for the stamps given meanwhile.
    std::atomic<std::uint64_t> holds_{0};
    // Counts the commits of the write connection (walCommitted).
    std::atomic<std::uint64_t> commits_{0};
    // One entry per open transaction, innermost last: true for a savepoint.
    std::vector<bool> nesting_;
    std::string path_;
    // Reader connections not in use; readers are used once the file is open.
    std::mutex readersLock_;
    std::vector<std::unique_ptr<Reader>> idleReaders_;
    std::atomic<bool> readersOn_{false};
    std::atomic<bool> attached_{false};
    // The connection that reads only data_version, for change stamps, and
    // the last stamp taken with the write connection free beside the
    // data_version read just before it; both under stampLock_.
    struct FreeStamp {
        std::uint64_t committed = 0;
        std::int64_t stamp = 0;
    };
    std::mutex stampLock_;
    sqlite3* stampDb_ = nullptr;
    std::optional<FreeStamp> lastFree_;
};

template <typename Body>
auto Database::transaction(Body&& body) -> std::invoke_result_t<Body&> {
    using Result = std::invoke_result_t<Body&>;
    WriteHold hold(*this);
    transactionBegin();
    if constexpr (std::is_void_v<Result>) {
        try {
            body();
        } catch (...) {
            transactionRollback();
            throw;
        }
        transactionCommit();
    } else {
        std::optional<Result> result;
        try {
            result.emplace(body());
        } catch (...) {
            transactionRollback();
            throw;
        }
        transactionCommit();
        return std::move(*result);
    }
}

}  // namespace stillbrook
