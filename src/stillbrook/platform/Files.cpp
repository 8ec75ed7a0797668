#include "stillbrook/platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include "stillbrook/platform/DatabaseFiles.h"
#include "stillbrook/platform/FileError.h"

namespace stillbrook::platform {

namespace {

// `doing` as the sentence says it: "create the folder", "write the file".
[[noreturn]] void throwErrno(const char* doing, const std::filesystem::path& path, int error) {
    throw FileError::cannot(doing, path, std::error_code(error, std::generic_category()));
}

}  // namespace

std::optional<std::string> notAFile(const std::filesystem::path& file) {
    // The write lands by renaming a new file over the name, which would
    // replace a device, a pipe or a socket standing there (run as root,
    // /dev/null itself) rather than write into it: only a plain file, or
    // nothing yet, is written.
    struct stat standing {};
    if (::stat(file.c_str(), &standing) != 0 || S_ISREG(standing.st_mode)) return std::nullopt;
    return "Nothing was written to " + file.string() + ": it is " +
           (S_ISDIR(standing.st_mode) ? "a folder" : "a device, a pipe or a socket") + ", not a file.";
}

void makePrivateFolders(const std::filesystem::path& folder) {
    if (folder.empty()) return;
    std::filesystem::path absolute = std::filesystem::absolute(folder).lexically_normal();
    std::filesystem::path current;
    for (const auto& part : absolute) {
        current /= part;
        if (part.empty() || current == current.root_path()) continue;
        if (::mkdir(current.c_str(), 0700) == 0) continue;
        int error = errno;
        if (error == EEXIST) {
            std::error_code ec;
            if (std::filesystem::is_directory(current, ec)) continue;
            throwErrno("create the folder", current, ENOTDIR);
        }
        throwErrno("create the folder", current, error);
    }
}

bool createPrivateFile(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::string randomTag() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789ABCDEF";
    std::uint64_t bits = generator();
    std::string tag(8, '0');
    for (char& c : tag) {
        c = digits[bits & 0xF];
        bits >>= 4;
    }
    return tag;
}

namespace {

// The temporary name beside the file: a dot, the file's name and a tag. The
// name is cut so that the whole stays within the folder's limit of a name,
// so a file named up to that limit is written as any other.
std::filesystem::path temporaryBeside(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = 255;
    const std::string tag = randomTag();
    std::string name = file.filename().string();
    const std::size_t room = std::size_t(limit) > tag.size() + 2 ? std::size_t(limit) - tag.size() - 2 : 1;
    if (name.size() > room) name.resize(room);
    return folder / ("." + name + "." + tag);
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& file, std::string_view content, FileMode mode) {
    // A database, or a side file of one, is never replaced by a write
    // meant for another file (a picture, a report, an export).
    DatabaseFiles::refuseWritingOver(file);
    if (auto standing = notAFile(file))
        throw FileError(*standing, file, std::make_error_code(std::errc::invalid_argument));
    const std::filesystem::path temp = temporaryBeside(file);
    // The system takes the umask off the shared mode, as for the user's
    // other files.
    const mode_t created = mode == FileMode::shared ? 0666 : 0600;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, created);
    if (fd < 0) throwErrno("write the file", file, errno);
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            throwErrno("write the file", file, error);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    int syncResult = ::fsync(fd);
    int syncError = errno;
    int closeResult = ::close(fd);
    if (syncResult != 0 || closeResult != 0) {
        int error = syncResult != 0 ? syncError : errno;
        ::unlink(temp.c_str());
        throwErrno("write the file", file, error);
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        throwErrno("write the file", file, error);
    }
}

FolderLock::FolderLock(const std::filesystem::path& folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
}

WriterLock::WriterLock(std::filesystem::path file) : file_(std::move(file)) {
    fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    // The name is new (O_EXCL): nobody else holds it, and the lock is taken
    // before the write it guards begins.
    int result;
    while ((result = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        ::unlink(file_.c_str());
        ::close(fd_);
        fd_ = -1;
    }
}

WriterLock::~WriterLock() {
    if (fd_ < 0) return;
    ::unlink(file_.c_str());
    ::close(fd_);  // the only descriptor of it: the lock goes with it
}

WriterLock::Writer WriterLock::check(const std::filesystem::path& file,
                                     const std::function<void()>& whileGone) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // No file, or a link in its place (which no writer makes): nothing tells
    // of a writer. Any other failure to open keeps the copy, as a live
    // writer would.
    if (fd < 0) return errno == ENOENT || errno == ELOOP ? Writer::none : Writer::alive;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Writer::none;
    }
    int result;
    while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        ::close(fd);
        return Writer::alive;
    }
    if (whileGone) {
        try {
            whileGone();
        } catch (...) {
            // What it removes is told by its own log lines; the lock file
            // stays gone either way.
        }
    }
    ::unlink(file.c_str());
    ::close(fd);
    return Writer::gone;
}

}  // namespace stillbrook::platform
