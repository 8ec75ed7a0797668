#include "stillbrook/platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include "stillbrook/platform/FileError.h"

namespace stillbrook::platform {

namespace {

// `doing` as the sentence says it: "create the folder", "write the file".
[[noreturn]] void throwErrno(const char* doing, const std::filesystem::path& path, int error) {
    throw FileError::cannot(doing, path, std::error_code(error, std::generic_category()));
}

}  // namespace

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

void writeFileAtomically(const std::filesystem::path& file, std::string_view content) {
    std::filesystem::path temp = file.parent_path() / ("." + file.filename().string() + "." + randomTag());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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

}  // namespace stillbrook::platform
