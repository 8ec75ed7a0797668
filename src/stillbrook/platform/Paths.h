#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace stillbrook::platform {

// The user's home folder: HOME when set and not empty, else the password
// database's record of the user.
std::filesystem::path userHome();

// The user's account name and login shell as the password database records
// them; absent when it has no record or the field is empty.
std::optional<std::string> accountName();
std::optional<std::string> loginShell();

// The most records of the password database accountHomes reads.
inline constexpr std::size_t maxAccountRecords = 10000;

// The home folders the password database records, whatever HOME says: this
// account's first, then every other account's in the database's order, each
// once, absolute ones only, from at most maxAccountRecords records. Never
// throws; empty when the database cannot be read.
std::vector<std::filesystem::path> accountHomes();

// The per-user data folder (XDG Base Directory): XDG_DATA_HOME when it is an
// absolute path, else home/.local/share. The system's data folder
// "Tessarine" and the former product's "Quillmere" live in it.
std::filesystem::path dataHome(const std::filesystem::path& home);
// The per-user state folder: XDG_STATE_HOME when absolute, else
// home/.local/state. Logs of the command-line tool runs live in it.
std::filesystem::path stateHome(const std::filesystem::path& home);
// The per-user configuration folder: XDG_CONFIG_HOME when absolute, else
// home/.config.
std::filesystem::path configHome(const std::filesystem::path& home);
// The per-user cache folder: XDG_CACHE_HOME when absolute, else home/.cache.
// Files that can be fetched again (downloaded app icons) live in it.
std::filesystem::path cacheHome(const std::filesystem::path& home);

}  // namespace stillbrook::platform
