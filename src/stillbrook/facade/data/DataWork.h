#pragma once
// The facade's part for the database file as a whole: its path, change stamp, schema and row counts, backups,
// restore and export, and the snapshot mode's staging of a seeded demo database (the files
// of this folder).
// Reached as `core.data()` on the one Wrenlow of the process; the facade builds it from the parts
// below it that it calls and the services it uses (its private members).
// "Blocking" operations run on the caller's thread; a stop of the given token ends them
// with CancellationError.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stillbrook/facade/Records.h"

namespace stillbrook {

class Wrenlow;
class BackgroundWork;
class Database;
class ReadingRows;
class JobRows;
class SettingRows;
struct RowStores;
struct CheckRecord;
namespace StorageThread {
class Forbidden;
}

class DataWork final {
public:
    DataWork(const DataWork&) = delete;
    DataWork& operator=(const DataWork&) = delete;

    // The database's schema version and the rows of one table (the names
    // SettingRows::rowCount takes), for the support report; databasePath() below
    // names its file.
    int schemaVersion();
    std::int64_t rowCount(std::string_view table);
    // A copy of the database file at `from`, read without a change to it, at
    // `to`, before any facade opens it (DataSafety::copyReadOnly); a file of
    // more than one name is refused as every mode refuses it.
    static void copyDatabase(const std::string& from, const std::string& to);

    static std::string defaultDatabasePath();
    // Why the path cannot hold the database (a folder, a named pipe, a
    // device, another program's file, a file of two names or one that cannot
    // be written, a folder that cannot be written), as the sentence a user
    // reads; none when it can. Asked before anything is made beside it.
    static std::optional<std::string> cannotHoldDatabase(const std::string& path);
    // The folder a ".." of the path leaves that is not there ("f/b" of
    // "f/b/../x" without f/b): such a path names no file for the system.
    static std::optional<std::filesystem::path> folderLeftByDots(const std::filesystem::path& path);
    // The folder of the file the path's links lead to, where the database's
    // logs and cache stand, so every spelling of one database has one set.
    static std::filesystem::path folderOfDatabase(const std::string& path);
    // The same for a database only read to be copied (copyDatabase): it
    // must be there, be this program's and have one name, and may be
    // read-only.
    static std::optional<std::string> cannotCopyDatabase(const std::string& path);
    // Whether a failure is only another process holding the database's
    // write lock past the busy time-out: nothing was written, and the same
    // step may be tried again.
    static bool lockHeldElsewhere(const std::exception& error);
    const std::string& databasePath() const;
    // Moves whenever any process commits a change to the database.
    std::int64_t changeStamp();
    // Runs the body while this process's other threads wait to write (the
    // body's own writes go through), so that the change stamps it takes
    // around its writes are moved by nothing else of this process. Another
    // process's commit may still land between them.
    void writeAlone(const std::function<void()>& body);
    // Keeps the calling thread from running statements on this database
    // while the answer lives (StorageThread::Forbidden).
    std::unique_ptr<StorageThread::Forbidden> keepThisThreadOffStorage() const;

    // A copy in the Backups folder beside the database; its file.
    std::filesystem::path backupDatabase(const std::string& reason);
    // Replaces the data with the backup at `path` unless a job is active (the
    // look and the copy in one immediate transaction): the file that keeps
    // the replaced data, or none when a job kept it from running.
    std::optional<std::filesystem::path> restoreDatabaseWhenIdle(const std::string& path);
    void exportDatabase(const std::string& path);

    // ---- The snapshot mode's staging of a seeded demo database --------------
    // (DataWorkSnapshotStaging.cpp). Each does what the query layer's call of
    // that name does and passes its errors on.

    std::int64_t createJob(std::optional<std::int64_t> app, const std::string& kind, int total,
                           const std::optional<std::string>& message = std::nullopt);
    void updateJob(std::int64_t id, std::optional<int> progress, std::optional<int> total,
                   const std::optional<std::string>& message, const std::optional<std::string>& status);
    // The newest day of any reading.
    std::optional<std::string> newestCheckDay();
    void removeChecksBefore(std::int64_t appId, const std::string& day);
    // Every reading of the app's keywords, in the keywords' order.
    std::vector<CheckRecord> checksOfApp(std::int64_t appId);
    void removeCheck(std::int64_t checkId);
    // The top apps (JSON text) of the newest United States reading of the
    // keyword with that label.
    std::optional<std::string> newestUSTopApps(const std::string& label);
    // Every reading's id with its top apps (JSON text).
    std::vector<std::pair<std::int64_t, std::optional<std::string>>> allTopApps();
    void setTopApps(std::int64_t checkId, const std::string& topApps);

private:
    friend class Wrenlow;
    DataWork(BackgroundWork& background, ReadingRows& readingRows, JobRows& jobRows, SettingRows& settingRows,
             std::shared_ptr<Database> db)
        : background_(background),
          readingRows_(readingRows),
          jobRows_(jobRows),
          settingRows_(settingRows),
          db_(std::move(db)) {}

    // The parts below this one that it calls.
    BackgroundWork& background_;
    // The row stores it reads and writes.
    ReadingRows& readingRows_;
    JobRows& jobRows_;
    SettingRows& settingRows_;
    // The database, for its transactions, holds and file.
    std::shared_ptr<Database> db_;
};

}  // namespace stillbrook
