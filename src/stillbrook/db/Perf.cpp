/*
 * Appends one tab-separated line per timing record to the log file named in the environment. Marks
 * and finished operations both end in the same append routine, which formats the number, then
 * opens, writes and closes the file under one process-wide mutex. Durations are differences of
 * steady clock readings, so changes to the wall clock do not disturb them.
 */
#include "stillbrook/db/Perf.h"

#include <fcntl.h>
#include <unistd.h>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "stillbrook/platform/Process.h"

namespace stillbrook {

namespace {

std::mutex& appendLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

const std::optional<std::string>& Perf::logPath() {
    // The lambda runs once, on the first call, even with several threads; later changes to the
    // environment have no effect.
    static const std::optional<std::string> path = []() -> std::optional<std::string> {
        if (const char* value = std::getenv("TESSARINE_TIMING")) return std::string(value);
        if (const char* value = std::getenv("QUILLMERE_TIMING")) return std::string(value);
        return std::nullopt;
    }();
    return path;
}

void Perf::log(std::string_view label, double ms) {
    const auto& path = logPath();
    if (!path) return;
    // to_chars, unlike printf, ignores the C locale: a window process runs
    // under the user's locale, which may use a decimal comma.
    char value[400];
    // 400 characters hold even the largest double: a sign, 309 digits, the point and two decimals.
    auto printed = std::to_chars(value, value + sizeof value, ms, std::chars_format::fixed, 2);
    std::string line(label);
    line += '\t';
    if (printed.ec == std::errc()) line.append(value, printed.ptr);
    line += '\n';
    std::lock_guard guard(appendLock());
    // O_APPEND keeps lines of processes that share the file whole.
    int fd = ::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const char* data = line.data();
    std::size_t left = line.size();
    // A short write resumes after the bytes already taken; an error drops the rest of the line
    // without telling the caller.
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written <= 0) break;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    ::close(fd);
}

void Perf::mark(std::string_view label) {
    if (!logPath()) return;
    log(label, static_cast<double>(now()) / 1000000.0);
}

std::optional<double> Perf::processStart() {
    return platform::currentProcessStartSeconds();
}

std::uint64_t Perf::now() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

double Perf::ms(std::uint64_t since) {
    // `since` must be an earlier reading of now(): the subtraction is unsigned, so a later one
    // would wrap to a huge duration. A difference of 2500000 gives 2.5.
    return static_cast<double>(now() - since) / 1000000.0;
}

void Perf::detail::finish(std::string_view name, std::uint64_t start, const std::string& detail) {
    finishTimed(name, ms(start), detail);
}

void Perf::detail::finishTimed(std::string_view name, double elapsed, const std::string& detail) {
    std::string label(name);
    if (!detail.empty()) {
        label += ' ';
        label += detail;
    }
    log(label, elapsed);
}

}  // namespace stillbrook
