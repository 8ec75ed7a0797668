#include "stillbrook/store/DayCache.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <system_error>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "stillbrook/model/Clock.h"
#include "stillbrook/platform/Files.h"
#include "stillbrook/store/BodyLimit.h"

namespace stillbrook {

namespace fs = std::filesystem;

namespace {

// Names this cache writes, and only those, are ever deleted by prune: a cache
// folder pointed at the wrong place must not cost the user their files.
const std::regex& entryName() {
    static const std::regex re(R"(^\d{4}-\d{2}-\d{2}-[0-9a-f]{1,16}\.bin$)");
    return re;
}

// Writes go through hidden ".<entry>.<pid>.<tag>.tmp" files; a hidden ".tmp"
// file left for over an hour is a crashed write's leftover, whatever its middle.
const std::regex& tempName() {
    static const std::regex re(R"(^\..*\.tmp$)");
    return re;
}

std::string randomTag() {
    static thread_local std::mt19937 rng(std::random_device{}());
    return fmt::format("{:08X}", static_cast<std::uint32_t>(rng()));
}

// True when the entry is a regular file (not a link) holding exactly these
// bytes. Entries are only ever replaced by a rename, never written in place,
// so the file read here is one writer's whole value.
bool holds(const fs::path& entry, std::string_view data) {
    const int fd = ::open(entry.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    bool same =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == data.size();
    char buf[65536];
    std::size_t at = 0;
    while (same && at < data.size()) {
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, data.size() - at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            same = false;
            break;
        }
        same = std::memcmp(buf, data.data() + at, static_cast<std::size_t>(n)) == 0;
        at += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return same;
}

bool isRegularFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(p, ec)) && !ec;
}

}  // namespace

DayCache::DayCache(fs::path dir) : dir_(std::move(dir)) {
    // Store answers tell which apps and phrases the user watches: the folder
    // is private whatever the umask.
    try {
        platform::makePrivateFolders(dir_);
    } catch (const std::exception&) {
        // Unwritable: every put fails and every get misses, as without a cache.
    }
}

std::uint64_t DayCache::hash(std::string_view text) {
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char b : text) {
        h ^= b;
        h *= 1099511628211ULL;
    }
    return h;
}

fs::path DayCache::file(std::string_view key, std::string_view day) const {
    std::string text;
    text.reserve(day.size() + 1 + key.size());
    text.append(day).append("|").append(key);
    return dir_ / fmt::format("{}-{:x}.bin", day, hash(text));
}

std::optional<std::string> DayCache::get(std::string_view key, std::string_view day) const {
    // Plain POSIX reads: a folder or device in the entry's place is a miss,
    // never an exception.
    const int fd = ::open(file(key, day).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Nothing the store client stores is larger than its largest body
    // limit; a larger file in an entry's place is not read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > BodyLimit::largestStored) {
        ::close(fd);
        return std::nullopt;
    }
    std::string data;
    data.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        data.append(buf, static_cast<size_t>(n));
        if (data.size() > BodyLimit::largestStored) {  // grew while read
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return data;
}

void DayCache::put(std::string_view key, std::string_view day, std::string_view data) {
    const fs::path entry = file(key, day);
    // A forced read that got the same answer again leaves the entry as it
    // is: a new file and a rename for the same bytes would only cost the
    // file system an inode each time.
    if (holds(entry, data)) return;
    const fs::path temp = dir_ / fmt::format(".{}.{}.{}.tmp", entry.filename().string(),
                                             static_cast<long>(::getpid()), randomTag());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(temp, ec);
            return;
        }
    }
    if (::rename(temp.c_str(), entry.c_str()) != 0) {
        std::error_code ec;
        fs::remove(temp, ec);
    }
}

void DayCache::remove(std::string_view key, std::string_view day) {
    std::error_code ec;
    fs::remove(file(key, day), ec);
}

void DayCache::prune(int olderThanDays) {
    const std::string today = Clock::day(Clock::now());
    const std::string cutoff = Clock::addDays(today, -static_cast<std::int64_t>(olderThanDays));
    std::error_code ec;
    fs::directory_iterator it(dir_, ec);
    if (ec) return;
    std::vector<fs::path> names;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) names.push_back(it->path());

    // Temporary files left by failed writes or crashes, once an hour old.
    const auto realNow = fs::file_time_type::clock::now();
    for (const auto& p : names) {
        const std::string name = p.filename().string();
        if (!std::regex_match(name, tempName()) || !isRegularFile(p)) continue;
        std::error_code tec;
        auto modified = fs::last_write_time(p, tec);
        if (tec) continue;
        if (realNow - modified > std::chrono::seconds(3600)) fs::remove(p, tec);
    }
    // Entries of days before the cutoff; the cutoff day itself stays.
    for (const auto& p : names) {
        const std::string name = p.filename().string();
        if (!std::regex_match(name, entryName()) || !isRegularFile(p)) continue;
        if (name.substr(0, 10) < cutoff) {
            std::error_code rec;
            fs::remove(p, rec);
        }
    }
}

}  // namespace stillbrook
