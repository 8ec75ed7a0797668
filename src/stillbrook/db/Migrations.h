#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct sqlite3;

namespace stillbrook {

class Database;

// The database format: twelve ordered step scripts; step N takes a file from
// version N-1 to version N. schema_version holds one row per applied step.
namespace Migrations {

inline constexpr int currentVersion = 12;

// The twelve step scripts, step N at index N-1.
extern const std::array<std::string_view, 12> steps;

// Adds to the connection the SQL function phrase_form(text), the form in
// which phrases are stored and compared (TextTools::norm), which steps 11
// and 12 use. Every connection that runs the steps needs it.
void addPhraseForm(sqlite3* connection);

// What an update of an older file is doing, told as it goes to whoever shows
// it (the window's start): the safety backup first, then the steps. An open
// of a file that needs no update tells nothing.
struct Progress {
    enum class Stage { backingUp, updating };
    Stage stage = Stage::backingUp;
    std::int64_t from = 0;
    std::int64_t to = 0;

    // "Updating your database"
    static std::string headline();
    // What it is doing and that the file is safe meanwhile, in the user's words.
    std::string detail() const;

    bool operator==(const Progress&) const = default;
};
// Called on the thread that opens the database; must not throw.
using ProgressWatch = std::function<void(const Progress&)>;

// Brings the file to version 12 in one immediate transaction, after a safety
// backup when the file is at 1 to 11; refuses a newer file without writing.
// A file already at version 12 is only read, so no write lock is taken.
// `watch`, when given, hears each stage of an update. Throws DBError.
void run(Database& db, const ProgressWatch& watch = {});

// The file's schema version; 0 when schema_version is missing. Throws
// DBError when the file cannot be read.
std::int64_t schemaVersion(Database& db);

// "This database was written by a newer Tessarine (schema 13; this build knows 12). ..."
std::string newerSchemaMessage(std::int64_t found, std::int64_t known);

}  // namespace Migrations

// The indexes that every open creates when missing (not numbered steps).
namespace Indexes {
extern const std::array<std::string_view, 4> statements;
}  // namespace Indexes

}  // namespace stillbrook
