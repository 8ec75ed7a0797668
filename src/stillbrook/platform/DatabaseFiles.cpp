#include "stillbrook/platform/DatabaseFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string_view>

#include "stillbrook/platform/FileError.h"

namespace stillbrook::platform::DatabaseFiles {

namespace {

std::mutex& guard() {
    static std::mutex mutex;
    return mutex;
}

// Absolute paths as held, once per hold.
std::vector<std::string>& held() {
    static std::vector<std::string> paths;
    return paths;
}

// The path with its folder resolved (links, "." and ".."), its last name as
// written: a working file that does not exist yet still has its name.
std::string resolved(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) absolute = path;
    absolute = absolute.lexically_normal();
    std::filesystem::path name = absolute.filename();
    std::filesystem::path folder = absolute.parent_path();
    if (name.empty()) {
        name = folder.filename();
        folder = folder.parent_path();
    }
    std::filesystem::path real = std::filesystem::weakly_canonical(folder, error);
    return ((error ? folder : real) / name).string();
}

bool identity(const std::string& path, struct stat& info) {
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

void hold(const std::string& databasePath) {
    if (databasePath.empty() || databasePath == ":memory:" || databasePath.rfind("file:", 0) == 0) return;
    const std::string path = resolved(databasePath);
    std::lock_guard lock(guard());
    held().push_back(path);
}

void release(const std::string& databasePath) {
    if (databasePath.empty() || databasePath == ":memory:" || databasePath.rfind("file:", 0) == 0) return;
    const std::string path = resolved(databasePath);
    std::lock_guard lock(guard());
    auto& paths = held();
    if (auto it = std::find(paths.begin(), paths.end(), path); it != paths.end()) paths.erase(it);
}

bool holds(const std::filesystem::path& path) {
    if (path.empty()) return false;
    std::vector<std::string> paths;
    {
        std::lock_guard lock(guard());
        paths = held();
    }
    if (paths.empty()) return false;
    const std::string asked = resolved(path);
    struct stat askedInfo {};
    const bool askedExists = identity(asked, askedInfo);
    for (const auto& database : paths) {
        std::vector<std::string> names{database};
        for (const char* suffix : sideSuffixes) names.push_back(database + suffix);
        for (const auto& name : names) {
            if (name == asked) return true;
            struct stat info {};
            if (askedExists && identity(name, info) && info.st_dev == askedInfo.st_dev &&
                info.st_ino == askedInfo.st_ino)
                return true;
        }
    }
    return false;
}

bool holdsFile(unsigned long long device, unsigned long long inode) {
    std::vector<std::string> paths;
    {
        std::lock_guard lock(guard());
        paths = held();
    }
    for (const auto& database : paths) {
        std::vector<std::string> names{database};
        for (const char* suffix : sideSuffixes) names.push_back(database + suffix);
        for (const auto& name : names) {
            struct stat info {};
            if (identity(name, info) && info.st_dev == device && info.st_ino == inode) return true;
        }
    }
    return false;
}

namespace {

// The path its links lead to, link after link (a link to nothing yet still
// names the file it would make), with its folder resolved as resolved()
// does; the path as resolved() gives it when the links go round.
std::string followed(const std::filesystem::path& path) {
    std::filesystem::path at = resolved(path);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link {};
        if (::lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return at.string();
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(at, error);
        if (error) return at.string();
        at = resolved(target.is_absolute() ? target : at.parent_path() / target);
    }
    return at.string();
}

// Whether the plain file at the path starts as an SQLite database does.
bool sqliteFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // The open database's own file is never opened beside its connection:
    // closing this descriptor would drop the connection's locks.
    if (holdsFile(info.st_dev, info.st_ino)) return true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    char head[16];
    ssize_t got = 0;
    do {
        got = ::read(fd, head, sizeof head);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    static constexpr std::string_view sqlite("SQLite format 3\0", 16);
    return got == ssize_t(sizeof head) && std::string_view(head, sizeof head) == sqlite;
}

}  // namespace

bool writtenOver(const std::filesystem::path& path) {
    if (path.empty()) return false;
    try {
        if (holds(path)) return true;
        const std::string real = followed(path);
        if (holds(real) || sqliteFile(real)) return true;
        for (const char* suffix : sideSuffixes) {
            const std::string_view end(suffix);
            if (real.size() > end.size() && std::string_view(real).ends_with(end)) {
                const std::string base = real.substr(0, real.size() - end.size());
                if (holds(base) || sqliteFile(base)) return true;
            }
        }
    } catch (...) {
        // Only an allocation can fail here; the writer then fails on its own.
        return false;
    }
    return false;
}

std::string writeRefusal(const std::string& path) {
    return "Nothing was written to " + path +
           ": it is a database or one of a database's side files, which Tessarine never writes over.";
}

void refuseWritingOver(const std::filesystem::path& path) {
    if (writtenOver(path)) throw FileError(writeRefusal(path.string()), path, {});
}

}  // namespace stillbrook::platform::DatabaseFiles
