#pragma once
// For tests that drive programs through a shell script: whether a program is
// on PATH, and a path quoted for sh.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

inline bool onPath(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Single quotes, each quote inside written as '\''.
inline std::string shellQuoted(const std::filesystem::path& path) {
    std::string out = "'";
    for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace testsupport
