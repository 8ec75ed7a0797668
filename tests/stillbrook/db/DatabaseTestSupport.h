#pragma once
// Helpers of the database tests: raw SQLite files built without the Database
// class (fixtures of older and newer schemas), file listings and modes.
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/Migrations.h"

namespace dbtest {

// A plain connection for building fixtures and looking at files from outside.
class RawDB {
public:
    explicit RawDB(const std::filesystem::path& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK)
            throw std::runtime_error("cannot open fixture");
        // The steps replayed here use it, as the program's connections do.
        stillbrook::Migrations::addPhraseForm(db_);
    }
    ~RawDB() { sqlite3_close_v2(db_); }
    RawDB(const RawDB&) = delete;
    RawDB& operator=(const RawDB&) = delete;

    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(message + " in " + sql.substr(0, 80));
        }
    }
    // Column 0 of the first row as text; "" for NULL or no row.
    std::string text(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        std::string value;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            if (auto t = sqlite3_column_text(stmt, 0)) value = reinterpret_cast<const char*>(t);
        }
        sqlite3_finalize(stmt);
        return value;
    }

private:
    sqlite3* db_ = nullptr;
};

// A database file at the given schema version, made from the step scripts
// themselves (rollback journal, as an older build may have left it).
inline void makeSchemaFile(const std::filesystem::path& path, int version, const std::string& extraSQL = "") {
    RawDB db(path);
    db.exec("CREATE TABLE IF NOT EXISTS schema_version(v INTEGER NOT NULL)");
    for (int step = 1; step <= version && step <= stillbrook::Migrations::currentVersion; ++step) {
        db.exec(std::string(stillbrook::Migrations::steps[static_cast<std::size_t>(step - 1)]));
        db.exec("INSERT INTO schema_version(v) VALUES(" + std::to_string(step) + ")");
    }
    for (int step = stillbrook::Migrations::currentVersion + 1; step <= version; ++step)
        db.exec("INSERT INTO schema_version(v) VALUES(" + std::to_string(step) + ")");
    if (!extraSQL.empty()) db.exec(extraSQL);
}

inline std::set<std::string> names(const std::filesystem::path& folder) {
    std::set<std::string> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        found.insert(it->path().filename().string());
    return found;
}

inline unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 0777;
}

// Opens the file in a child process, which brings it up to this build's
// format, and sends the child `signal` once the update has marked its
// backup, before it commits. Returns the child's pid (the caller waits for
// it) and whether the mark was seen in time.
inline std::pair<pid_t, bool> updateCaughtAtItsBackup(const std::filesystem::path& path, int signal) {
    pid_t updater = ::fork();
    if (updater == 0) {
        try {
            stillbrook::Database db(path.string());
        } catch (...) {
            // The parent judges the file, not this process.
        }
        ::_exit(0);
    }
    if (updater < 0) return {updater, false};
    for (int i = 0; i < 100000; ++i) {
        if (!RawDB(path).text("SELECT value FROM settings WHERE key='update_backup'").empty()) {
            ::kill(updater, signal);
            return {updater, true};
        }
        ::usleep(200);
    }
    return {updater, false};
}

}  // namespace dbtest
