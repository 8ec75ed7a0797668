#include "quillmere/app/Launch.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "stillbrook/db/DataHome.h"
#include "stillbrook/facade/data/DataWork.h"

namespace quillmere {

namespace {

auto firstOccurrence(const Arguments& args, std::string_view name) {
    return std::find(args.begin(), args.end(), name);
}

bool anyToolOption(const Arguments& args) {
    return std::any_of(std::begin(toolOptions), std::end(toolOptions),
                       [&](std::string_view option) { return hasOption(args, option); });
}

std::string logModeFor(const Arguments& args) {
    if (hasOption(args, "--mcp")) return "mcp";
    if (hasOption(args, "--check-due")) return "check-due";
    if (hasOption(args, "--ai-status") || hasOption(args, "--ai-test")) return "cli";
    if (hasOption(args, "--update-probe")) return "cli";
    return "app";
}

// The snapshot, benchmark, icon and reporting tools write no log, unless an
// option that logs is present as well.
bool logsFor(const Arguments& args, bool normalMode) {
    if (normalMode) return true;
    for (std::string_view option : {"--mcp", "--check-due", "--ai-status", "--ai-test", "--update-probe"}) {
        if (hasOption(args, option)) return true;
    }
    return false;
}

// The path as the system takes it. Its folder is resolved by the system:
// "f/b/../x" where b is a link to another folder is x beside that folder's
// target, as the shell and sqlite3 open it, never f/x as a lexical reading
// has it. The file's own name is kept, so a link to the database is named as
// given; a part still to be made is taken as written. "f/b/../x" where b is
// not there names no file for the system, so it is kept as written, for the
// database to refuse by what it is, never read as f/x.
std::filesystem::path standardized(const std::string& path) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    // "a/b/" and "a/b" name the same file.
    std::string text = absolute.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    const std::filesystem::path whole(text);
    if (stillbrook::DataWork::folderLeftByDots(whole)) {
        std::filesystem::path kept;
        for (const auto& part : whole)
            if (part != "." && !part.empty()) kept /= part;
        return kept;
    }
    const auto name = whole.filename();
    if (name.empty() || name == "." || name == "..") {
        auto resolved = std::filesystem::weakly_canonical(whole, ec);
        if (ec) resolved = whole.lexically_normal();
        if (!resolved.has_filename() && resolved.has_parent_path() && resolved != resolved.root_path())
            resolved = resolved.parent_path();
        return resolved;
    }
    auto folder = std::filesystem::weakly_canonical(whole.parent_path(), ec);
    if (ec) return whole.lexically_normal();
    return folder / name;
}

}  // namespace

bool hasOption(const Arguments& args, std::string_view name) {
    return firstOccurrence(args, name) != args.end();
}

std::optional<std::string> optionValue(const Arguments& args, std::string_view name) {
    auto it = firstOccurrence(args, name);
    if (it == args.end() || std::next(it) == args.end()) return std::nullopt;
    return *std::next(it);
}

std::size_t argumentsAfter(const Arguments& args, std::string_view name) {
    auto it = firstOccurrence(args, name);
    if (it == args.end()) return 0;
    return static_cast<std::size_t>(std::distance(std::next(it), args.end()));
}

std::vector<std::string> writtenPathsOf(Mode mode, const Arguments& args) {
    std::vector<std::string> paths;
    for (const auto& written : writtenPaths) {
        if (written.mode != mode) continue;
        auto it = firstOccurrence(args, written.option);
        if (it == args.end() || std::size_t(std::distance(it, args.end())) <= written.position) continue;
        std::string path = *(it + std::ptrdiff_t(written.position)) + std::string(written.beside);
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(std::move(path));
    }
    return paths;
}

std::optional<std::string> envValue(const Environment& env, std::string_view name) {
    for (std::string_view prefix : {"TESSARINE_", "QUILLMERE_"}) {
        auto it = env.find(std::string(prefix) + std::string(name));
        if (it == env.end()) continue;
        if (it->second.empty()) return std::nullopt;
        return it->second;
    }
    return std::nullopt;
}

std::optional<std::int64_t> wholeNumber(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    std::string_view digits = *text;
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '+') return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

double flushSeconds(const Arguments& args) {
    constexpr double fallback = 45;
    auto text = optionValue(args, "--telemetry-flush");
    if (!text || text->empty()) return fallback;
    std::string_view digits = *text;
    if (digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return fallback;
    // "inf" and "nan" read as numbers, but a wait must end.
    if (!std::isfinite(value)) return fallback;
    return value;
}

Mode dispatch(const Arguments& args) {
    if (hasOption(args, "--mcp")) return Mode::mcp;
    if (hasOption(args, "--check-due")) return Mode::checkDue;
    if (argumentsAfter(args, "--asc-read") >= 3) return Mode::ascRead;
    if (hasOption(args, "--appleads-read") || hasOption(args, "--appleads-calibrate")) return Mode::appleAds;
    if (hasOption(args, "--update-probe")) return Mode::updateProbe;
    if (hasOption(args, "--crash-test")) return Mode::crashTest;
    if (hasOption(args, "--telemetry-flush")) return Mode::telemetryFlush;
    if (hasOption(args, "--ai-status") || hasOption(args, "--ai-test")) return Mode::aiStatus;
    if (wholeNumber(optionValue(args, "--b6b-optimize-flow"))) return Mode::optimizeFlow;
    if (argumentsAfter(args, "--render-icon") >= 1) return Mode::renderIcon;
    if (hasOption(args, "--bench")) return Mode::bench;
    if (argumentsAfter(args, "--snapshot") >= 2) return Mode::snapshot;
    return Mode::window;
}

bool benchAllowed(const Arguments& args, const std::string& defaultDbPath) {
    auto db = optionValue(args, "--db");
    if (!db || db->empty()) return false;
    // Compared as the system reads them and by their words alone: a
    // spelling that names no file for the system is refused all the same.
    return standardized(*db) != standardized(defaultDbPath) &&
           standardized(*db).lexically_normal() != standardized(defaultDbPath).lexically_normal();
}

Launch decide(const Arguments& args, const Environment& env, const std::string& defaultDbPath) {
    Launch launch;
    if (hasOption(args, "--version")) {
        launch.version = true;
        return launch;
    }
    launch.normalMode = !anyToolOption(args);
    auto named = optionValue(args, "--db");
    if (!named) named = envValue(env, "DB");
    // Made absolute here, where the working folder is this process's own:
    // the path goes to a running window (another process, another folder)
    // to be compared there, and to the log.
    launch.dbPath = named && !named->empty() ? standardized(*named).string() : named.value_or(defaultDbPath);
    launch.moveData = launch.normalMode && !named;
    launch.secretsPath = envValue(env, "SECRETS");
    if (auto now = envValue(env, "NOW")) launch.now = stillbrook::Clock::parseISO(*now);
    launch.logMode = logModeFor(args);
    launch.writesLog = logsFor(args, launch.normalMode);
    launch.mode = dispatch(args);
    return launch;
}

bool installedProgram(const std::filesystem::path& executable) {
    return executable.is_absolute() && executable.has_filename() &&
           executable.parent_path().filename() == "bin";
}

std::filesystem::path logFolder(bool normalMode, const std::string& dbPath,
                                const std::filesystem::path& home) {
    if (normalMode) return stillbrook::DataWork::folderOfDatabase(dbPath) / "logs";
    return stillbrook::DataHome::cliLogFolder(home);
}

}  // namespace quillmere
