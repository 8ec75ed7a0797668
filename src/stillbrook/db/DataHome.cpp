#include "stillbrook/db/DataHome.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "stillbrook/db/DBError.h"
#include "stillbrook/db/SQLiteReader.h"
#include "stillbrook/db/private/DBLog.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/platform/DatabaseFiles.h"
#include "stillbrook/platform/FileError.h"
#include "stillbrook/platform/Files.h"
#include "stillbrook/platform/Paths.h"
#include "stillbrook/platform/Process.h"

namespace stillbrook {

namespace fs = std::filesystem;
using TimePoint = std::chrono::system_clock::time_point;

namespace {

constexpr const char* databaseName = "wrenlow.sqlite";
constexpr const char* dayFormat = "%Y-%m-%d";
constexpr const char* stampFormat = "%Y-%m-%dT%H%M%SZ";
constexpr const char* isoFormat = "%Y-%m-%dT%H:%M:%SZ";

// Why the move waits for another process, one sentence for each database.
constexpr const char* heldFormerReason =
    "another process has the database open in its former folder, so the move waits until it is closed";
constexpr const char* openedWhileCopiedReason =
    "another process opened the database in its former folder while it was copied, so the move waits until "
    "it is closed";
constexpr const char* heldTargetReason =
    "another process has the database in the Tessarine folder open, so the move waits until it is closed";

bool present(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

std::string quoteLiteral(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted + "'";
}

std::string quoteIdentifier(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

// Removes the staging folder when the move leaves early.
struct StagingGuard {
    fs::path path;
    bool armed = true;
    ~StagingGuard() {
        if (!armed) return;
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::vector<std::string> sortedEntries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Puts the source's modification and access times and its permission bits on
// a copy (a link keeps its own times, not its target's). A failure leaves the
// copy as it is: a date lost is better than data not moved.
void keepTimesAndMode(const struct stat& source, const fs::path& copy, bool isLink) {
    if (!isLink) ::chmod(copy.c_str(), source.st_mode & 07777);
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    ::utimensat(AT_FDCWD, copy.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Copies a file, a link or a whole folder as it is: backups are listed,
// labelled and pruned by their modification dates, so every copied file and
// folder keeps its times and its mode. A folder's own times are set after its
// entries are in place (adding them changes them) and its mode last (a
// read-only folder could not take its entries otherwise).
void copyAsItIs(const fs::path& from, const fs::path& to) {
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0)
        throw FileError::cannot("copy", from, std::error_code(errno, std::generic_category()));
    if (S_ISLNK(st.st_mode)) {
        fs::copy_symlink(from, to);
    } else if (S_ISDIR(st.st_mode)) {
        fs::create_directory(to);
        // Unlike the top level, a folder that cannot be read fails the copy.
        for (const auto& entry : fs::directory_iterator(from))
            copyAsItIs(entry.path(), to / entry.path().filename());
    } else if (S_ISREG(st.st_mode)) {
        fs::copy_file(from, to);
    } else {
        throw FileError::cannot("copy", from, std::make_error_code(std::errc::not_supported));
    }
    keepTimesAndMode(st, to, S_ISLNK(st.st_mode));
}

bool skippedInCopy(const std::string& name) {
    return name.rfind(databaseName, 0) == 0 || name == DataHome::movedNote || name == ".DS_Store" ||
           name == DataHome::doneMarker;
}

// The identities (device and inode) of a database's file and its working
// files: they follow the files through a rename of their folder.
std::vector<std::pair<dev_t, ino_t>> fileIds(const fs::path& database) {
    std::vector<std::pair<dev_t, ino_t>> ids;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        struct stat st {};
        if (::lstat((database.string() + suffix).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ids.emplace_back(st.st_dev, st.st_ino);
    }
    return ids;
}

// Whether another process of this user has one of those files open, locked
// or not yet: each process's open descriptors, as the system lists them.
// Nothing is opened, so the locks this process holds on them stay.
bool openedByAnotherProcess(const std::vector<std::pair<dev_t, ino_t>>& ids) {
    if (ids.empty()) return false;
    const std::string self = std::to_string(::getpid());
    std::error_code ec;
    for (fs::directory_iterator proc("/proc", ec), end; !ec && proc != end; proc.increment(ec)) {
        const std::string pid = proc->path().filename().string();
        if (pid.empty() || pid == self ||
            !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::error_code fdError;
        for (fs::directory_iterator fd(proc->path() / "fd", fdError), fdEnd; !fdError && fd != fdEnd;
             fd.increment(fdError)) {
            struct stat st {};
            if (::stat(fd->path().c_str(), &st) != 0) continue;
            for (const auto& [device, inode] : ids)
                if (st.st_dev == device && st.st_ino == inode) return true;
        }
    }
    return false;
}

// Keeps other processes' writes out of the former database while the move
// finishes: its write lock (BEGIN IMMEDIATE), taken once the folder is
// copied and held until the former folder is set aside, so that no write
// can land between the last copy and the rename. A writer meanwhile waits
// its busy time-out or is refused; it never writes into a folder set aside.
// Readers go on. Whether the file changed since the copy began is told by
// its data version, read before the copy and again under the lock.
class FormerWriteHold {
public:
    explicit FormerWriteHold(const fs::path& database) {
        if (sqlite3_open_v2(database.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw DBError("Cannot open " + database.string() + " to copy it. Nothing was moved.");
        }
        sqlite3_busy_timeout(db_, 5000);
        // A file that cannot be read is told by the copy, in its words.
        before_ = dataVersion();
    }
    FormerWriteHold(const FormerWriteHold&) = delete;
    FormerWriteHold& operator=(const FormerWriteHold&) = delete;
    ~FormerWriteHold() {
        if (!db_) return;
        if (held_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
    }

    // Takes the write lock; true when another connection committed since
    // this hold was made. A writer that keeps the lock past the busy
    // time-out makes the move wait for a later start.
    bool lockAndAskChanged() {
        if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw DBError(
                "another process is writing to the database in its former folder, so the move waits until "
                "it is done");
        held_ = true;
        const auto now = dataVersion();
        return !before_ || !now || *now != *before_;
    }

private:
    std::optional<std::int64_t> dataVersion() {
        sqlite3_stmt* statement = nullptr;
        std::optional<std::int64_t> version;
        if (sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            version = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return version;
    }

    sqlite3* db_ = nullptr;
    bool held_ = false;
    std::optional<std::int64_t> before_;
};

}  // namespace

fs::path DataHome::userHome() {
    return platform::userHome();
}

fs::path DataHome::appSupport(const fs::path& home) {
    return platform::dataHome(home);
}

fs::path DataHome::folder(const fs::path& home) {
    return appSupport(home) / folderName;
}

fs::path DataHome::legacyFolder(const fs::path& home) {
    return appSupport(home) / legacyFolderName;
}

fs::path DataHome::cliLogFolder(const fs::path& home) {
    return platform::stateHome(home) / folderName / "logs";
}

bool DataHome::moveDone(const fs::path& home) {
    return present(folder(home) / doneMarker);
}

std::optional<fs::path> DataHome::pendingSource(const fs::path& home) {
    if (moveDone(home)) return std::nullopt;
    fs::path legacy = legacyFolder(home);
    if (present(legacy / databaseName) && !present(legacy / movedNote)) return legacy;
    fs::path moving = appSupport(home) / (std::string(folderName) + ".moving");
    if (present(moving / databaseName)) return moving;
    return std::nullopt;
}

std::string DataHome::stamp(TimePoint date, const char* format) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::size_t length = std::strftime(text, sizeof text, format, &utc);
    return std::string(text, length);
}

fs::path DataHome::unique(const fs::path& path) {
    if (!present(path)) return path;
    for (int n = 2;; ++n) {
        fs::path candidate = path.string() + "-" + std::to_string(n);
        if (!present(candidate)) return candidate;
    }
}

bool DataHome::heldByAnotherProcess(const fs::path& database) {
    for (const char* suffix : {"", "-shm", "-wal"}) {
        const fs::path file = database.string() + suffix;
        if (!present(file)) continue;
        // A descriptor of a file this process has open through SQLite,
        // closed again, would drop that connection's locks.
        if (platform::DatabaseFiles::holds(file)) return true;
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        // The first lock that a write lock over the whole file would meet:
        // the kernel reports only other processes' locks.
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 0;
        probe.l_len = 0;
        const bool asked = ::fcntl(fd, F_GETLK, &probe) == 0;
        ::close(fd);
        if (asked && probe.l_type != F_UNLCK) return true;
    }
    return false;
}

bool DataHome::legacyProcessRunning() {
    auto names = platform::otherProcessNames();
    return std::find(names.begin(), names.end(), std::string(Brand::legacyProcessName)) != names.end();
}

bool DataHome::oldAppRunningUnlessIgnored() {
    const char* ignore = std::getenv("TESSARINE_IGNORE_OLD_APP");
    if (ignore && std::string_view(ignore) == "1") return false;
    return legacyProcessRunning();
}

DataHome::Resolution DataHome::resolveDefault(const fs::path& home, TimePoint now,
                                              const std::function<bool()>& oldAppRunning) {
    std::string newPath = (folder(home) / databaseName).string();
    auto source = pendingSource(home);
    if (!source) return {newPath, Outcome::nothingToMove()};
    std::string sourceDatabase = (*source / databaseName).string();
    if (oldAppRunning && oldAppRunning()) {
        dblog::info("data move waits: Quillmere is still running; using " + source->string() + " for now");
        return {sourceDatabase, Outcome::waitingForOldApp()};
    }
    auto lock = MoveLock::acquire(home, std::chrono::seconds(120));
    if (!lock) {
        dblog::warn("data move waits: another Tessarine process is moving the data");
        return {sourceDatabase, Outcome::failed("another Tessarine process is moving the data")};
    }
    // Another process may have finished the move while this one waited.
    source = pendingSource(home);
    if (!source) {
        lock->release();
        return {newPath, Outcome::nothingToMove()};
    }
    sourceDatabase = (*source / databaseName).string();
    // Another process with either database open (an agent's server, a window
    // started on its path, the former one or the one already in the data
    // folder, which the move would set aside) would go on writing there after
    // the move, out of the user's sight: the move waits for a start when
    // none has them.
    const fs::path targetDatabase = folder(home) / databaseName;
    auto holder = [&]() -> std::optional<std::string> {
        if (heldByAnotherProcess(sourceDatabase)) return heldFormerReason;
        if (heldByAnotherProcess(targetDatabase)) return heldTargetReason;
        return std::nullopt;
    };
    if (auto reason = holder()) {
        lock->release();
        dblog::warn("data move waits: " + *reason);
        return {sourceDatabase, Outcome::waitingForHolder(*reason)};
    }
    try {
        const Moved moved = move(*source, home, now);
        lock->release();
        auto text = [](const std::optional<fs::path>& path) {
            return path ? std::optional<std::string>(path->string()) : std::nullopt;
        };
        return {newPath, Outcome::moved(text(moved.oldFolder), text(moved.setAsideDatabase))};
    } catch (const std::exception& error) {
        lock->release();
        // A process that opened either database while the move ran: the
        // move waits for it as for one that had it open before.
        if (auto reason = holder()) {
            dblog::warn("data move waits: " + *reason + " (" + error.what() + ")");
            return {sourceDatabase, Outcome::waitingForHolder(*reason)};
        }
        dblog::error("data move failed, using " + source->string() + " for now: " + error.what());
        return {sourceDatabase, Outcome::failed(error.what())};
    }
}

DataHome::Moved DataHome::move(const fs::path& from, const fs::path& home, TimePoint now) {
    const std::string day = stamp(now, dayFormat);
    const std::string timeStamp = stamp(now, stampFormat);
    const std::string iso = stamp(now, isoFormat);
    const fs::path support = appSupport(home);
    const fs::path target = folder(home);
    const fs::path legacy = legacyFolder(home);
    const fs::path moving = support / (std::string(folderName) + ".moving");
    const fs::path staging = support / (std::string(folderName) + ".staging");

    if (present(staging)) {
        std::error_code ec;
        fs::remove_all(staging, ec);
        if (ec)
            fs::rename(staging, unique(support / (std::string(folderName) + ".staging-old-" + timeStamp)));
    }

    platform::makePrivateFolders(staging);
    StagingGuard guard{staging};

    const fs::path former = from / databaseName;
    FormerWriteHold hold(former);
    vacuumCopy(former.string(), (staging / databaseName).string());
    verifyCopy(former.string(), (staging / databaseName).string());

    std::vector<fs::path> sources{from};
    if (from != legacy && present(legacy) && !present(legacy / movedNote)) sources.push_back(legacy);
    for (const auto& source : sources) {
        for (const auto& name : sortedEntries(source)) {
            if (skippedInCopy(name) || present(staging / name)) continue;
            copyAsItIs(source / name, staging / name);
        }
    }

    // A write that another process made while the folder was copied (a
    // server whose whole life fits inside the copy) is taken along: under
    // the write lock the database is copied again, and nothing can change it
    // from here until its folder is set aside.
    if (hold.lockAndAskChanged()) {
        fs::remove(staging / databaseName);
        vacuumCopy(former.string(), (staging / databaseName).string());
        verifyCopy(former.string(), (staging / databaseName).string());
    }
    // A process that has the former database open now would write into the
    // folder about to be set aside once the lock is let go.
    const auto formerIds = fileIds(former);
    if (openedByAnotherProcess(formerIds)) throw DBError(openedWhileCopiedReason);

    platform::writeFileAtomically(staging / doneMarker, "Moved from " + from.string() + " on " + iso +
                                                            ". Checked: integrity and row counts.\n");

    std::optional<fs::path> setAside;
    std::optional<fs::path> setAsideDatabase;
    if (present(target)) {
        // A data folder whose database another process has open is never
        // set aside: that process would write on into the folder set aside,
        // out of the user's sight. One that opened it just as the folder was
        // renamed holds the file under its new name: the folder goes back.
        if (heldByAnotherProcess(target / databaseName)) throw DBError(heldTargetReason);
        fs::path aside = unique(support / (std::string(folderName) + ".set-aside-" + timeStamp));
        fs::rename(target, aside);
        if (heldByAnotherProcess(aside / databaseName)) {
            std::error_code ec;
            fs::rename(aside, target, ec);
            if (ec)
                dblog::error("data move: " + aside.string() + " could not be put back at " + target.string() +
                             ": " + ec.message());
            throw DBError(heldTargetReason);
        }
        setAside = aside;
        dblog::warn("data move: a Tessarine folder without the move marker was set aside at " +
                    aside.string());
        if (present(aside / databaseName)) setAsideDatabase = aside / databaseName;
    }
    try {
        fs::rename(staging, target);
    } catch (...) {
        if (setAside) {
            std::error_code ec;
            fs::rename(*setAside, target, ec);
        }
        throw;
    }

    const std::string note =
        "Tessarine (formerly Quillmere) copied its data on " + iso +
        ".\nThe database, backups, logs and caches are now in:\n" + target.string() +
        "\nThis folder is the copy from before the move. You can delete it once Tessarine "
        "shows your data.\n";
    auto writeNote = [&](const fs::path& folder) {
        try {
            platform::writeFileAtomically(folder / movedNote, note);
        } catch (...) {
            dblog::warn("data move: the note in " + folder.string() +
                        " was not written: " + PlainError::describe(std::current_exception()));
        }
    };
    // The former folders are renamed first and get their notes only once no
    // other process is found holding the former database under its new name.
    struct SetAside {
        fs::path former;
        fs::path renamed;
        bool isLegacy;
    };
    std::vector<SetAside> renamed;
    auto setAsideFormer = [&](const fs::path& former, const std::string& newName, bool isLegacy) {
        if (!present(former) || present(former / movedNote)) return;
        fs::path to = unique(support / newName);
        std::error_code ec;
        fs::rename(former, to, ec);
        if (!ec) {
            renamed.push_back({former, to, isLegacy});
        } else {
            writeNote(former);
            dblog::warn("data move: could not rename " + former.string() + ": " + ec.message());
        }
    };
    setAsideFormer(legacy, std::string(legacyFolderName) + ".moved-" + day, true);
    setAsideFormer(moving, std::string(legacyFolderName) + ".moved-" + day + "-part", false);

    // A process that opened the former database in the moment before its
    // folder was renamed holds it under the new name, and would write there
    // once the lock is let go: everything goes back as it was, and the move
    // waits for a start when none has it.
    if (openedByAnotherProcess(formerIds)) {
        for (auto it = renamed.rbegin(); it != renamed.rend(); ++it) {
            std::error_code ec;
            fs::rename(it->renamed, it->former, ec);
            if (ec)
                dblog::error("data move: " + it->renamed.string() + " could not be put back at " +
                             it->former.string() + ": " + ec.message());
        }
        if (heldByAnotherProcess(target / databaseName)) {
            // A start that came in between already uses the new folder; it
            // stays, and the former data waits beside it.
            guard.armed = false;
            dblog::error("data move: " + target.string() +
                         " is in use already and stays; the former database stays where it was");
        } else {
            std::error_code ec;
            fs::rename(target, staging, ec);
            if (!ec && setAside) fs::rename(*setAside, target, ec);
            if (ec) dblog::error("data move: " + target.string() + " could not be put back: " + ec.message());
        }
        throw DBError(openedWhileCopiedReason);
    }
    guard.armed = false;
    dblog::info("data move: " + from.string() + " copied to " + target.string() + " and checked");
    Moved result{std::nullopt, setAsideDatabase};
    for (const auto& folder : renamed) {
        writeNote(folder.renamed);
        if (folder.isLegacy) result.oldFolder = folder.renamed;
    }
    return result;
}

void DataHome::vacuumCopy(const std::string& from, const std::string& to) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(from.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        throw DBError("Cannot open " + from + " to copy it. Nothing was moved.");
    }
    sqlite3_busy_timeout(db, 5000);
    // The copy is owner-only from its first byte: VACUUM INTO fills an empty
    // file made here.
    bool created = platform::createPrivateFile(to);
    char* error = nullptr;
    std::string sql = "VACUUM INTO " + quoteLiteral(to);
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown";
        sqlite3_free(error);
        sqlite3_close_v2(db);
        if (created) {
            std::error_code ec;
            fs::remove(to, ec);
        }
        throw DBError("The copy of the database failed (" + message + "). Nothing was moved.");
    }
    sqlite3_close_v2(db);
}

void DataHome::verifyCopy(const std::string& source, const std::string& copy) {
    SQLiteReader original(source);
    SQLiteReader copied(copy);
    auto check = copied.strings("PRAGMA integrity_check");
    if (check != std::vector<std::string>{"ok"}) {
        std::string rows;
        for (std::size_t i = 0; i < check.size() && i < 3; ++i) rows += (i ? "; " : "") + check[i];
        throw DBError("The copied database failed its check (" + rows + "). Nothing was moved.");
    }
    const char* tablesSQL =
        "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name";
    auto tables = original.strings(tablesSQL);
    if (copied.strings(tablesSQL) != tables)
        throw DBError("The copied database has different tables. Nothing was moved.");
    for (const auto& table : tables) {
        std::string sql = "SELECT COUNT(*) FROM " + quoteIdentifier(table);
        auto inCopy = copied.strings(sql);
        auto inSource = original.strings(sql);
        std::string n = inCopy.empty() ? "?" : inCopy.front();
        std::string m = inSource.empty() ? "?" : inSource.front();
        if (n != m)
            throw DBError("The copied database has " + n + " rows in " + table + ", the original " + m +
                          ". Nothing was moved.");
    }
}

std::optional<MoveLock> MoveLock::acquire(const fs::path& home, std::chrono::milliseconds wait) {
    fs::path support = DataHome::appSupport(home);
    try {
        platform::makePrivateFolders(support);
    } catch (...) {
        // the open below reports whether the folder is usable
    }
    fs::path file = support / DataHome::lockFileName;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return MoveLock(fd);
        if (std::chrono::steady_clock::now() > deadline) {
            ::close(fd);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

MoveLock& MoveLock::operator=(MoveLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void MoveLock::release() noexcept {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace stillbrook
