#include "stillbrook/db/DataSafety.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <ctime>
#include <map>
#include <regex>
#include <tuple>

#include "stillbrook/db/DBError.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/DatabasePath.h"
#include "stillbrook/db/JobRows.h"
#include "stillbrook/db/Migrations.h"
#include "stillbrook/db/SettingRows.h"
#include "stillbrook/db/StorageThread.h"
#include "stillbrook/db/private/DBLog.h"
#include "stillbrook/platform/DatabaseFiles.h"
#include "stillbrook/platform/Files.h"
#include "stillbrook/platform/Process.h"

#include "stillbrook/model/TextTools.h"

namespace stillbrook {

namespace {

constexpr std::string_view prefix = "wrenlow-";
constexpr const char* inUseRefusal = "That is the database in use; choose a backup.";
constexpr std::string_view suffix = ".sqlite";

std::string describe(const std::exception& error) {
    return error.what();
}

// The reason part of a backup name: the fourth dash-separated piece (the
// stamp makes the first three), without a trailing "-<n>" counter.
std::string reasonOf(std::string_view name) {
    std::string_view core = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (pieces.size() < 3) {
        auto dash = core.find('-', start);
        if (dash == std::string_view::npos) break;
        pieces.push_back(core.substr(start, dash - start));
        start = dash + 1;
    }
    if (pieces.size() < 3) return "manual";
    std::string reason(core.substr(start));
    static const std::regex counter("-[0-9]+$");
    return std::regex_replace(reason, counter, "");
}

// Sort key of a backup name by when it was written: the stamp, then the
// counter that a second backup of the same second and reason gets (1 without
// one), then the name. Names without a stamp sort before every stamped one.
std::tuple<std::string, long long, std::string> writeOrder(const std::string& name) {
    static const std::regex stamped(
        "^wrenlow-([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{6}Z)-.*?(?:-([0-9]{1,9}))?\\.sqlite$");
    std::smatch match;
    if (!std::regex_match(name, match, stamped)) return {"", 0, name};
    long long counter = match[2].matched ? std::stoll(match[2].str()) : 1;
    return {match[1].str(), counter, name};
}

std::chrono::system_clock::time_point modificationDate(const struct stat& info) {
    auto since = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

// A read-only connection to any file, closed on every path.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& path) : path_(path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db_);
            db_ = nullptr;
        }
    }
    ~ReadOnlyFile() { sqlite3_close_v2(db_); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool isOpen() const { return db_ != nullptr; }

    // Column 0 of the first row; none when the statement cannot be prepared
    // or gives no row. A NULL is an empty optional inside.
    struct Value {
        bool isNull = true;
        std::int64_t integer = 0;
        std::string text;
    };
    std::optional<Value> first(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        std::optional<Value> value;
        StorageThread::checkFileRead(path_, sql);
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            Value v;
            v.isNull = sqlite3_column_type(stmt, 0) == SQLITE_NULL;
            v.integer = sqlite3_column_int64(stmt, 0);
            if (auto text = sqlite3_column_text(stmt, 0)) v.text = reinterpret_cast<const char*>(text);
            value = v;
        }
        sqlite3_finalize(stmt);
        return value;
    }

private:
    std::string path_;
    sqlite3* db_ = nullptr;
};

// True when another live process runs a job on this database: restoring
// would pull the data from under it.
bool otherProcessRunsJob(Database& db) {
    std::vector<Row> rows;
    try {
        rows = db.query("SELECT pid, pid_started FROM jobs WHERE status='running' AND pid IS NOT NULL");
    } catch (const DBError&) {
        return false;  // no jobs table (never migrated): nothing runs
    }
    pid_t self = ::getpid();
    for (const auto& row : rows) {
        auto pid = row.int_("pid");
        if (!pid || *pid < 1 || *pid > INT32_MAX || *pid == self) continue;
        if (!platform::processExists(static_cast<pid_t>(*pid))) continue;
        auto stored = row.int_("pid_started");
        if (stored) {
            auto now = platform::processStartStamp(static_cast<pid_t>(*pid));
            if (now && *now != *stored) continue;  // the id belongs to another process now
        }
        return true;
    }
    return false;
}

}  // namespace

bool DataSafety::BackupFile::automatic() const {
    static const std::regex named("^wrenlow-[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{6}Z-");
    static const std::regex schemaUpdate("^before-v[0-9]+$");
    std::string name = url.filename().string();
    if (!std::regex_search(name, named)) return false;
    return reason == "before-restore" || std::regex_search(reason, schemaUpdate);
}

std::string DataSafety::BackupFile::label() const {
    if (reason == "manual") return "Manual";
    if (reason == "before-restore") return "Before restore";
    if (reason.starts_with("before-v")) return "Before update to schema " + reason.substr(7);
    return reason;
}

std::string DataSafety::Inspection::summary() const {
    std::string text =
        counted(apps, "app") + ", " + counted(keywords, "keyword") + ", " + counted(checks, "check");
    if (newestCheck) text += ", last check " + *newestCheck;
    return text;
}

std::filesystem::path DataSafety::folder(const std::string& databasePath) {
    return std::filesystem::path(databasePath).parent_path() / folderName;
}

std::string DataSafety::stamp(std::chrono::system_clock::time_point date) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H%M%SZ", &utc);
    return text;
}

std::filesystem::path DataSafety::backup(Database& db, const std::string& reason) {
    std::filesystem::path backups = folder(db.path());
    platform::makePrivateFolders(backups);
    std::filesystem::path target;
    for (int n = 1;; ++n) {
        // The wall clock, not the settable clock: backups are named by when
        // they were really written.
        std::string name = "wrenlow-" + stamp(std::chrono::system_clock::now()) + "-" + reason;
        if (n > 1) name += "-" + std::to_string(n);
        target = backups / (name + ".sqlite");
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(target, ec))) break;
    }
    db.export_(target, false);
    dblog::info("backup written: " + target.filename().string() + " (" + reason + ")");
    if (reason != "manual") prune(backups);
    return target;
}

int DataSafety::removeInterruptedBackups(const std::string& databasePath) {
    // The temporary name export_ gives a copy in the Backups folder, with the
    // working files SQLite may leave beside it and the lock file its writer
    // holds while it writes.
    static const std::regex temporary(
        "^(\\.wrenlow-[^/]*\\.sqlite\\.export-[0-9A-F]{8})(-journal|-wal|-shm|\\.lock)?$");
    const std::filesystem::path backups = folder(databasePath);
    const auto now = std::filesystem::file_time_type::clock::now();
    // Each copy's files by the copy's name; a link or folder of such a name
    // is not what a backup leaves.
    std::map<std::string, std::vector<std::string>> copies;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(backups, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::smatch match;
        if (!std::regex_match(name, match, temporary)) continue;
        std::error_code fileError;
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(it->path(), fileError)))
            continue;
        copies[match[1].str()].push_back(name);
    }
    int removed = 0;
    auto remove = [&](const std::string& name) {
        std::error_code fileError;
        if (std::filesystem::remove(backups / name, fileError)) {
            ++removed;
            dblog::info("removed what an interrupted backup left: " + name);
        } else if (fileError) {
            dblog::warn("what an interrupted backup left could not be removed: " + name + ": " +
                        fileError.message());
        }
    };
    auto stale = [&](const std::string& name) {
        std::error_code fileError;
        const auto written = std::filesystem::last_write_time(backups / name, fileError);
        return !fileError && now - written >= interruptedAfter;
    };
    for (const auto& [copy, names] : copies) {
        const std::string lockName = copy + ".lock";
        std::vector<std::string> files;
        for (const auto& name : names)
            if (name != lockName) files.push_back(name);
        const bool locked = files.size() < names.size();
        // A lock file alone: its writer may be between taking the lock and
        // starting the copy, or past the copy and about to remove it.
        if (files.empty() && !stale(lockName)) continue;
        // The writer holds its lock file while the copy exists: one that
        // nobody holds belongs to a writer that is gone, whatever its age.
        if (locked) {
            using Writer = platform::WriterLock::Writer;
            const Writer writer = platform::WriterLock::check(backups / lockName, [&] {
                for (const auto& name : files) remove(name);
            });
            if (writer == Writer::gone) {
                ++removed;
                dblog::info("removed the lock file of an interrupted backup: " + lockName);
            }
            if (writer != Writer::none) continue;
        }
        // A copy written without a lock file (by an older build) is judged
        // by its age: one still being written changes far more often.
        for (const auto& name : files)
            if (stale(name)) remove(name);
    }
    return removed;
}

namespace {

// The marker an update leaves once its backup is written, until the update
// commits (which removes it): "<from> <to> <backup file name>".
std::string updateMarker(std::int64_t from, std::int64_t to, const std::filesystem::path& backup) {
    return std::to_string(from) + " " + std::to_string(to) + " " + backup.filename().string();
}

// The backup an earlier attempt at the same update wrote before it was
// stopped (killed, or failed), when the marker names one that is there.
std::optional<std::filesystem::path> earlierAttempt(Database& db, std::int64_t from, std::int64_t to) {
    std::optional<std::string> marker;
    try {
        marker = db.scalar("SELECT value FROM settings WHERE key=?", {DataSafety::updateBackupKey}).string();
    } catch (const DBError& error) {
        dblog::warn("schema update: the mark of an earlier attempt not read: " + describe(error));
        return std::nullopt;
    }
    const std::string prefix = std::to_string(from) + " " + std::to_string(to) + " ";
    if (!marker || !marker->starts_with(prefix)) return std::nullopt;
    const std::string name = marker->substr(prefix.size());
    static const std::regex backupName(
        "^wrenlow-[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{6}Z-before-v[0-9]+(-[0-9]+)?\\.sqlite$");
    if (!std::regex_match(name, backupName)) return std::nullopt;
    const std::filesystem::path file = DataSafety::folder(db.path()) / name;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec))) return std::nullopt;
    return file;
}

}  // namespace

std::filesystem::path DataSafety::backupBeforeMigration(Database& db, std::int64_t from, std::int64_t to) {
    std::string step = std::to_string(from) + " \u2192 " + std::to_string(to);
    const auto earlier = earlierAttempt(db, from, to);
    std::filesystem::path written;
    try {
        written = backup(db, "before-v" + std::to_string(to));
    } catch (const std::exception& error) {
        dblog::error("schema update " + step + " stopped: backup failed: " + describe(error));
        throw DBError("The database needs an update (schema " + step +
                      "), but the safety backup failed, so nothing was changed: " + describe(error));
    }
    // An attempt stopped after its backup left the file as it was before the
    // update: the new backup holds all of it (and what an older build may have
    // written since), so it takes the earlier one's place instead of piling
    // a second full copy beside it.
    if (earlier && *earlier != written) {
        std::error_code ec;
        if (std::filesystem::remove(*earlier, ec))
            dblog::info("schema update " + step + ": the backup of an interrupted attempt, " +
                        earlier->filename().string() + ", is replaced by " + written.filename().string());
    }
    dblog::info("schema update " + step + ": backed up first");
    return written;
}

void DataSafety::markUpdateBackup(Database& db, std::int64_t from, std::int64_t to,
                                  const std::filesystem::path& backup) {
    try {
        SettingRows(db).setKV(updateBackupKey, updateMarker(from, to, backup));
    } catch (const DBError& error) {
        // Without the mark, an attempt stopped now leaves its backup beside
        // the next one's; the update itself goes on.
        dblog::warn("schema update " + std::to_string(from) + " \u2192 " + std::to_string(to) +
                    ": the backup not marked: " + describe(error));
    }
}

namespace {

std::vector<DataSafety::BackupFile> listFolder(const std::filesystem::path& backups) {
    using DataSafety::BackupFile;
    std::vector<BackupFile> files;
    std::error_code ec;
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(backups, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) &&
            name.ends_with(suffix))
            names.push_back(name);
    }
    // The folder's own order, which the stable sort by date keeps for equal
    // dates: newest written first. File times are coarse (a few milliseconds),
    // so backups written in a quick row can share a date; their names still
    // tell the order (the stamp, then the counter).
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return writeOrder(b) < writeOrder(a); });
    for (const auto& name : names) {
        BackupFile file;
        file.url = backups / name;
        file.date = std::chrono::system_clock::time_point::min();
        struct stat info {};
        if (::stat(file.url.c_str(), &info) == 0) {
            file.date = modificationDate(info);
            file.bytes = static_cast<std::int64_t>(info.st_size);
        }
        file.reason = reasonOf(name);
        files.push_back(std::move(file));
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const BackupFile& a, const BackupFile& b) { return a.date > b.date; });
    return files;
}

}  // namespace

std::vector<DataSafety::BackupFile> DataSafety::list(const std::string& databasePath) {
    return listFolder(folder(databasePath));
}

void DataSafety::prune(const std::filesystem::path& backupsFolder) {
    auto files = listFolder(backupsFolder);
    int kept = 0;
    for (const auto& file : files) {
        if (!file.automatic()) continue;
        if (++kept <= keepAutomatic) continue;
        std::error_code ec;
        std::filesystem::remove(file.url, ec);
    }
}

DataSafety::Inspection DataSafety::inspect(const std::string& path) {
    // A second connection to an open database's working file would close its
    // own descriptor of it, and with that drop the open connection's locks.
    if (platform::DatabaseFiles::holds(path)) throw DBError(inUseRefusal);
    std::string name = std::filesystem::path(path).filename().string();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw DBError("Cannot open " + name);
    ReadOnlyFile file(path);
    if (!file.isOpen()) throw DBError("Cannot open " + name);
    auto check = file.first("PRAGMA quick_check");
    if (!check || check->isNull || check->text != "ok") throw DBError(name + " is damaged or not a database");
    auto tables = file.first(
        "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name IN "
        "('schema_version','apps','keywords','checks')");
    if (!tables || tables->integer != 4) throw DBError(name + " is not a Tessarine database");
    auto version = file.first("SELECT MAX(v) FROM schema_version");
    if (!version) throw DBError(name + " is not a Tessarine database");
    Inspection inspection;
    inspection.schema = version->isNull ? 0 : version->integer;
    if (inspection.schema > Migrations::currentVersion)
        throw DBError("That backup comes from a newer Tessarine (schema " +
                      std::to_string(inspection.schema) + "; this build knows " +
                      std::to_string(Migrations::currentVersion) + ").");
    auto count = [&](const char* sql) -> std::int64_t {
        auto value = file.first(sql);
        return value && !value->isNull ? value->integer : 0;
    };
    inspection.apps = count("SELECT COUNT(*) FROM apps");
    inspection.keywords = count("SELECT COUNT(*) FROM keywords");
    inspection.checks = count("SELECT COUNT(*) FROM checks");
    if (auto day = file.first("SELECT MAX(day) FROM checks"); day && !day->isNull)
        inspection.newestCheck = day->text;
    return inspection;
}

void DataSafety::copyReadOnly(const std::string& from, const std::string& to) {
    const std::string cannot = "Tessarine cannot read the database at " + from;
    // A second connection to a file this process has open would drop that
    // connection's locks when it closes.
    if (platform::DatabaseFiles::holds(from))
        throw DBError(cannot + " (it is open in this process). Nothing was changed.");
    // A path that names no file is refused before SQLite is asked (a
    // read-only open must never create one), and a file that is no
    // database of this program's is told as what it is.
    if (auto refusal = DatabasePath::refusal(from, DatabasePath::Use::read)) throw *refusal;
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    auto fail = [&](sqlite3* which) {
        std::string reason = which ? sqlite3_errmsg(which) : "out of memory";
        sqlite3_close_v2(source);
        sqlite3_close_v2(target);
        throw DBError(cannot + " (" + reason + "). Nothing was changed.");
    };
    if (sqlite3_open_v2(DatabasePath::readOnlyURI(from).c_str(), &source,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK)
        fail(source);
    sqlite3_busy_timeout(source, 5000);
    if (sqlite3_open_v2(to.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
        fail(target);
    StorageThread::checkFileRead(from, "copy through the online backup");
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup) fail(target);
    const int result = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (result != SQLITE_DONE) fail(sqlite3_errcode(target) != SQLITE_OK ? target : source);
    sqlite3_close_v2(source);
    sqlite3_close_v2(target);
}

DataSafety::RestoreResult DataSafety::restore(Database& db, const std::string& path) {
    Inspection restored = inspect(path);

    // The same file also when reached through a symbolic link or another
    // spelling: compare where the paths lead and the files themselves.
    std::filesystem::path chosen = Database::canonicalForm(path);
    std::filesystem::path live = Database::canonicalForm(db.path());
    std::error_code ec;
    std::filesystem::path chosenReal = std::filesystem::canonical(path, ec);
    if (ec) chosenReal = chosen;
    if (chosen == live || chosenReal == live || Database::sameFile(chosen, live)) throw DBError(inUseRefusal);

    if (otherProcessRunsJob(db))
        throw DBError(
            "Another Tessarine process is running a job on this database, so nothing was changed; "
            "let it finish or stop it, then restore again.");

    // The copy of what is replaced is taken under the restore's own write
    // lock: a write another process commits before it is in the copy, and
    // one after it waits and lands in the restored file.
    std::filesystem::path replaced;
    db.restoreContent(path, [&] { replaced = backup(db, "before-restore"); });
    Migrations::run(db);
    JobRows(db).failActiveJobs("restored from a backup taken while it ran");
    dblog::info("restored " + std::filesystem::path(path).filename().string() + ": " + restored.summary() +
                "; previous data in " + replaced.filename().string());
    return {replaced, restored};
}

}  // namespace stillbrook
