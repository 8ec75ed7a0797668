#pragma once
// The background check while no window is open: a systemd user service that
// runs the program with --check-due, and a timer that starts it every six
// hours and catches up after sleep. The unit files on disk are the only
// record that the agent is installed.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/model/Error.h"

namespace stillbrook {

class SettingRows;
struct RowStores;

// The system's service manager did not take the background check: its text
// is the sentence, saying the setting stays off.
class BackgroundCheckError : public Error {
public:
    using Error::Error;
};

namespace CheckDueAgent {

inline constexpr const char* label = "app.tessarine.checkdue";
// The label of the former product's agent, replaced once.
inline constexpr const char* legacyLabel = "com.hollisfen.quillmere.checkdue";
inline constexpr std::int64_t interval = 21600;  // seconds
// Every six hours from midnight; Persistent=true runs a missed start at once.
inline constexpr const char* calendar = "*-*-* 00/6:00:00";

// Runs `systemctl` with the arguments (which begin with "--user") and answers
// its exit status, output discarded. Throws when it cannot be started.
using Runner = std::function<int(const std::vector<std::string>& arguments)>;
// The real systemctl of this computer. Throws BackgroundCheckError, with
// the sentence shown, when no user service manager can be reached.
Runner systemctl();

std::filesystem::path serviceURL(const std::filesystem::path& home);
std::filesystem::path timerURL(const std::filesystem::path& home);
std::filesystem::path legacyServiceURL(const std::filesystem::path& home);
std::filesystem::path legacyTimerURL(const std::filesystem::path& home);
std::filesystem::path logURL(const std::filesystem::path& home);

// The executable, "--check-due", and "--db" with the path when one is given
// that differs, as text, from the database the program opens when the
// user's service manager starts it without one (the home's own data folder:
// the manager does not carry the shell's XDG_DATA_HOME).
std::vector<std::string> programArguments(const std::string& executable,
                                          const std::optional<std::string>& dbPath);

struct Units {
    std::string service;
    std::string timer;
    bool operator==(const Units&) const = default;
};
// The two unit files. Refuses (RefusalError with the sentence shown) a program
// path that is not absolute or that systemd cannot start (a quote or a
// backslash in it). A log path that a unit file cannot hold leaves the
// output to the user's journal.
Units units(const std::string& executable, const std::optional<std::string>& dbPath,
            const std::filesystem::path& home);

bool isInstalled(const std::filesystem::path& home);

// Writes both units atomically (replacing older ones) into the folder the
// user's service manager reads (~/.config/systemd/user of the home) and,
// with load, asks it to start the timer. A refusal removes the units, the
// timer's link and the folders made for them again and throws the plain
// sentence; nothing is left behind.
std::filesystem::path install(const std::string& executable, const std::optional<std::string>& dbPath,
                              const std::filesystem::path& home, bool load, const Runner& runner);
// Stops the timer and forgets its last run (with unload, ignoring the
// answers), and deletes both units and the timer's link.
void remove(const std::filesystem::path& home, bool unload, const Runner& runner);
// Replaces an agent of the former label, keeping its database path unless it
// was the former default; answers the new timer's path, none without an old
// agent. An unreadable old unit counts as one without a path.
std::optional<std::filesystem::path> migrateLegacy(const std::string& executable,
                                                   const std::filesystem::path& home, bool load,
                                                   const Runner& runner);

// The background-check switch: installs or removes the agent and stores the
// setting only when that worked; a refused install stores it off.
void applySetting(SettingRows& settings, bool on, const std::string& executable,
                  const std::optional<std::string>& dbPath, const std::filesystem::path& home,
                  const Runner& runner);
// The same, with the setting rows out of the whole set.
void applySetting(RowStores& rows, bool on, const std::string& executable,
                  const std::optional<std::string>& dbPath, const std::filesystem::path& home,
                  const Runner& runner);

}  // namespace CheckDueAgent
}  // namespace stillbrook
