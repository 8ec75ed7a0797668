/*
 * Turns text read from /proc into process identities, ages, names and memory figures. One helper
 * reads a whole file and another cuts a stat line after the command, from which the start ticks
 * are parsed. Ticks and boot id together identify a process, and the stamp packs both into one
 * integer; ticks divided by the clock rate give seconds, from which age and then wall-clock start
 * are derived. Nothing is cached, so each call reads afresh.
 */
#include "stillbrook/platform/Process.h"

#include <dirent.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace stillbrook::platform {

namespace {

std::optional<std::string> readSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    // Inserting an empty buffer sets failbit on out, not on in, so an empty file gives an empty
    // string, not nullopt.
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return out.str();
}

// The fields of /proc/<pid>/stat from field 3 (state) on. The second field,
// the command in parentheses, may itself hold spaces and parentheses, so
// fields are counted from the last closing parenthesis.
std::optional<std::string> statFieldsAfterCommand(pid_t pid) {
    auto stat = readSmallFile("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return std::nullopt;
    // For "42 (a) b) S 1" the last parenthesis leaves " S 1"; the first one would leave " b) S 1"
    // and shift each later field.
    auto close = stat->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    return stat->substr(close + 1);
}

// Field 22 (starttime) of /proc/<pid>/stat.
std::optional<std::uint64_t> startTicks(pid_t pid) {
    auto rest = statFieldsAfterCommand(pid);
    if (!rest) return std::nullopt;
    std::istringstream fields(*rest);
    std::string field;
    // After the command come field 3 (state) ... field 22 (starttime): 20 fields.
    for (int index = 3; index <= 22; ++index) {
        if (!(fields >> field)) return std::nullopt;
    }
    char* end = nullptr;
    // strtoull reports overflow through errno but never clears it, so a stale value would make a
    // good number fail the check below.
    errno = 0;
    unsigned long long ticks = std::strtoull(field.c_str(), &end, 10);
    if (errno != 0 || end == field.c_str() || *end != '\0') return std::nullopt;
    return ticks;
}

}  // namespace

std::string bootId() {
    auto text = readSmallFile("/proc/sys/kernel/random/boot_id");
    if (!text) return {};
    while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
    return *text;
}

std::optional<ProcessStart> processStart(pid_t pid) {
    if (pid < 1) return std::nullopt;
    auto ticks = startTicks(pid);
    if (!ticks) return std::nullopt;
    // An unreadable boot id does not fail the call: the id is then empty, and two such starts
    // compare by ticks alone.
    return ProcessStart{*ticks, bootId()};
}

std::optional<std::int64_t> processStartStamp(pid_t pid) {
    auto start = processStart(pid);
    if (!start) return std::nullopt;
    // FNV-1a over the boot id, folded to 22 bits.
    std::uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : start->bootId) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    constexpr std::uint64_t tickBits = 40;
    // Adding 1 turns tick 0 into 1, so the low part is not zero for a process started at boot.
    std::uint64_t ticks = (start->ticksSinceBoot + 1) & ((1ULL << tickBits) - 1);
    // The shifts fold the upper hash bits onto the low 22. With 40 tick bits that makes 62, so the
    // sign bit stays clear.
    std::uint64_t boot = (hash ^ (hash >> 22) ^ (hash >> 44)) & ((1ULL << 22) - 1);
    return static_cast<std::int64_t>((boot << tickBits) | ticks);
}

bool processExists(pid_t pid) {
    if (pid < 1) return false;
    // kill also fails with EPERM, which proves the process is there, so only ESRCH means absent.
    if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
    // A process that has ended but whose parent has not collected it yet (a
    // zombie, state Z, or X while it is being removed) still answers signal
    // 0 and keeps its start time; it runs nothing any more.
    if (auto rest = statFieldsAfterCommand(pid)) {
        std::istringstream fields(*rest);
        std::string state;
        if (fields >> state && (state == "Z" || state == "X")) return false;
    }
    // Also reached when stat cannot be read: the answer of signal 0 then stands.
    return true;
}

std::vector<std::string> otherProcessNames() {
    std::vector<std::string> names;
    DIR* dir = ::opendir("/proc");
    if (!dir) return names;
    pid_t self = ::getpid();
    while (dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // The whole entry name must be a number, which drops entries such as "self" and "meminfo".
        if (end == entry->d_name || *end != '\0' || pid < 1 || pid == self) continue;
        auto comm = readSmallFile("/proc/" + std::string(entry->d_name) + "/comm");
        // A process may end between the listing and this read; it is skipped.
        if (!comm || comm->empty()) continue;
        if (comm->back() == '\n') comm->pop_back();
        if (!comm->empty()) names.push_back(*comm);
    }
    ::closedir(dir);
    return names;
}

double secondsSinceBoot() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::optional<double> processStartSinceBoot(pid_t pid) {
    if (pid < 1) return std::nullopt;
    auto ticks = startTicks(pid);
    const long hertz = ::sysconf(_SC_CLK_TCK);
    if (!ticks || hertz <= 0) return std::nullopt;
    // 12345 ticks at 100 per second give 123.45.
    return static_cast<double>(*ticks) / static_cast<double>(hertz);
}

std::optional<double> currentProcessAgeSeconds() {
    auto start = processStartSinceBoot(::getpid());
    if (!start) return std::nullopt;
    return std::max(0.0, secondsSinceBoot() - *start);
}

std::optional<double> currentProcessStartSeconds() {
    auto age = currentProcessAgeSeconds();
    if (!age) return std::nullopt;
    timespec wall{};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    // The wall clock is read after the age, so the time between the two readings makes the result
    // later by as much.
    return static_cast<double>(wall.tv_sec) + static_cast<double>(wall.tv_nsec) / 1e9 - *age;
}

std::optional<double> currentProcessMemoryMB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The size test keeps the index below in range, and the colon demands the full name: "VmR"
        // does not match "VmRSS:".
        if (line.size() <= field.size() || line.compare(0, field.size(), field) != 0 ||
            line[field.size()] != ':')
            continue;
        std::istringstream value(line.substr(field.size() + 1));
        double kilobytes = 0;
        // Extraction skips the padding and stops before the unit: "2048 kB" gives 2.0.
        if (value >> kilobytes) return kilobytes / 1024.0;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace stillbrook::platform
