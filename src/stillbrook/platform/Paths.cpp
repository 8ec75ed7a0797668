#include "stillbrook/platform/Paths.h"

#include <pwd.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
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

// One field of the user's record in the password database, read with the
// re-entrant call: runs on several threads may ask at once.
std::optional<std::string> passwordField(char* passwd::*field) {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    for (int attempt = 0; attempt < 4; ++attempt) {
        passwd record{};
        passwd* found = nullptr;
        int rc = getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE) {
            buffer.resize(buffer.size() * 4);
            continue;
        }
        if (rc != 0 || !found || !(found->*field) || !*(found->*field)) return std::nullopt;
        return std::string(found->*field);
    }
    return std::nullopt;
}

}  // namespace

std::filesystem::path userHome() {
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
    if (auto dir = passwordField(&passwd::pw_dir)) return std::filesystem::path(*dir);
    return std::filesystem::path("/");
}

std::optional<std::string> accountName() {
    return passwordField(&passwd::pw_name);
}

std::optional<std::string> loginShell() {
    return passwordField(&passwd::pw_shell);
}

std::vector<std::filesystem::path> accountHomes() {
    std::vector<std::filesystem::path> homes;
    const auto add = [&](const char* dir) {
        if (!dir || dir[0] != '/') return;
        std::filesystem::path home(dir);
        if (std::find(homes.begin(), homes.end(), home) == homes.end()) homes.push_back(std::move(home));
    };
    if (auto own = passwordField(&passwd::pw_dir)) add(own->c_str());
    // The enumeration keeps its place in the C library's own state, so one
    // walk at a time; no other code of the process walks the database.
    static std::mutex walking;
    std::lock_guard lock(walking);
    setpwent();
    for (std::size_t read = 0; read < maxAccountRecords; ++read) {
        errno = 0;
        const passwd* record = getpwent();
        if (!record) break;
        add(record->pw_dir);
    }
    endpwent();
    return homes;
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

std::filesystem::path cacheHome(const std::filesystem::path& home) {
    return xdgFolder("XDG_CACHE_HOME", home, ".cache");
}

}  // namespace stillbrook::platform
