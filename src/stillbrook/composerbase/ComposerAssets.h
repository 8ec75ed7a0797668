#pragma once
// The composer's resource folder (size catalogue, base style sheet, fonts,
// built-in templates) and safe lookups of files inside it.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace stillbrook::ComposerAssets {

// The resource folder, found once per process: "Composer" in the installed
// resources beside the executable (../share/tessarine/Composer or
// resources/Composer), else the source tree's resources/Composer; the first
// that holds base.css. Absent when none does.
const std::optional<std::filesystem::path>& root();

// A file inside the folder by relative path; absent for paths with "..",
// absolute paths, paths that leave the folder and files that do not exist.
std::optional<std::filesystem::path> url(std::string_view path);
// The same lookup inside any folder (the one rule, reused by tests).
std::optional<std::filesystem::path> urlIn(const std::optional<std::filesystem::path>& root,
                                           std::string_view path);
// The file's UTF-8 text; absent when the lookup or the read fails.
std::optional<std::string> text(std::string_view path);
// The same, absent too when the file holds more than `limit` bytes.
std::optional<std::string> text(std::string_view path, std::size_t limit);
// The bytes of a regular file of at most `limit` bytes, reading no more than
// one byte past it: a larger file, a folder, a device or a pipe gives none.
std::optional<std::string> readAtMost(const std::filesystem::path& file, std::size_t limit);

}  // namespace stillbrook::ComposerAssets
