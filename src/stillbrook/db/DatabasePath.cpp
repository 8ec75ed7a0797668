#include "stillbrook/db/DatabasePath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>

#include "stillbrook/model/TextTools.h"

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

}  // namespace

std::optional<DBError> DatabasePath::refusal(const std::string& path) {
    // SQLite opens a throw-away database for an empty name: nothing would be
    // kept, so the empty name is no database at all.
    if (path.empty())
        return refused(
            "No database file was named (the path is empty), so Tessarine has nowhere to keep its "
            "data.");
    if (path == ":memory:" || path.rfind("file:", 0) == 0) return std::nullopt;
    const std::string named = TextTools::nameInSentence(path);
    struct stat info {};
    // stat follows a link: what counts is the file it leads to.
    if (::stat(path.c_str(), &info) == 0) {
        if (const char* kind = kindOf(info.st_mode))
            return refused(named + " is " + kind + ", not a database file.");
        if (::access(path.c_str(), R_OK) != 0 && errno == EACCES)
            return refused(named + " is a file that Tessarine is not allowed to read, so it cannot open it.");
        if (auto content = otherContent(path))
            return refused(named + " is " + *content + ", not a database file.", DBError::notADatabaseCode);
    } else if (errno == ELOOP) {
        return refused(named + " is a link that leads round in a circle, not a database file.");
    } else if (struct stat link{};
               errno == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(path, error);
        return refused(named + " is a link to " +
                       (error ? std::string("a file") : TextTools::nameInSentence(target.string())) +
                       ", which is not there.");
    }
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
    return std::nullopt;
}

}  // namespace stillbrook
