#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/db/Migrations.h"
#include "stillbrook/model/Hashing.h"

namespace stillbrook {

class Database;

// Copies of the database beside it (the Backups folder): writing, listing and
// pruning them; inspecting any database file read-only; and putting a copy
// back into the open database after backing up what it replaces.
namespace DataSafety {

inline constexpr const char* folderName = "Backups";
// Automatic backups that pruning keeps; manual ones are never pruned.
inline constexpr int keepAutomatic = 10;

struct BackupFile {
    std::filesystem::path url;
    // Modification date; the distant past when the attributes cannot be read.
    std::chrono::system_clock::time_point date;
    // Size in bytes; 0 when the attributes cannot be read.
    std::int64_t bytes = 0;
    // The reason parsed from the file name.
    std::string reason;

    std::string id() const { return url.string(); }
    // A system-written backup that pruning may delete.
    bool automatic() const;
    // What the user sees: "Manual", "Before restore", "Before update to schema v8"...
    std::string label() const;

    bool operator==(const BackupFile&) const = default;
};

// What a database file holds.
struct Inspection {
    std::int64_t schema = 0;
    std::int64_t apps = 0;
    std::int64_t keywords = 0;
    std::int64_t checks = 0;
    std::optional<std::string> newestCheck;

    // "3 apps, 120 keywords, 4512 checks, last check 2025-03-14"
    std::string summary() const;

    bool operator==(const Inspection&) const = default;
};

struct RestoreResult {
    std::filesystem::path replacedBackup;
    Inspection restored;
};

// The Backups folder beside the database file.
std::filesystem::path folder(const std::string& databasePath);

// Writes "wrenlow-<stamp>-<reason>.sqlite" (owner-only) into the Backups
// folder and prunes the automatic ones unless the reason is "manual".
// Throws the file system's error or DBError.
std::filesystem::path backup(Database& db, const std::string& reason);

// The settings key under which an update names its safety backup until it
// commits.
inline constexpr const char* updateBackupKey = "update_backup";

// The safety backup before a schema update, which it returns; throws DBError
// saying that nothing was changed when it fails. It replaces the backup of an
// earlier attempt at the same update that was stopped before it committed
// (the file is still as it was then, as markUpdateBackup marked it), so
// attempts killed one after another keep one copy, not one each.
std::filesystem::path backupBeforeMigration(Database& db, std::int64_t from, std::int64_t to);

// Names the update's backup in the file until the update commits (the update
// removes the mark in its own transaction). A failure is only logged: it
// costs the next attempt's replacing of this backup, nothing else.
void markUpdateBackup(Database& db, std::int64_t from, std::int64_t to, const std::filesystem::path& backup);

// The backups, newest first; never fails.
std::vector<BackupFile> list(const std::string& databasePath);

// The file's schema version and the refusal of a newer one live with the
// migrations, which the opening of a database needs; named here too because
// the safety checks read them.
using Migrations::newerSchemaMessage;
using Migrations::schemaVersion;

// "2025-03-14T091502Z" (UTC).
std::string stamp(std::chrono::system_clock::time_point date);

// Deletes automatic backups beyond the ten newest.
void prune(const std::filesystem::path& backupsFolder);

// A backup's temporary copy ("." + name + ".export-" + tag, and its journal)
// is written while its writer holds the lock file beside it (the same name
// and ".lock"). A copy without a lock file (an older build wrote it) that is
// untouched for this long belongs to a backup that was stopped: one still
// being written changes far more often.
inline constexpr std::chrono::minutes interruptedAfter{15};

// Removes what interrupted backups left in the Backups folder, the plain
// files of that temporary name only: at once those whose lock file no
// process holds (its writer was killed), never those whose writer still
// holds it, and those without a lock file once untouched for
// interruptedAfter. Returns how many files were removed; never fails (each
// failure is logged).
int removeInterruptedBackups(const std::string& databasePath);

// Opens the file read-only and says what it holds, or throws DBError with the
// reason it cannot be used. Never changes the file.
Inspection inspect(const std::string& path);

// A copy of the file at `from` into `to` (created or overwritten) through
// SQLite's online backup, the source opened read-only: a file with no
// write-ahead log beside it is read as immutable, so nothing is written next
// to it. Refuses a path that names no file and a file this process has open.
// Throws DBError saying why, with nothing changed.
void copyReadOnly(const std::string& from, const std::string& to);

// Replaces the open database's content with the backup, after a
// "before-restore" backup of the current content taken under the restore's
// own write lock (no other process commits between the copy and the
// replacing: a write acknowledged before is in the copy, one after lands in
// the restored file); migrates the restored data and fails the jobs it caught
// mid-run. Refuses the open file itself and refuses while another process
// runs a job. Throws DBError.
RestoreResult restore(Database& db, const std::string& path);

}  // namespace DataSafety

}  // namespace stillbrook

// Both records hash by every field, as they compare, so they can key sets and maps.
template <>
struct std::hash<stillbrook::DataSafety::BackupFile> {
    std::size_t operator()(const stillbrook::DataSafety::BackupFile& file) const noexcept {
        std::size_t seed = std::filesystem::hash_value(file.url);
        auto mix = [&seed](std::size_t value) { stillbrook::Hashing::combine(seed, value); };
        mix(std::hash<std::int64_t>{}(file.date.time_since_epoch().count()));
        mix(std::hash<std::int64_t>{}(file.bytes));
        mix(std::hash<std::string>{}(file.reason));
        return seed;
    }
};

template <>
struct std::hash<stillbrook::DataSafety::Inspection> {
    std::size_t operator()(const stillbrook::DataSafety::Inspection& inspection) const noexcept {
        std::size_t seed = std::hash<std::int64_t>{}(inspection.schema);
        auto mix = [&seed](std::size_t value) { stillbrook::Hashing::combine(seed, value); };
        mix(std::hash<std::int64_t>{}(inspection.apps));
        mix(std::hash<std::int64_t>{}(inspection.keywords));
        mix(std::hash<std::int64_t>{}(inspection.checks));
        mix(inspection.newestCheck ? std::hash<std::string>{}(*inspection.newestCheck) : 0x51ed27);
        return seed;
    }
};
