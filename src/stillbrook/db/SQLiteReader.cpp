/*
 * Opens an existing database file for reading and writing and runs statements on it, handing back
 * their first column as strings. The constructor either yields an open connection or throws, so
 * the query method and the destructor can rely on the handle.
 */
#include "stillbrook/db/SQLiteReader.h"

#include <sqlite3.h>

#include "stillbrook/db/DBError.h"

namespace stillbrook {

namespace {

// Counts the bytes that start a UTF-8 character, so the cut never splits one: "aéb" with n = 2
// gives the three bytes of "aé".
std::string_view prefixChars(std::string_view text, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (count == n) return text.substr(0, i);
            ++count;
        }
    }
    return text;
}

}  // namespace

SQLiteReader::SQLiteReader(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // The destructor does not run when a constructor throws, so the handle is released here.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw DBError("Cannot open " + path + " to check it.");
    }
    sqlite3_busy_timeout(db_, 5000);
}

SQLiteReader::~SQLiteReader() {
    sqlite3_close_v2(db_);
}

std::vector<std::string> SQLiteReader::strings(std::string_view sql) {
    std::string text(sql);
    sqlite3_stmt* stmt = nullptr;
    auto fail = [&]() -> DBError {
        // Copied before the finalize, since later SQLite calls may overwrite the message.
        std::string message = sqlite3_errmsg(db_);
        int code = sqlite3_extended_errcode(db_);
        sqlite3_finalize(stmt);
        return DBError(message + " \u2014 " + std::string(prefixChars(sql, 80)), code);
    };
    if (sqlite3_prepare_v2(db_, text.c_str(), -1, &stmt, nullptr) != SQLITE_OK) throw fail();
    std::vector<std::string> values;
    int result;
    while ((result = sqlite3_step(stmt)) == SQLITE_ROW) {
        auto value = sqlite3_column_text(stmt, 0);
        values.emplace_back(value ? reinterpret_cast<const char*>(value) : "");
    }
    if (result != SQLITE_DONE) throw fail();
    sqlite3_finalize(stmt);
    return values;
}

}  // namespace stillbrook
