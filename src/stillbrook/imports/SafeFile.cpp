#include "stillbrook/imports/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "stillbrook/ai/AIError.h"
#include "stillbrook/model/UTF8.h"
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

}  // namespace

std::string expand(std::string_view path) {
    if (path == "~") return platform::userHome().string();
    if (path.size() >= 2 && path[0] == '~' && path[1] == '/')
        return platform::userHome().string() + std::string(path.substr(1));
    return std::string(path);
}

std::string readText(std::string_view path, std::int64_t limit) {
    namespace fs = std::filesystem;
    const std::string given = expand(trimmed(path));
    if (given.empty()) throw AIError("No file given");
    std::error_code error;
    fs::path resolved = fs::canonical(given, error);
    if (error) throw AIError("No file at " + given);
    const fs::file_status status = fs::status(resolved, error);
    if (error || !fs::exists(status)) throw AIError("No file at " + given);
    if (!fs::is_regular_file(status)) throw AIError(given + " is not a regular file, so it was not read");
    const auto size = fs::file_size(resolved, error);
    if (!error && std::int64_t(size) > limit)
        throw AIError(given + " is " + std::to_string(std::int64_t(size) / megabyte) + " MB; the limit is " +
                      std::to_string(limit / megabyte) + " MB");

    std::ifstream in(resolved, std::ios::binary);
    if (!in) throw std::system_error(errno ? errno : EIO, std::generic_category(), "Could not open " + given);
    // Read up to one byte past the limit, in steps, so a small file never
    // costs a buffer of the whole limit.
    std::string bytes;
    char chunk[65536];
    while (std::int64_t(bytes.size()) <= limit) {
        in.read(chunk, sizeof chunk);
        const auto got = std::size_t(in.gcount());
        if (got == 0) break;
        bytes.append(chunk, std::min(got, std::size_t(limit + 1) - bytes.size()));
    }
    if (in.bad()) throw std::system_error(EIO, std::generic_category(), "Could not read " + given);
    if (std::int64_t(bytes.size()) > limit) throw AIError(given + " grew past the limit while being read");
    return UTF8::lossy(bytes);
}

}  // namespace stillbrook::SafeFile
