#include "stillbrook/platform/DatabaseFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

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
        for (const char* suffix : workingSuffixes) names.push_back(database + suffix);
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
        for (const char* suffix : workingSuffixes) names.push_back(database + suffix);
        for (const auto& name : names) {
            struct stat info {};
            if (identity(name, info) && info.st_dev == device && info.st_ino == inode) return true;
        }
    }
    return false;
}

}  // namespace stillbrook::platform::DatabaseFiles
