#pragma once
// What a process is asked to do, read from its arguments and environment
// before anything is opened. Everything here is a pure function of its inputs,
// so the start-up's decisions can be tested without starting a process.
//
// The command line has no general parser: each option is looked for by exact
// name, an option's value is the argument right after its first occurrence
// (whatever it looks like), unknown options are ignored and there is no usage
// text.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/model/Clock.h"

namespace quillmere {

// The process arguments without the executable path.
using Arguments = std::vector<std::string>;
using Environment = std::map<std::string, std::string>;

// The eight options whose presence makes a tool run, in the order they are tested.
inline constexpr std::string_view toolOptions[] = {
    "--snapshot", "--bench",        "--render-icon", "--ai-status",
    "--ai-test",  "--update-probe", "--crash-test",  "--telemetry-flush",
};

bool hasOption(const Arguments& args, std::string_view name);
// The argument after the first occurrence of `name`; none when absent or last.
std::optional<std::string> optionValue(const Arguments& args, std::string_view name);
// How many arguments follow the first occurrence of `name` (0 when absent).
std::size_t argumentsAfter(const Arguments& args, std::string_view name);
// "TESSARINE_" + name, else (only when that variable does not exist at all)
// "QUILLMERE_" + name; an empty value is none and hides the older name.
std::optional<std::string> envValue(const Environment& env, std::string_view name);

// A signed 64-bit decimal whole number (an optional sign, digits only).
std::optional<std::int64_t> wholeNumber(const std::optional<std::string>& text);
// The seconds of --telemetry-flush: its value as a finite decimal number, else 45.
double flushSeconds(const Arguments& args);

// The one role a process runs, in dispatch order; `window` when no mode matched.
enum class Mode {
    mcp,
    checkDue,
    ascRead,
    appleAds,
    updateProbe,
    crashTest,
    telemetryFlush,
    aiStatus,
    optimizeFlow,
    renderIcon,
    bench,
    snapshot,
    window,
};

// A file a mode writes at a path its command line names: the option that
// names it, how many arguments after the option it stands (the snapshot's
// output is its second), and what the mode adds to the name for a file
// beside it (the calibration's table). `example` is a command line that runs
// the mode up to that write, "{out}" standing for the path, "{db}" for a
// database of this program and "{copy}" for a copy of it.
struct WrittenPath {
    Mode mode;
    std::string_view option;
    std::size_t position;
    std::string_view beside;
    std::string_view example[8];
};

// Every written path of every mode. Each is refused, with nothing written,
// when it is or leads to a database or one of its side files, or to a
// device, a pipe or a socket (the icon, silent about every write it cannot
// make, says nothing of those).
inline constexpr WrittenPath writtenPaths[] = {
    {Mode::snapshot, "--snapshot", 2, "", {"--snapshot", "board", "{out}"}},
    {Mode::snapshot, "--snapshot", 2, "", {"--snapshot", "board", "{out}", "--db", "{db}"}},
    {Mode::snapshot, "--snapshot", 2, "", {"--snapshot", "report-csv", "{out}"}},
    {Mode::snapshot, "--snapshot", 2, "", {"--snapshot", "report-html", "{out}"}},
    {Mode::snapshot, "--snapshot", 2, "", {"--snapshot", "report-pdf", "{out}"}},
    {Mode::snapshot, "--snapshot", 2, "", {"--snapshot", "composer-export", "{out}"}},
    {Mode::renderIcon, "--render-icon", 1, "", {"--render-icon", "{out}"}},
    {Mode::bench, "--out", 1, "", {"--bench", "--db", "{copy}", "--iterations", "1", "--out", "{out}"}},
    {Mode::appleAds, "--out", 1, "", {"--appleads-calibrate", "--out", "{out}"}},
    {Mode::appleAds, "--out", 1, ".csv", {"--appleads-calibrate", "--out", "{out}"}},
};

// The paths the mode's command line names for it to write, by the table
// above.
std::vector<std::string> writtenPathsOf(Mode mode, const Arguments& args);

struct Launch {
    // "--version" anywhere: print the version and stop; nothing else is decided.
    bool version = false;
    // No tool option present.
    bool normalMode = true;
    // --db, else DB, else the default database; a named one is made
    // absolute against the working folder and normalised ("./a/../x" is
    // "<folder>/x").
    std::string dbPath;
    // Whether the data-folder move decides the path: normal mode with no
    // database named by option or environment.
    bool moveData = false;
    // SECRETS: a file that replaces the system's secret store.
    std::optional<std::string> secretsPath;
    // NOW, when it reads as an internet date-time: the frozen clock.
    std::optional<stillbrook::Moment> now;
    // The mode word of every log line: "app", "mcp", "check-due" or "cli".
    std::string logMode = "app";
    // Whether the process writes a log at all.
    bool writesLog = true;
    Mode mode = Mode::window;

    bool operator==(const Launch&) const = default;
};

// The start-up's decision. `defaultDbPath` is the default database file.
Launch decide(const Arguments& args, const Environment& env, const std::string& defaultDbPath);

// The mode the dispatch runs: the first row of the table whose condition holds.
Mode dispatch(const Arguments& args);

// --bench runs only on a copy: --db must name a file other than the default
// database, both compared as absolute, normalised paths.
bool benchAllowed(const Arguments& args, const std::string& defaultDbPath);

// Whether the executable is an installed program (in a "bin" folder, as a
// package or a user's install puts it) rather than one run from its build
// folder: only an installed program replaces the former product's agent.
bool installedProgram(const std::filesystem::path& executable);

// The log folder: "logs" beside the database file in normal mode (beside
// the file a link leads to, so every spelling of one database has one log),
// the tool-run log folder of the home otherwise.
std::filesystem::path logFolder(bool normalMode, const std::string& dbPath,
                                const std::filesystem::path& home);

}  // namespace quillmere
