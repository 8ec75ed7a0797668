#include "stillbrook/db/DatabasePath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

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

DBError refused(const std::string& sentence) {
    return DBError::ownSentence(sentence + " Nothing was changed.");
}

// The nearest folder of `path` that exists: the one the database's folders
// would be made in.
std::filesystem::path nearestFolder(std::filesystem::path folder) {
    std::error_code error;
    while (!folder.empty() && !std::filesystem::exists(folder, error) && folder != folder.root_path())
        folder = folder.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

std::optional<DBError> DatabasePath::refusal(const std::string& path) {
    if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0) return std::nullopt;
    const std::string named = TextTools::nameInSentence(path);
    struct stat info {};
    // stat follows a link: what counts is the file it leads to.
    if (::stat(path.c_str(), &info) == 0) {
        if (const char* kind = kindOf(info.st_mode))
            return refused(named + " is " + kind + ", not a database file.");
    }
    // The database writes files beside itself (its journal), so its folder
    // must take new files; a folder still to be made is made in the nearest
    // one that exists. A file standing where a folder should be is the
    // folder maker's to tell.
    const std::filesystem::path folder = nearestFolder(std::filesystem::path(path).parent_path());
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
    if (::access(folder.c_str(), W_OK | X_OK) != 0 && (errno == EACCES || errno == EROFS))
        return refused("The folder " + TextTools::nameInSentence(folder.string()) +
                       " cannot be written, so Tessarine cannot keep its database " + named + " there.");
    return std::nullopt;
}

}  // namespace stillbrook
