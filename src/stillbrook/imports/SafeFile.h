#pragma once
// Reading a file that the user or an AI agent named by path: a leading "~"
// stands for the home folder, only a regular file within a byte limit is
// read (checked before reading and again after one bounded read, so a file
// that grows meanwhile cannot push more into memory), and the bytes come back
// as UTF-8 text with bad sequences replaced.
#include <cstdint>
#include <string>
#include <string_view>

namespace stillbrook::SafeFile {

// The limit of import files: 256 MB.
inline constexpr std::int64_t maxBytes = 268435456;

// "~" alone -> the home folder; "~/x" -> the home folder followed by "/x";
// any other path unchanged.
std::string expand(std::string_view path);

// The whole file as text. Throws AIError with a sentence naming the path for
// no path, nothing there, not a regular file, a file over the limit and a
// file that grew past it; the platform's error when opening or reading fails.
std::string readText(std::string_view path, std::int64_t maxBytes);

}  // namespace stillbrook::SafeFile
