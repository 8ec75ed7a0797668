#include "stillbrook/agent/CheckDueAgent.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "stillbrook/agent/SystemdText.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/UTF8.h"
#include "stillbrook/platform/Files.h"
#include "stillbrook/platform/Paths.h"
#include "stillbrook/platform/Subprocess.h"
#include "stillbrook/platform/Words.h"

namespace stillbrook {

namespace fs = std::filesystem;

namespace {

// systemctl answers at once; a hung user manager must not hang the caller.
constexpr double systemctlTimeout = 30;

// Where the user's service manager reads the user's own units. It is not
// started from the user's shell, so a folder named in this process's
// environment (XDG_CONFIG_HOME) would be one it never reads.
fs::path unitFolder(const fs::path& home) {
    return home / ".config" / "systemd" / "user";
}

// The database a program that the user's service manager starts opens when
// it is given none: the manager does not carry the shell's XDG_DATA_HOME, so
// its default lies in the home's own data folder.
std::string unitDefaultDatabase() {
    return (platform::userHome() / ".local" / "share" / "Tessarine" / "wrenlow.sqlite").string();
}

// The folders from the given one up that do not exist yet, the given one
// first: what making it would add.
std::vector<fs::path> missingFolders(const fs::path& folder) {
    std::vector<fs::path> missing;
    for (fs::path at = folder; !at.empty() && !fs::exists(fs::symlink_status(at)); at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    return missing;
}

// Removes the folders made for a refused install that stayed empty, the
// deepest first; a folder something else put a file into stays.
void removeEmptyFolders(const std::vector<fs::path>& made) {
    for (const auto& folder : made) {
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(folder, ec)) && fs::is_empty(folder, ec) && !ec)
            fs::remove(folder, ec);
    }
}

// The words of systemctl when no user service manager can be reached: it
// talks to the manager over its bus and says it could not connect.
bool noUserManager(const std::string& said) {
    return said.find("Failed to connect to bus") != std::string::npos ||
           said.find("Failed to connect to user scope bus") != std::string::npos;
}

std::string timerName(const char* l) {
    return std::string(l) + ".timer";
}

// The link that enabling the timer makes; systemd leaves it behind when the
// start fails after the enable.
fs::path wantsLink(const fs::path& home) {
    return unitFolder(home) / "timers.target.wants" / timerName(CheckDueAgent::label);
}

// Refuses a program that systemd would not start, with the sentence shown.
void checkProgram(const std::string& executable) {
    if (executable.empty() || executable.front() != '/') {
        throw RefusalError("The background check needs the program's full path, and \u201C" +
                           UTF8::lossy(executable) + "\u201D is not one; the setting stays off.");
    }
    if (!SystemdText::programPathIsWritable(executable)) {
        throw RefusalError(
            "systemd cannot start a program whose path holds a quote or a backslash, so the setting stays "
            "off; "
            "move Tessarine to a folder without them.");
    }
}

// Runs systemctl, ignoring its answer and a failure to start it.
void runIgnoring(const CheckDueAgent::Runner& runner, const std::vector<std::string>& arguments) {
    try {
        runner(arguments);
    } catch (const std::exception&) {
        // Not loaded, or no user manager: there is nothing to do.
    }
}

void unload(const char* l, const CheckDueAgent::Runner& runner) {
    runIgnoring(runner, {"--user", "disable", "--now", timerName(l)});
}

void startTimer(const CheckDueAgent::Runner& runner) {
    int status = runner({"--user", "daemon-reload"});
    if (status == 0) status = runner({"--user", "enable", "--now", timerName(CheckDueAgent::label)});
    if (status != 0) {
        throw BackgroundCheckError(platform::localWords(
            "Background checks could not be switched on because macOS did not accept them "
            "(launchctl ended with status " +
            std::to_string(status) + "), so the setting stays off."));
    }
}

void removeFile(const fs::path& file) {
    if (fs::exists(fs::symlink_status(file))) fs::remove(file);
}

std::optional<std::string> readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The database path of an old agent: the argument after "--db" on its
// ExecStart line. Anything unreadable gives none.
std::optional<std::string> legacyDatabase(const fs::path& service) {
    auto text = readFile(service);
    if (!text) return std::nullopt;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("ExecStart=", 0) != 0) continue;
        auto args = SystemdText::splitCommandLine(std::string_view(line).substr(10));
        for (std::size_t i = 0; i < args.size(); ++i)
            if (args[i] == "--db") return i + 1 < args.size() ? std::optional(args[i + 1]) : std::nullopt;
        return std::nullopt;
    }
    return std::nullopt;
}

std::string findSystemctl() {
    if (const char* path = std::getenv("PATH")) {
        std::istringstream dirs(path);
        std::string dir;
        while (std::getline(dirs, dir, ':')) {
            if (dir.empty()) continue;
            fs::path candidate = fs::path(dir) / "systemctl";
            if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        }
    }
    return "/usr/bin/systemctl";
}

}  // namespace

CheckDueAgent::Runner CheckDueAgent::systemctl() {
    return [](const std::vector<std::string>& arguments) {
        auto run = Subprocess::captureAll(findSystemctl(), arguments, Subprocess::currentEnvironment(),
                                          systemctlTimeout);
        // Without a user manager no call can work: the refusal says so
        // instead of a bare exit status.
        if (run.status != 0 && noUserManager(run.err))
            throw BackgroundCheckError(
                "Background checks could not be switched on because no systemd user service manager is "
                "running for you (systemctl could not connect to it), so the setting stays off.");
        return int(run.status);
    };
}

fs::path CheckDueAgent::serviceURL(const fs::path& home) {
    return unitFolder(home) / (std::string(label) + ".service");
}
fs::path CheckDueAgent::timerURL(const fs::path& home) {
    return unitFolder(home) / timerName(label);
}
fs::path CheckDueAgent::legacyServiceURL(const fs::path& home) {
    return unitFolder(home) / (std::string(legacyLabel) + ".service");
}
fs::path CheckDueAgent::legacyTimerURL(const fs::path& home) {
    return unitFolder(home) / timerName(legacyLabel);
}
fs::path CheckDueAgent::logURL(const fs::path& home) {
    return platform::stateHome(home) / "Tessarine" / "logs" / "check-due.log";
}

std::vector<std::string> CheckDueAgent::programArguments(const std::string& executable,
                                                         const std::optional<std::string>& dbPath) {
    std::vector<std::string> args{executable, "--check-due"};
    if (dbPath && *dbPath != unitDefaultDatabase()) {
        args.push_back("--db");
        args.push_back(*dbPath);
    }
    return args;
}

CheckDueAgent::Units CheckDueAgent::units(const std::string& executable,
                                          const std::optional<std::string>& dbPath, const fs::path& home) {
    checkProgram(executable);
    // systemd ignores an output path that is not normalised, and reads it
    // without quotes or escapes: a path it cannot hold leaves the output to
    // the user's journal, its default.
    std::optional<std::string> log;
    try {
        log = SystemdText::pathValue(logURL(home).lexically_normal().string());
    } catch (const SystemdText::PathError&) {
        // The journal keeps the output instead.
    }
    Units u;
    u.service =
        "[Unit]\n"
        "Description=Tessarine background check\n"
        "\n"
        "[Service]\n"
        "Type=oneshot\n"
        "ExecStart=" +
        SystemdText::commandLine(programArguments(executable, dbPath)) +
        "\n"
        "Nice=10\n"
        "IOSchedulingClass=idle\n";
    if (log) u.service += "StandardOutput=append:" + *log + "\nStandardError=append:" + *log + "\n";
    u.timer =
        "[Unit]\n"
        "Description=Tessarine background check every six hours\n"
        "\n"
        "[Timer]\n"
        "OnCalendar=" +
        std::string(calendar) +
        "\n"
        "Persistent=true\n"
        // Spread over ten minutes, so that every user's checks do not reach
        // the stores at the same instant.
        "RandomizedDelaySec=10min\n"
        "Unit=" +
        std::string(label) +
        ".service\n"
        "\n"
        "[Install]\n"
        "WantedBy=timers.target\n";
    return u;
}

bool CheckDueAgent::isInstalled(const fs::path& home) {
    return fs::exists(serviceURL(home)) && fs::exists(timerURL(home));
}

fs::path CheckDueAgent::install(const std::string& executable, const std::optional<std::string>& dbPath,
                                const fs::path& home, bool load, const Runner& runner) {
    Units u = units(executable, dbPath, home);
    // A refused install takes away the folders it made, as well as its files.
    std::vector<fs::path> made = missingFolders(wantsLink(home).parent_path());
    for (const auto& folder : missingFolders(logURL(home).parent_path())) made.push_back(folder);
    fs::create_directories(unitFolder(home));
    // The log folder is the user's alone, as the window's is, whatever the umask.
    platform::makePrivateFolders(logURL(home).parent_path());
    // The service first: a timer is never left pointing at no service.
    platform::writeFileAtomically(serviceURL(home), u.service);
    platform::writeFileAtomically(timerURL(home), u.timer);
    if (!load) return timerURL(home);
    unload(label, runner);
    try {
        startTimer(runner);
    } catch (...) {
        // A refused agent leaves no unit and no link behind.
        unload(label, runner);
        removeFile(wantsLink(home));
        removeFile(timerURL(home));
        removeFile(serviceURL(home));
        runIgnoring(runner, {"--user", "daemon-reload"});
        removeEmptyFolders(made);
        throw;
    }
    return timerURL(home);
}

void CheckDueAgent::remove(const fs::path& home, bool unloadFirst, const Runner& runner) {
    if (unloadFirst) {
        unload(label, runner);
        // The timer's stamp of its last run outlives the unit: turned on again
        // later, the timer would take that run as missed and start at once.
        runIgnoring(runner, {"--user", "clean", "--what=state", timerName(label)});
    }
    removeFile(wantsLink(home));
    removeFile(timerURL(home));
    removeFile(serviceURL(home));
    // The user manager keeps the deleted units loaded until it reads its
    // folders again; without this, `systemctl --user` still lists them.
    if (unloadFirst) runIgnoring(runner, {"--user", "daemon-reload"});
}

std::optional<fs::path> CheckDueAgent::migrateLegacy(const std::string& executable, const fs::path& home,
                                                     bool load, const Runner& runner) {
    fs::path oldService = legacyServiceURL(home);
    if (!fs::exists(oldService) && !fs::exists(legacyTimerURL(home))) return std::nullopt;
    std::optional<std::string> oldPath = legacyDatabase(oldService);
    if (oldPath && *oldPath == Database::legacyDefaultPath()) oldPath.reset();
    if (load) unload(legacyLabel, runner);
    fs::path timer = install(executable, oldPath ? *oldPath : Database::defaultPath(), home, load, runner);
    removeFile(legacyTimerURL(home));
    removeFile(oldService);
    Log::info("check-while-closed agent moved to app.tessarine.checkdue");
    return timer;
}

void CheckDueAgent::applySetting(SettingRows& settingRows, bool on, const std::string& executable,
                                 const std::optional<std::string>& dbPath, const fs::path& home,
                                 const Runner& runner) {
    // The switch alone, over what is stored at this moment.
    auto store = [&settingRows](bool value) {
        settingRows.updateSettings([value](WrenlowSettings& settings) { settings.launchAgent = value; });
    };
    if (!on) {
        remove(home, true, runner);
        store(false);
        return;
    }
    try {
        install(executable, dbPath, home, true, runner);
    } catch (...) {
        store(false);
        throw;
    }
    store(true);
}

void CheckDueAgent::applySetting(RowStores& rows, bool on, const std::string& executable,
                                 const std::optional<std::string>& dbPath, const fs::path& home,
                                 const Runner& runner) {
    applySetting(rows.settings, on, executable, dbPath, home, runner);
}

}  // namespace stillbrook
