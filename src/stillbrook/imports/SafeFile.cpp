#include "stillbrook/imports/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "stillbrook/model/Error.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/UTF8.h"
#include "stillbrook/platform/DatabaseFiles.h"
#include "stillbrook/platform/Paths.h"

namespace stillbrook::SafeFile {

namespace {

constexpr std::int64_t megabyte = 1048576;
constexpr std::int64_t kilobyte = 1000;

// A size in the unit its limit reads in: megabytes, to a tenth, for a limit
// of one or more, else kilobytes; rounded up, so a file just past its limit
// never reads as the limit itself or as 0.
std::string sizeIn(std::int64_t bytes, std::int64_t limit) {
    if (limit >= megabyte) {
        const std::int64_t tenths = (bytes * 10 + megabyte - 1) / megabyte;
        return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " MB";
    }
    return std::to_string((bytes + kilobyte - 1) / kilobyte) + " KB";
}

// The system's words for an errno value ("Permission denied").
std::string systemWords(int error) {
    return std::generic_category().message(error);
}

// A descriptor closed when it goes out of scope.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int open) : fd(open) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// A file that passed every refusal, open for reading.
struct CheckedFile {
    std::string given;  // the path as the caller wrote it, trimmed and expanded
    Descriptor in;
    std::int64_t size = 0;  // as the file system gave it before reading
};

std::string procPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// The path the kernel followed to the file a descriptor holds, links
// resolved; none when /proc cannot tell.
std::optional<std::string> openedPath(int fd) {
    const std::string link = procPath(fd);
    std::vector<char> buffer(4096);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t got = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (got < 0) return std::nullopt;
        if (std::size_t(got) < buffer.size()) return std::string(buffer.data(), std::size_t(got));
        buffer.resize(buffer.size() * 4);
    }
    return std::nullopt;
}

// The file is opened once and judged as opened, so that a link swapped
// between a check by name and the read cannot lead the read elsewhere. The
// first descriptor is an O_PATH one: it opens nothing (no device starts, no
// FIFO waits), and closing it leaves the process's POSIX locks alone, so even
// a file of the open database may be looked at through it. Only the file it
// holds, once judged, is opened for reading, through that descriptor and not
// by name again.
CheckedFile openChecked(std::string_view path, std::int64_t limit, const Judge& judge) {
    CheckedFile file;
    file.given = expand(TextTools::trimAsciiWhitespace(path));
    if (file.given.empty()) throw RefusalError("No file given.");
    // The path as the sentences name it: a path of any length stays readable.
    const std::string given = TextTools::nameInSentence(file.given);
    const Descriptor where(::open(file.given.c_str(), O_PATH | O_CLOEXEC));
    struct stat info {};
    if (where.fd < 0 || ::fstat(where.fd, &info) != 0) throw RefusalError("No file at " + given + ".");
    const auto resolved = openedPath(where.fd);
    if (!resolved) throw RefusalError("Could not tell where " + given + " leads, so it was not read.");
    if (judge) judge(*resolved);
    if (!S_ISREG(info.st_mode)) throw RefusalError(given + " is not a regular file, so it was not read.");
    if (platform::DatabaseFiles::holds(*resolved) ||
        platform::DatabaseFiles::holdsFile(info.st_dev, info.st_ino))
        throw RefusalError(platform::DatabaseFiles::refusal);
    file.size = std::int64_t(info.st_size);
    if (file.size > limit)
        throw RefusalError(given + " is " + sizeIn(file.size, limit) + "; the limit is " +
                           sizeIn(limit, limit) + ", so it was not read.");
    file.in = Descriptor(::open(procPath(where.fd).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (file.in.fd < 0)
        throw ReadError("Could not open " + given + ": " + systemWords(errno ? errno : EIO) +
                        ", so it was not read.");
    struct stat opened {};
    if (::fstat(file.in.fd, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino)
        throw RefusalError("Could not tell where " + given + " leads, so it was not read.");
    return file;
}

// Hands each chunk of at most 64 KiB to `chunk`, throwing once more than
// `limit` bytes arrived in all.
template <typename Chunk>
void readChunks(CheckedFile& file, std::int64_t limit, Chunk&& chunk) {
    char buffer[65536];
    std::int64_t total = 0;
    while (true) {
        const ssize_t got = ::read(file.in.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            throw ReadError("Could not read " + TextTools::nameInSentence(file.given) + ": " +
                            systemWords(errno) + ", so it was not used.");
        if (got == 0) break;
        total += got;
        if (total > limit)
            throw RefusalError(TextTools::nameInSentence(file.given) +
                               " grew past the limit while being read.");
        chunk(std::string_view(buffer, std::size_t(got)));
    }
}

// Cuts bytes fed in pieces into lines. The multi-byte breaks (NEL C2 85, LS
// E2 80 A8, PS E2 80 A9) are recognised at the line's end, so a piece may end
// inside one; a CR remembers to swallow the LF that may begin the next piece.
class LineCutter {
public:
    explicit LineCutter(const std::function<void(std::string_view)>& visit) : visit_(visit) {}

    void feed(std::string_view bytes) {
        for (char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            if (afterCR_) {
                afterCR_ = false;
                if (b == '\n') continue;
            }
            if (b == '\n' || b == '\v' || b == '\f' || b == '\r') {
                afterCR_ = b == '\r';
                end(0);
                continue;
            }
            if (!tooLong_) line_.push_back(c);
            if (b == 0x85 && endsWith("\xC2\x85")) {
                end(2);
            } else if ((b == 0xA8 || b == 0xA9) && (endsWith("\xE2\x80\xA8") || endsWith("\xE2\x80\xA9"))) {
                end(3);
            } else if (line_.size() > maxLineBytes) {
                tooLong_ = true;
                line_.clear();
            }
        }
    }

    void finish() { end(0); }

private:
    bool endsWith(std::string_view tail) const {
        return line_.size() >= tail.size() &&
               std::string_view(line_).substr(line_.size() - tail.size()) == tail;
    }

    void end(std::size_t breakBytes) {
        if (tooLong_) {
            visit_(std::string_view());  // a line too long to read, so its reader can count it
        } else {
            line_.erase(line_.size() - breakBytes);  // the break's bytes, which the line ends with
            if (!line_.empty()) visit_(UTF8::lossy(line_));
        }
        line_.clear();
        tooLong_ = false;
    }

    const std::function<void(std::string_view)>& visit_;
    std::string line_;
    bool afterCR_ = false;
    bool tooLong_ = false;
};

}  // namespace

std::string expand(std::string_view path) {
    if (path == "~") return platform::userHome().string();
    if (path.size() >= 2 && path[0] == '~' && path[1] == '/')
        return platform::userHome().string() + std::string(path.substr(1));
    return std::string(path);
}

std::string readText(std::string_view path, std::int64_t limit, const Judge& judge) {
    CheckedFile file = openChecked(path, limit, judge);
    // The text is made once at the file's size: a buffer that doubles as it
    // grows, or a mended copy of well-formed text, would hold up to twice it.
    std::string bytes;
    bytes.reserve(std::size_t(std::max<std::int64_t>(0, file.size)));
    readChunks(file, limit, [&](std::string_view chunk) { bytes.append(chunk); });
    if (UTF8::valid(bytes)) return bytes;
    return UTF8::lossy(bytes);
}

void eachLine(std::string_view path, std::int64_t limit, const std::function<void(std::string_view)>& visit,
              const Judge& judge) {
    CheckedFile file = openChecked(path, limit, judge);
    LineCutter cutter(visit);
    readChunks(file, limit, [&](std::string_view chunk) { cutter.feed(chunk); });
    cutter.finish();
}

void eachLineOf(std::string_view text, const std::function<void(std::string_view)>& visit) {
    LineCutter cutter(visit);
    cutter.feed(text);
    cutter.finish();
}

bool readable(std::string_view path, std::int64_t limit) {
    try {
        openChecked(path, limit, {});
        return true;
    } catch (const std::exception&) {
        // Only asks whether readText would let the file through: any refusal is a no.
        return false;
    }
}

bool validSlug(std::string_view slug) {
    if (slug.empty() || slug.size() > 64) return false;
    return std::all_of(slug.begin(), slug.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

}  // namespace stillbrook::SafeFile
