#pragma once
// The POSIX locks this process holds on a file, from the kernel's own table:
// a test that must show a lock kept (or dropped) reads what the kernel says.
//
// They are read from /proc/self/fdinfo of each descriptor this process has
// open on the file, never from /proc/locks. /proc/locks lists every lock of
// the machine and is read a page at a time, each page from where the last
// one ended in the list as it stands then: while other processes take and
// drop locks between two pages, a lock of this process can shift across the
// page boundary and be missed (or read twice). Beside a busy machine a lock
// held all along read as gone. A descriptor's fdinfo lists the locks taken
// through it, read under the file's own lock table's lock: whole each time.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace testsupport {

// The POSIX locks this process holds on the file (by its device and inode),
// each as its mode and byte range ("READ 128 128"): a lock kept is the same
// line before and after. Empty when the file cannot be looked at.
inline std::set<std::string> locksHeld(const std::filesystem::path& file) {
    std::set<std::string> out;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return out;
    const std::string self = std::to_string(::getpid());
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return out;
    while (const dirent* entry = ::readdir(fds)) {
        const std::string fd = entry->d_name;
        if (fd == "." || fd == "..") continue;
        // Where the descriptor leads; one that is gone meanwhile is skipped.
        struct stat open {};
        if (::stat(("/proc/self/fd/" + fd).c_str(), &open) != 0) continue;
        if (open.st_dev != info.st_dev || open.st_ino != info.st_ino) continue;
        std::ifstream in("/proc/self/fdinfo/" + fd);
        std::string line;
        while (std::getline(in, line)) {
            // "lock:\t1: POSIX  ADVISORY  READ 1234 fe:00:5678 128 128"
            if (line.rfind("lock:", 0) != 0) continue;
            std::istringstream fields(line.substr(5));
            std::string number, kind, advisory, mode, pid, device, start, end;
            fields >> number >> kind;
            if (kind == "->") continue;  // waited for, not held
            fields >> advisory >> mode >> pid >> device >> start >> end;
            if (kind == "POSIX" && pid == self) out.insert(mode + " " + start + " " + end);
        }
    }
    ::closedir(fds);
    return out;
}

// How many POSIX locks this process holds on the file; -1 when the file
// cannot be looked at.
inline int locksOn(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return -1;
    return int(locksHeld(file).size());
}

}  // namespace testsupport
