#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "quillmere/app/CommandModes.h"
#include "stillbrook/alerts/DesktopAlerts.h"
#include "stillbrook/facade/BackgroundWork.h"
#include "stillbrook/facade/CheckWork.h"
#include "stillbrook/facade/KeywordWork.h"
#include "stillbrook/facade/SettingsWork.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/mcp/RunMCP.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Job.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/store/HTTP.h"

namespace quillmere {

namespace {

using stillbrook::PlainError::describe;

std::string appName(stillbrook::Wrenlow& core, std::optional<std::int64_t> appId) {
    if (!appId) return "?";
    try {
        if (auto app = core.keywords().app(*appId)) return app->name;
    } catch (const std::exception& error) {
        // The line names the app "?" as it does an app that is gone.
        stillbrook::Log::warn("check-due: app " + std::to_string(*appId) + " not read: " + describe(error));
    }
    return "?";
}

}  // namespace

std::unique_ptr<stillbrook::Wrenlow> CommandModes::openCore(const StartUp& start) {
    auto core = stillbrook::Wrenlow::open(start.dbPath, start.secrets);
    // Headless modes notify too: the background check has no window, and a
    // rank change it finds should still reach the user. Posting waits for the
    // notification service (bounded), so nothing is in flight at exit. These
    // processes end: a click reaches a window only the desktop's way of
    // notifying for the application, and names this database, so that the
    // window that takes it opens the app here (handing it on to the window
    // on this database, or starting one, when it serves another).
    core->alertSink = stillbrook::DesktopAlerts::sink(stillbrook::platform::notifyApplication, start.dbPath);
    return core;
}

int CommandModes::mcp(const StartUp& start) {
    // The server owns the process from here and ends it. Posting a
    // notification waits for the service itself (bounded), so nothing is
    // left in flight to wait for once input has ended.
    stillbrook::MCP::runMCPServer([&start] { return openCore(start); }, start.err);
}

int CommandModes::checkDue(const StartUp& start) {
    std::unique_ptr<stillbrook::Wrenlow> core;
    try {
        core = openCore(start);
    } catch (const std::exception& error) {
        start.err << "tessarine: " << describe(error) << std::endl;
        return 1;
    }
    // The wall-clock time of the run, also when the clock is frozen.
    auto wallClock =
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    start.out << stillbrook::Clock::isoText(wallClock) << " check-due on " << start.dbPath << std::endl;

    // Only the runs this process started: another check-due going at the
    // same time starts, follows and lists its own.
    std::vector<std::int64_t> started;
    int ran = 0;
    try {
        ran = core->checks().runDue(stillbrook::Clock::now(), {}, &started);
    } catch (const std::exception& error) {
        start.out << describe(error) << std::endl;
        return 1;
    }
    // The run chose its frequencies from the defaults: the output says so.
    if (auto notice = core->setup().takeSettingsNotice()) start.out << *notice << std::endl;
    for (std::int64_t id : started) {
        std::optional<stillbrook::Job> job;
        try {
            job = core->background().job(id);
        } catch (const std::exception& error) {
            // The summary leaves out the job it cannot read; the job runs on.
            stillbrook::Log::warn("check-due: job " + std::to_string(id) + " not read: " + describe(error));
        }
        if (!job) continue;
        start.out << "  " << appName(*core, job->appId) << ": " << job->status << " \u00b7 "
                  << job->message.value_or("") << std::endl;
    }
    start.out << "Checked " << stillbrook::counted(ran, "due app") << std::endl;
    return 0;
}

}  // namespace quillmere
