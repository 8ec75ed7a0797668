#include "stillbrook/db/DatabasePath.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <functional>
#include <set>
#include <string_view>
#include <vector>

#include "stillbrook/db/Migrations.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/DatabaseFiles.h"

namespace stillbrook {

namespace {

// What a file of this mode is, for a sentence; none for a regular file.
const char* kindOf(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "a special file";
}

DBError refused(const std::string& sentence, int sqliteCode = 0) {
    return DBError::ownSentence(sentence + " Nothing was changed.", sqliteCode);
}

// The nearest folder of `path` that exists: the one the database's folders
// would be made in.
std::filesystem::path nearestFolder(std::filesystem::path folder) {
    std::error_code error;
    while (!folder.empty() && !std::filesystem::exists(folder, error) && folder != folder.root_path())
        folder = folder.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// What a regular file that is no database holds, by its first bytes, for a
// sentence; none when it is a database or empty (SQLite makes a new database
// in an empty file) or cannot be read.
std::optional<std::string> otherContent(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    unsigned char head[512];
    ssize_t got = 0;
    do {
        got = ::read(fd, head, sizeof head);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got <= 0) return std::nullopt;
    const std::string_view start(reinterpret_cast<const char*>(head), std::size_t(got));
    static constexpr std::string_view sqlite("SQLite format 3\0", 16);
    if (start.starts_with(sqlite)) return std::nullopt;
    struct Magic {
        std::string_view bytes;
        const char* kind;
    };
    static const Magic magics[] = {
        {"\x89PNG\r\n\x1a\n", "a PNG image"},
        {"\xff\xd8\xff", "a JPEG image"},
        {"GIF8", "a GIF image"},
        {"%PDF", "a PDF document"},
        {"PK\x03\x04", "a ZIP archive"},
        {"\x1f\x8b", "a gzip archive"},
    };
    for (const auto& magic : magics) {
        if (start.starts_with(magic.bytes)) return std::string(magic.kind);
    }
    const bool text = std::all_of(start.begin(), start.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 || c == '\n' || c == '\r' || c == '\t' || c == '\f';
    });
    return std::string(text ? "a text file" : "a file of another kind");
}

// The primary codes of a file that starts as a database but does not read as
// one.
bool damagedCode(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Runs `sql` to its end, handing each row on; SQLite's last code
// (SQLITE_DONE when every row came).
int eachRow(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
    sqlite3_stmt* stmt = nullptr;
    int code = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (code == SQLITE_OK) {
        while ((code = sqlite3_step(stmt)) == SQLITE_ROW) row(stmt);
    }
    if (code != SQLITE_DONE) code = sqlite3_extended_errcode(db);
    sqlite3_finalize(stmt);
    return code;
}

// What a file that starts as an SQLite database holds, when it is not this
// program's database of a version this build can open: a damaged file,
// another program's tables (this program's database always has its version
// table and its apps, keywords and checks), or a version of a newer build.
// None for an empty database (made into this program's, as a new file is),
// this program's own, and a file that cannot be read now (busy): the open
// itself then says why.
std::optional<DBError> databaseContent(const std::string& path, const std::string& named) {
    sqlite3* db = nullptr;
    struct Closing {
        sqlite3*& db;
        ~Closing() { sqlite3_close_v2(db); }
    } closing{db};
    if (sqlite3_open_v2(DatabasePath::readOnlyURI(path).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                        nullptr) != SQLITE_OK)
        return std::nullopt;
    sqlite3_busy_timeout(db, 2000);
    const auto damaged = [&] {
        return refused(named + " is a damaged database file, which Tessarine cannot open.",
                       DBError::notADatabaseCode);
    };
    std::set<std::string> names;
    int code =
        eachRow(db, "SELECT lower(name) FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
                [&](sqlite3_stmt* stmt) {
                    if (const auto* text = sqlite3_column_text(stmt, 0))
                        names.insert(reinterpret_cast<const char*>(text));
                });
    if (damagedCode(code)) return damaged();
    if (code != SQLITE_DONE || names.empty()) return std::nullopt;
    const auto foreign = [&] {
        return refused(named + " is another program's database, not a Tessarine database file.");
    };
    for (const char* own : {"schema_version", "apps", "keywords", "checks"})
        if (!names.count(own)) return foreign();
    std::int64_t version = 0;
    code = eachRow(db, "SELECT MAX(v) FROM schema_version",
                   [&](sqlite3_stmt* stmt) { version = sqlite3_column_int64(stmt, 0); });
    if (damagedCode(code)) return damaged();
    // A version table without this program's column is another's.
    if ((code & 0xff) == SQLITE_ERROR) return foreign();
    if (code == SQLITE_DONE && version > Migrations::currentVersion)
        return DBError::ownSentence(Migrations::newerSchemaMessage(version, Migrations::currentVersion));
    return std::nullopt;
}

// The longest of the names the program gives files beside a database.
std::size_t longestSideSuffix() {
    std::size_t longest = 0;
    for (const char* suffix : platform::DatabaseFiles::sideSuffixes)
        longest = std::max(longest, std::string_view(suffix).size());
    return longest;
}

// Why a database name the file system takes leaves no room for the files
// kept beside it ("-journal" and the rest added to its name, beside the
// name as written and beside the file a link leads to); none when every one
// fits. A name longer than the file system takes is told by the system
// itself.
std::optional<std::string> sideNameTooLong(const std::string& path) {
    std::error_code error;
    const std::filesystem::path given = std::filesystem::path(path).lexically_normal();
    std::vector<std::filesystem::path> names{given};
    const auto real = std::filesystem::weakly_canonical(std::filesystem::absolute(given, error), error);
    if (!error && !real.empty()) names.push_back(real);
    for (const auto& name : names) {
        const std::filesystem::path folder = nearestFolder(name.parent_path());
        long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
        if (limit <= 0) limit = NAME_MAX;
        const std::size_t bytes = name.filename().string().size();
        if (bytes > std::size_t(limit) || bytes + longestSideSuffix() <= std::size_t(limit)) continue;
        return " is a name too long for the files the database needs beside it (at most " +
               std::to_string(std::size_t(limit) - longestSideSuffix()) +
               " bytes a name, so that each of theirs stays within the file system's " +
               std::to_string(limit) + "), so no database can be kept there.";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> DatabasePath::missingFolderLeftByDots(
    const std::filesystem::path& path) {
    std::filesystem::path walked;
    for (const auto& part : path) {
        if (part == ".." && !walked.empty()) {
            std::error_code error;
            if (!std::filesystem::is_directory(walked, error)) return walked;
        }
        walked /= part;
    }
    return std::nullopt;
}

std::filesystem::path DatabasePath::realFolder(const std::string& path) {
    const std::filesystem::path given(path);
    if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0) return given.parent_path();
    std::error_code error;
    const auto absolute = std::filesystem::absolute(given, error);
    if (error) return given.parent_path();
    const auto real = std::filesystem::weakly_canonical(absolute, error);
    if (error || real.empty()) return given.parent_path();
    return real.parent_path();
}

std::string DatabasePath::hardLinkSentence(const std::string& path) {
    return "The database " + path +
           " has more than one name (a hard link), and changes made through one name would be lost "
           "through the other, so Tessarine did not open it; open a copy of it instead.";
}

std::string DatabasePath::readOnlyURI(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#' || c < 0x21 || c > 0x7E) {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        } else {
            uri += static_cast<char>(c);
        }
    }
    std::error_code error;
    const bool journal =
        std::filesystem::exists(path + "-wal", error) || std::filesystem::exists(path + "-journal", error);
    return uri + (journal ? "?mode=ro" : "?mode=ro&immutable=1");
}

std::optional<DBError> DatabasePath::refusal(const std::string& path, Use use) {
    // SQLite opens a throw-away database for an empty name: nothing would be
    // kept, so the empty name is no database at all.
    if (path.empty())
        return refused(
            "No database file was named (the path is empty), so Tessarine has nowhere to keep its "
            "data.");
    if (path == ":memory:" || path.rfind("file:", 0) == 0) return std::nullopt;
    const std::string named = TextTools::nameInSentence(path);
    if (auto missing = missingFolderLeftByDots(path))
        return refused(named + " names no file: it goes back out of the folder " +
                       TextTools::nameInSentence(missing->string()) + ", which is not there.");
    if (auto tooLong = sideNameTooLong(path)) return refused(named + *tooLong);
    struct stat info {};
    bool fileShut = false;
    // stat follows a link: what counts is the file it leads to.
    if (::stat(path.c_str(), &info) == 0) {
        if (const char* kind = kindOf(info.st_mode))
            return refused(named + " is " + kind + ", not a database file.");
        if (::access(path.c_str(), R_OK) != 0 && errno == EACCES)
            return refused(named + " is a file that Tessarine is not allowed to read, so it cannot open it.");
        // A file this process has open is its own database, and a descriptor
        // of it opened and closed beside the connection would drop the
        // connection's locks.
        if (!platform::DatabaseFiles::holds(path)) {
            if (auto content = otherContent(path))
                return refused(named + " is " + *content + ", not a database file.",
                               DBError::notADatabaseCode);
            if (auto content = databaseContent(path, named)) return content;
        }
        if (use == Use::read) return std::nullopt;
        // SQLite keeps a database's log beside the name it was opened by: two
        // names of one file would each get a log of their own, and what is
        // written through one is lost to the other.
        if (info.st_nlink > 1) return DBError::ownSentence(hardLinkSentence(path));
        // A file that cannot be written would be found so only after a backup
        // of an update and the working files beside it were made. A folder
        // that cannot be written is the cause of both, and told first.
        fileShut = ::access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS);
    } else if (errno == ENAMETOOLONG) {
        // Told before the log's folder or anything else is made beside it.
        return refused(named +
                       " is a name longer than the file system allows (at most 255 bytes a name), so no "
                       "database can be kept there.");
    } else if (errno == ELOOP) {
        return refused(named + " is a link that leads round in a circle, not a database file.");
    } else if (struct stat link{};
               errno == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(path, error);
        return refused(named + " is a link to " +
                       (error ? std::string("a file") : TextTools::nameInSentence(target.string())) +
                       ", which is not there.");
    } else if (use == Use::read) {
        return refused(named + " is not there, so there is no database to read.");
    }
    if (use == Use::read) return std::nullopt;
    // The database writes files beside itself (its journal), so its folder
    // must take new files; a folder still to be made is made in the nearest
    // one that exists, and a file standing there can take none.
    const std::filesystem::path folder = nearestFolder(std::filesystem::path(path).parent_path());
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        if (!std::filesystem::exists(folder, error)) return std::nullopt;
        return refused("Tessarine cannot create the folder " + TextTools::nameInSentence(folder.string()) +
                       " (a file stands where a folder should be).");
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0 && (errno == EACCES || errno == EROFS))
        return refused("The folder " + TextTools::nameInSentence(folder.string()) +
                       " cannot be written, so Tessarine cannot keep its database " + named + " there.");
    if (fileShut)
        return refused(
            named + " is a file that Tessarine is not allowed to change, so it cannot keep its data there.");
    return std::nullopt;
}

}  // namespace stillbrook
