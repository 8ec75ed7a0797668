#pragma once
// The permission bits of a file, and a umask set for one scope: for the
// tests of what the program's files may be read by.
#include <sys/stat.h>

#include <filesystem>

namespace testsupport {

// The permission bits (0777) of the file itself; 07777 when it is missing.
inline mode_t permissionsOf(const std::filesystem::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) return 07777;
    return info.st_mode & 0777;
}

// Sets the process's umask while it lives, then puts the old one back.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : before_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(before_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t before_;
};

// The umasks a user's session commonly has: files readable by others, and
// files for the owner alone.
inline constexpr mode_t commonUmasks[] = {022, 077};

}  // namespace testsupport
