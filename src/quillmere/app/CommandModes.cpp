#include "quillmere/app/CommandModes.h"
#ifdef TESSARINE_SIGNIN_WINDOW
#include "quillmere/app/SignInLoader.h"
#endif

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <ostream>

#include "quillmere/services/TelemetryBridge.h"
#include "quillmere/services/Updater.h"
#include "quillmere/snapshot/Bench.h"
#include "quillmere/snapshot/OptimizeFlow.h"
#include "quillmere/snapshot/Snapshot.h"
#include "quillmere/theme/TessarineIcon.h"
#include "quillmere/window/WindowStart.h"
#include "stillbrook/agent/CheckDueAgent.h"
#include "stillbrook/db/DataHome.h"
#include "stillbrook/facade/data/DataWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/platform/DatabaseFiles.h"
#include "stillbrook/platform/Files.h"

namespace quillmere {

namespace {

// An installed program replaces the agent of the former product once; a
// failure is logged and the window starts anyway.
void moveFormerAgent() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !installedProgram(executable)) return;
    try {
        stillbrook::CheckDueAgent::migrateLegacy(executable.string(), stillbrook::DataHome::userHome(), true,
                                                 stillbrook::CheckDueAgent::systemctl());
    } catch (const std::exception& failure) {
        stillbrook::Log::warn("check-while-closed agent not moved: " +
                              stillbrook::PlainError::describe(failure));
    }
}

// Qt's off-screen platform asks for the user's runtime folder; without
// XDG_RUNTIME_DIR it warns on standard error in its own words and makes one
// under /tmp. The window and the tools that draw without a display get a
// private folder of their own for the run instead, removed when it ends.
class RuntimeFolder {
public:
    RuntimeFolder() {
        const char* given = std::getenv("XDG_RUNTIME_DIR");
        if (given && *given) return;
        std::error_code error;
        const auto temp = std::filesystem::temp_directory_path(error);
        std::string pattern =
            ((error ? std::filesystem::path("/tmp") : temp) / "tessarine-runtime-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;
        made_ = pattern;
        ::setenv("XDG_RUNTIME_DIR", made_.c_str(), 1);
    }
    ~RuntimeFolder() {
        if (made_.empty()) return;
        ::unsetenv("XDG_RUNTIME_DIR");
        std::error_code error;
        std::filesystem::remove_all(made_, error);
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

private:
    std::string made_;
};

int dispatchMode(Mode mode, const StartUp& start) {
    switch (mode) {
        case Mode::mcp:
            return CommandModes::mcp(start);
        case Mode::checkDue:
            return CommandModes::checkDue(start);
        case Mode::ascRead:
            return CommandModes::ascRead(start);
        case Mode::appleAds:
            return CommandModes::appleAds(start);
        case Mode::updateProbe:
            return UpdateProbe::run(hasOption(start.args, "--install"), start.err);
        case Mode::crashTest:
            return TelemetryBridge::crashTest(start.err);
        case Mode::telemetryFlush:
            return TelemetryBridge::flush(flushSeconds(start.args), start.err);
        case Mode::aiStatus:
            return CommandModes::aiStatus(start);
        case Mode::optimizeFlow:
            return SnapshotB6b::optimizeFlow(
                start.dbPath, *wholeNumber(optionValue(start.args, "--b6b-optimize-flow")), start.out);
        case Mode::renderIcon: {
            const std::string out = *optionValue(start.args, "--render-icon");
            RuntimeFolder runtime;
            // Silent, and status 0 even when the file cannot be written.
            renderIconFile(out);
            return 0;
        }
        case Mode::bench:
            // A link or another spelling of the real database is the real
            // database: the file itself is compared too.
            if (!benchAllowed(start.args, stillbrook::DataWork::defaultDatabasePath()) ||
                Bench::isDefaultDatabase(*optionValue(start.args, "--db"),
                                         stillbrook::DataWork::defaultDatabasePath())) {
                start.err << "--bench needs --db <copy of the database>. It never opens your real data."
                          << std::endl;
                return 2;
            }
            return Bench::mode(
                {*optionValue(start.args, "--db"), wholeNumber(optionValue(start.args, "--app")),
                 Bench::iterationCount(wholeNumber(optionValue(start.args, "--iterations"))),
                 optionValue(start.args, "--out")},
                start.out);
        case Mode::snapshot: {
            RuntimeFolder runtime;
            return CommandModes::snapshot(start);
        }
        case Mode::window: {
            RuntimeFolder runtime;
            return CommandModes::window(start);
        }
    }
    return CommandModes::window(start);
}

}  // namespace

int CommandModes::run(Mode mode, const StartUp& start) {
    try {
        // A mode never writes over a database or one of its side files: the
        // paths its command line names for it to write are told before it
        // opens or draws anything (even the icon, a mode otherwise silent).
        // A device, a pipe or a socket at the name is told then too, in the
        // writer's words: the writer would refuse it only once the work is
        // done. A folder is left to the mode (the composer's files go into
        // one), and the icon stays silent about every write it cannot make.
        for (const auto& out : writtenPathsOf(mode, start.args)) {
            if (stillbrook::platform::DatabaseFiles::writtenOver(out)) {
                start.err << "tessarine: " << stillbrook::platform::DatabaseFiles::writeRefusal(out)
                          << std::endl;
                return 1;
            }
            std::error_code error;
            if (mode == Mode::renderIcon || std::filesystem::is_directory(out, error)) continue;
            if (auto standing = stillbrook::platform::notAFile(out)) {
                start.err << "tessarine: " << *standing << std::endl;
                return 1;
            }
        }
        return dispatchMode(mode, start);
    } catch (const std::exception& error) {
        start.err << "tessarine: " << stillbrook::PlainError::describe(error) << std::endl;
    } catch (...) {
        start.err << "tessarine: " << stillbrook::PlainError::describe(std::current_exception()) << std::endl;
    }
    return 1;
}

int CommandModes::snapshot(const StartUp& start) {
    // The two arguments right after --snapshot, whatever they look like.
    auto at = std::find(start.args.begin(), start.args.end(), "--snapshot");
    Snapshot::Request request;
    request.screen = *(at + 1);
    request.out = *(at + 2);
    request.seed = optionValue(start.args, "--seed").value_or("demo");
    request.light = hasOption(start.args, "--light");
    request.db = optionValue(start.args, "--db");
    request.app = wholeNumber(optionValue(start.args, "--app"));
    request.tab = optionValue(start.args, "--tab");
    request.market = optionValue(start.args, "--market");
    return Snapshot::mode(start.args, request, start.out, start.err);
}

std::optional<std::string> CommandModes::windowRefusal(const Environment& env) {
    auto set = [&](const char* name) {
        auto it = env.find(name);
        return it != env.end() && !it->second.empty();
    };
    if (set("DISPLAY") || set("WAYLAND_DISPLAY")) return std::nullopt;
    return "The window needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set); the command-line "
           "modes, such as --check-due, run without one.";
}

int CommandModes::window(const StartUp& start) {
    if (auto refusal = windowRefusal(start.env)) {
        start.err << "tessarine: " << *refusal << std::endl;
        return 2;
    }
    moveFormerAgent();
    TelemetryBridge::start();
#ifdef TESSARINE_SIGNIN_WINDOW
    // Only the window process may open the web engine of the sign-in window,
    // and only once the window is opened.
    SignInLoader::prepare();
#endif
    return runWindow({start.dbPath, start.secrets, wholeNumber(optionValue(start.args, "--app")),
                      optionValue(start.args, "--tab"), optionValue(start.args, "--clicked"), start.dataMove,
                      start.args.empty()});
}

}  // namespace quillmere
