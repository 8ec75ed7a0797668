#pragma once
// The POSIX locks this process holds on a file, from /proc/locks: a test that
// must show a lock kept (or dropped) reads the kernel's own table.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace testsupport {

// The POSIX locks this process holds on the file (by its inode), each as its
// mode and byte range ("READ 128 128"): a lock kept is the same line before
// and after. Empty when the file cannot be looked at.
inline std::set<std::string> locksHeld(const std::filesystem::path& file) {
    std::set<std::string> out;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return out;
    std::ifstream in("/proc/locks");
    const std::string self = std::to_string(::getpid());
    const std::string inode = ":" + std::to_string(info.st_ino);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, pid, device, start, end;
        fields >> number >> kind;
        if (kind == "->") continue;  // waited for, not held
        fields >> advisory >> mode >> pid >> device >> start >> end;
        if (kind == "POSIX" && pid == self && device.size() > inode.size() &&
            device.compare(device.size() - inode.size(), inode.size(), inode) == 0)
            out.insert(mode + " " + start + " " + end);
    }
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
