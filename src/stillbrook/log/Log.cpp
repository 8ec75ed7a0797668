#include "stillbrook/log/Log.h"
#include "stillbrook/platform/Files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/ustring.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>

#include "stillbrook/model/Clock.h"
#include "stillbrook/model/PlainError.h"

namespace stillbrook {

namespace {

// ---------------------------------------------------------------------------
// Files

std::string isoNow() {
    // The real clock, never the settable one: demo runs still log real times.
    return Clock::isoText(
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
}

std::string numbered(const std::filesystem::path& file, int n) {
    return file.string() + "." + std::to_string(n);
}

// Renames only when the target is free, as a move that must not overwrite.
void moveNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno != EINVAL && errno != ENOSYS) return;
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) return;
    ::rename(from.c_str(), to.c_str());
}

void rotateIfNeeded(const std::filesystem::path& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return;
    if (static_cast<std::uintmax_t>(st.st_size) < Log::maxBytes) return;
    ::unlink(numbered(file, Log::keep).c_str());
    for (int n = Log::keep - 1; n >= 1; --n) moveNoReplace(numbered(file, n), numbered(file, n + 1));
    moveNoReplace(file.string(), numbered(file, 1));
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

void appendLine(const std::filesystem::path& dir, std::string_view line) {
    std::filesystem::path file = dir / Log::fileName;
    platform::FolderLock folderLock(dir);  // processes sharing the folder append one at a time
    rotateIfNeeded(file);
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);  // whatever the umask says
    } else if (errno == EEXIST) {
        fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }
    if (fd < 0) return;
    writeAll(fd, line);
    ::close(fd);
}

std::string formatLine(std::string_view level, const std::string& mode, std::string_view message) {
    std::string redacted = Log::redact(message);
    std::string body;
    body.reserve(redacted.size() + 8);
    for (char c : redacted) {
        if (c == '\n')
            body += " \xE2\x8F\x8E ";  // " ⏎ "
        else
            body.push_back(c);
    }
    std::string line = isoNow();
    line.push_back(' ');
    line.append(level);
    line += " [";
    line += mode;
    line.push_back(' ');
    line += std::to_string(::getpid());
    line += "] ";
    line += body;
    line.push_back('\n');
    return line;
}

}  // namespace

namespace {

// Whether this thread is inside a write, and the texts of foreign errors
// described while it was (a line's producer that describes one): they are
// written after that line, since the write holds the log's lock.
thread_local bool writing = false;
thread_local std::vector<std::string> deferred;

void foreignText(const std::string& text) {
    std::string line = "an error of no kind of the program's own was shown as a plain sentence: " + text;
    if (writing) {
        deferred.push_back(std::move(line));
        return;
    }
    Log::warn(std::string_view(line));
}

}  // namespace

Log& Log::shared() {
    // Never destroyed: threads still logging while the process exits must not
    // find it gone.
    static Log* instance = [] {
        auto* log = new Log;
        PlainError::setForeignTextLog(&foreignText);
        return log;
    }();
    return *instance;
}

void Log::configure(const std::filesystem::path& dir, std::string mode) {
    // The log folder is often the first thing made in the data folder, before
    // the database is opened: whoever makes them, both are the user's alone.
    try {
        platform::makePrivateFolders(dir);
    } catch (const std::exception&) {
        // The logger never fails its caller: lines that cannot be written are lost.
    }
    std::vector<std::pair<std::string, std::string>> taken;
    {
        std::lock_guard<std::mutex> guard(lock_);
        dir_ = dir;
        mode_ = std::move(mode);
        taken.swap(early_);
    }
    for (const auto& [level, text] : taken) write(level, std::string_view(text));
}

template <typename Produce>
void Log::writeWith(std::string_view level, Produce&& produce) {
    try {
        std::lock_guard<std::mutex> guard(lock_);
        writing = true;
        struct Done {
            ~Done() { writing = false; }
        } done;
        if (!dir_) {
            if (early_.size() < earlyLimit) early_.emplace_back(std::string(level), produce());
        } else {
            std::string line = formatLine(level, mode_, produce());
            appendLine(*dir_, line);
        }
    } catch (...) {
        // The logger never fails its caller; the line is lost.
    }
    if (!writing && !deferred.empty()) {
        std::vector<std::string> lines;
        lines.swap(deferred);
        for (const auto& line : lines) shared().write("WARN", std::string_view(line));
    }
}

void Log::write(std::string_view level, const Producer& message) {
    writeWith(level, [&message]() -> std::string { return message ? message() : std::string(); });
}

void Log::write(std::string_view level, std::string_view message) {
    writeWith(level, [message]() { return std::string(message); });
}

std::optional<std::filesystem::path> Log::fileURL() const {
    std::lock_guard<std::mutex> guard(lock_);
    if (!dir_) return std::nullopt;
    return *dir_ / fileName;
}

std::vector<std::string> Log::tail(std::size_t n) const {
    std::optional<std::filesystem::path> file = fileURL();
    if (!file) return {};
    std::ifstream in(*file, std::ios::binary);
    if (!in) return {};
    std::ostringstream buffer;
    buffer << in.rdbuf();
    std::string content = buffer.str();
    if (in.bad()) return {};
    // A file that is not UTF-8 gives nothing.
    {
        if (content.size() > static_cast<size_t>(INT32_MAX)) return {};
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        u_strFromUTF8(nullptr, 0, &length, content.data(), static_cast<int32_t>(content.size()), &status);
        if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return {};
    }
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        if (end > pos) lines.emplace_back(content, pos, end - pos);
        pos = end + 1;
    }
    if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(n));
    return lines;
}

}  // namespace stillbrook
