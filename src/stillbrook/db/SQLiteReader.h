#pragma once
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace stillbrook {

// The small reader that checks a copied database: opens a file (read-write,
// never creating it) and reads one text column.
class SQLiteReader {
public:
    // Throws DBError "Cannot open <path> to check it."
    explicit SQLiteReader(const std::string& path);
    ~SQLiteReader();
    SQLiteReader(const SQLiteReader&) = delete;
    SQLiteReader& operator=(const SQLiteReader&) = delete;

    // Column 0 of every row as text (empty for NULL). Throws DBError
    // "<message> — <first 80 characters of the SQL>".
    std::vector<std::string> strings(std::string_view sql);

private:
    sqlite3* db_ = nullptr;
};

}  // namespace stillbrook
