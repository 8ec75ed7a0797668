#include "stillbrook/imports/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "stillbrook/model/Error.h"
#include "stillbrook/model/UTF8.h"
#include "stillbrook/platform/DatabaseFiles.h"
#include "stillbrook/platform/Paths.h"

namespace stillbrook::SafeFile {

namespace {

constexpr std::int64_t megabyte = 1048576;

std::string trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return "";
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

// A file that passed every refusal, open for reading.
struct CheckedFile {
    std::string given;  // the path as the caller wrote it, trimmed and expanded
    std::ifstream in;
    std::int64_t size = 0;  // as the file system gave it before reading
};

CheckedFile openChecked(std::string_view path, std::int64_t limit) {
    namespace fs = std::filesystem;
    CheckedFile file;
    file.given = expand(trimmed(path));
    const std::string& given = file.given;
    if (given.empty()) throw RefusalError("No file given");
    std::error_code error;
    fs::path resolved = fs::canonical(given, error);
    if (error) throw RefusalError("No file at " + given);
    const fs::file_status status = fs::status(resolved, error);
    if (error || !fs::exists(status)) throw RefusalError("No file at " + given);
    if (!fs::is_regular_file(status))
        throw RefusalError(given + " is not a regular file, so it was not read");
    if (platform::DatabaseFiles::holds(resolved)) throw RefusalError(platform::DatabaseFiles::refusal);
    const auto size = fs::file_size(resolved, error);
    if (!error) file.size = std::int64_t(size);
    if (!error && std::int64_t(size) > limit)
        throw RefusalError(given + " is " + std::to_string(std::int64_t(size) / megabyte) +
                           " MB; the limit is " + std::to_string(limit / megabyte) + " MB");
    file.in.open(resolved, std::ios::binary);
    if (!file.in)
        throw std::system_error(errno ? errno : EIO, std::generic_category(), "Could not open " + given);
    return file;
}

// Hands each chunk of at most 64 KiB to `chunk`, throwing once more than
// `limit` bytes arrived in all.
template <typename Chunk>
void readChunks(CheckedFile& file, std::int64_t limit, Chunk&& chunk) {
    char buffer[65536];
    std::int64_t total = 0;
    while (true) {
        file.in.read(buffer, sizeof buffer);
        const auto got = std::int64_t(file.in.gcount());
        if (got == 0) break;
        total += got;
        if (total > limit) throw RefusalError(file.given + " grew past the limit while being read");
        chunk(std::string_view(buffer, std::size_t(got)));
    }
    if (file.in.bad()) throw std::system_error(EIO, std::generic_category(), "Could not read " + file.given);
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

std::string readText(std::string_view path, std::int64_t limit) {
    CheckedFile file = openChecked(path, limit);
    // The text is made once at the file's size: a buffer that doubles as it
    // grows, or a mended copy of well-formed text, would hold up to twice it.
    std::string bytes;
    bytes.reserve(std::size_t(std::max<std::int64_t>(0, file.size)));
    readChunks(file, limit, [&](std::string_view chunk) { bytes.append(chunk); });
    if (UTF8::valid(bytes)) return bytes;
    return UTF8::lossy(bytes);
}

void eachLine(std::string_view path, std::int64_t limit, const std::function<void(std::string_view)>& visit) {
    CheckedFile file = openChecked(path, limit);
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
        openChecked(path, limit);
        return true;
    } catch (const std::exception&) {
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
