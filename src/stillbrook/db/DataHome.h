#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace stillbrook {

// The product's fixed names.
namespace Brand {
inline constexpr std::string_view name = "Tessarine";
inline constexpr std::string_view bundleId = "app.tessarine.mac";
inline constexpr std::string_view legacyBundleId = "com.hollisfen.quillmere";
inline constexpr std::string_view legacyProcessName = "Quillmere";
}  // namespace Brand

// Where the data folder is, and the one-time move of the former product's
// folder into it. On this platform the folders live in the XDG data folder
// ($XDG_DATA_HOME, default ~/.local/share): "Tessarine" is the data folder,
// "Quillmere" the former one.
namespace DataHome {

inline constexpr std::string_view folderName = "Tessarine";
inline constexpr std::string_view legacyFolderName = "Quillmere";
inline constexpr std::string_view movedNote = "MOVED-TO-Tessarine.txt";
inline constexpr std::string_view doneMarker = ".tessarine-move-done";
inline constexpr std::string_view lockFileName = ".tessarine-move.lock";

// The result of the start-up decision.
struct Outcome {
    // waitingForHolder: another process has the former database or the one
    // already in the data folder open; nothing was tried.
    enum class Kind { moved, failed, nothingToMove, waitingForOldApp, waitingForHolder };
    Kind kind = Kind::nothingToMove;
    // moved: where the former folder was set aside (absent when it was not).
    std::optional<std::string> oldFolder;
    // failed, waitingForHolder: one sentence.
    std::string reason;
    // moved: where a database that was already in the data folder now is,
    // set aside with its folder so the moved data could take its place; the
    // user's data, which the window names.
    std::optional<std::string> setAsideDatabase;

    static Outcome moved(std::optional<std::string> oldFolder,
                         std::optional<std::string> setAsideDatabase = std::nullopt) {
        return {Kind::moved, std::move(oldFolder), {}, std::move(setAsideDatabase)};
    }
    static Outcome failed(std::string reason) {
        return {Kind::failed, std::nullopt, std::move(reason), std::nullopt};
    }
    static Outcome nothingToMove() { return {Kind::nothingToMove, std::nullopt, {}, std::nullopt}; }
    static Outcome waitingForOldApp() { return {Kind::waitingForOldApp, std::nullopt, {}, std::nullopt}; }
    static Outcome waitingForHolder(std::string reason) {
        return {Kind::waitingForHolder, std::nullopt, std::move(reason), std::nullopt};
    }

    bool operator==(const Outcome&) const = default;
};

struct Resolution {
    std::string path;  // the database path to use for this run
    Outcome outcome;
};

// HOME when set and not empty, else the system's record of the user's home.
std::filesystem::path userHome();
// The folder that holds the data folders: the XDG data folder of the home.
std::filesystem::path appSupport(const std::filesystem::path& home);
std::filesystem::path folder(const std::filesystem::path& home);
std::filesystem::path legacyFolder(const std::filesystem::path& home);
// The log folder of the command-line tool runs: $XDG_STATE_HOME/Tessarine/logs.
std::filesystem::path cliLogFolder(const std::filesystem::path& home);

bool moveDone(const std::filesystem::path& home);
// The folder to move from, or none.
std::optional<std::filesystem::path> pendingSource(const std::filesystem::path& home);

// Settles the database path at start-up and runs the move under the move
// lock when one is pending. Never throws: a failed move uses the former
// database for this run.
Resolution resolveDefault(const std::filesystem::path& home, std::chrono::system_clock::time_point now,
                          const std::function<bool()>& oldAppRunning);

// Whether a process named "Quillmere" other than this one runs.
bool legacyProcessRunning();
// What the start-up asks: false when TESSARINE_IGNORE_OLD_APP is "1",
// otherwise legacyProcessRunning().
bool oldAppRunningUnlessIgnored();

// Whether another process has the database open: every SQLite connection
// holds a lock on the file (in WAL mode a read lock on its lock bytes and on
// the shared-memory file, for as long as it is open), and a database this
// process has open counts too. A move under such a process would leave its
// later writes in the folder set aside.
bool heldByAnotherProcess(const std::filesystem::path& database);

// What a move set aside.
struct Moved {
    // Where "Quillmere" was set aside.
    std::optional<std::filesystem::path> oldFolder;
    // Where the database of a data folder that was already there now is.
    std::optional<std::filesystem::path> setAsideDatabase;
};

// Copies the source folder into the data folder through a staging folder
// with a verified database copy, then sets the former folders aside. Throws;
// the former folders are untouched on every failure. A data folder whose
// database another process has open is never set aside: the move throws
// before it is renamed, or puts it back when that process opened it just as
// it was renamed.
Moved move(const std::filesystem::path& from, const std::filesystem::path& home,
           std::chrono::system_clock::time_point now);

// A consistent copy of a database file (VACUUM INTO), owner-only. Throws DBError.
void vacuumCopy(const std::string& from, const std::string& to);
// Integrity, table list and row counts of the copy against the source. Throws DBError.
void verifyCopy(const std::string& source, const std::string& copy);

// The first free path: the path itself, else with "-2", "-3" ... appended.
std::filesystem::path unique(const std::filesystem::path& path);
// The date in UTC through a strftime format ("%Y-%m-%d", "%Y-%m-%dT%H%M%SZ").
std::string stamp(std::chrono::system_clock::time_point date, const char* format);

}  // namespace DataHome

// An exclusive advisory lock (flock) on the move lock file, so one process at
// a time moves the data folder. Released by release() or when destroyed.
class MoveLock {
public:
    // Tries without blocking every 100 ms for up to `wait`; none when the lock
    // file cannot be opened or the lock was not obtained in time.
    static std::optional<MoveLock> acquire(const std::filesystem::path& home, std::chrono::milliseconds wait);

    MoveLock(MoveLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    MoveLock& operator=(MoveLock&& other) noexcept;
    MoveLock(const MoveLock&) = delete;
    MoveLock& operator=(const MoveLock&) = delete;
    ~MoveLock() { release(); }

    int fd() const { return fd_; }
    void release() noexcept;

private:
    explicit MoveLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace stillbrook
