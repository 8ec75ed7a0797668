#pragma once
#include <array>
#include <string_view>

namespace stillbrook {

class Database;

// The database format: eight ordered step scripts; step N takes a file from
// version N-1 to version N. schema_version holds one row per applied step.
namespace Migrations {

inline constexpr int currentVersion = 8;

// The eight step scripts, step N at index N-1.
extern const std::array<std::string_view, 8> steps;

// Brings the file to version 8 in one immediate transaction, after a safety
// backup when the file is at 1 to 7; refuses a newer file without writing.
// Throws DBError.
void run(Database& db);

}  // namespace Migrations

// The indexes that every open creates when missing (not numbered steps).
namespace Indexes {
extern const std::array<std::string_view, 4> statements;
}  // namespace Indexes

}  // namespace stillbrook
