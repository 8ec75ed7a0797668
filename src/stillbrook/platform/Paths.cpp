#include "stillbrook/platform/Paths.h"

#include <pwd.h>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace stillbrook::platform {

namespace {

std::filesystem::path xdgFolder(const char* variable, const std::filesystem::path& home,
                                const char* fallback) {
    // The XDG rules ignore a relative value.
    if (const char* value = std::getenv(variable); value && value[0] == '/')
        return std::filesystem::path(value);
    return home / fallback;
}

}  // namespace

std::filesystem::path userHome() {
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd record{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return std::filesystem::path(found->pw_dir);
    return std::filesystem::path("/");
}

std::filesystem::path dataHome(const std::filesystem::path& home) {
    return xdgFolder("XDG_DATA_HOME", home, ".local/share");
}

std::filesystem::path stateHome(const std::filesystem::path& home) {
    return xdgFolder("XDG_STATE_HOME", home, ".local/state");
}

std::filesystem::path configHome(const std::filesystem::path& home) {
    return xdgFolder("XDG_CONFIG_HOME", home, ".config");
}

}  // namespace stillbrook::platform
