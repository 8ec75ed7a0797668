#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "quillmere/app/CommandModes.h"
#include "quillmere/services/AppBus.h"
#include "stillbrook/agent/CheckDueAgent.h"
#include "stillbrook/alerts/DesktopAlerts.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/data/DataWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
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

// Between two tries of a step that met another process's lock (each try
// itself waits out the busy time-out first).
constexpr std::chrono::seconds lockRetryPause{1};
// The least time the background check stays to write the end of a run that
// the lock stopped.
constexpr std::chrono::seconds endWriteWait{60};

std::string waitedText(std::chrono::seconds bound) {
    if (bound.count() >= 60 && bound.count() % 60 == 0)
        return stillbrook::counted(bound.count() / 60, "minute");
    return stillbrook::counted(bound.count(), "second");
}

// Runs the step again while another process holds the write lock, until
// the deadline; the lock's failure past it goes on to the caller. Says once
// that the check waits.
template <typename Step>
auto outwaitingTheLock(const StartUp& start, std::chrono::steady_clock::time_point deadline, bool& told,
                       Step&& step) -> decltype(step()) {
    for (;;) {
        try {
            return step();
        } catch (const std::exception& error) {
            if (!stillbrook::DataWork::lockHeldElsewhere(error) ||
                std::chrono::steady_clock::now() >= deadline)
                throw;
            if (!told) {
                start.out << "Another Tessarine process is writing to the database; the check waits for it."
                          << std::endl;
                told = true;
            }
            stillbrook::Log::info("check-due waits for another process's write lock: " + describe(error));
            std::this_thread::sleep_for(lockRetryPause);
        }
    }
}

}  // namespace

std::string CommandModes::nextTimerRun(std::chrono::system_clock::time_point after) {
    static_assert(std::string_view(stillbrook::CheckDueAgent::calendar) == "*-*-* 00/6:00:00",
                  "the next run is told for the timer's own calendar");
    const std::time_t at = std::chrono::system_clock::to_time_t(after);
    std::tm local{};
    localtime_r(&at, &local);
    const int hour = (local.tm_hour / 6 + 1) * 6 % 24;
    return fmt::format("{:02}:00", hour);
}

std::unique_ptr<stillbrook::Wrenlow> CommandModes::openCore(const StartUp& start) {
    // Headless modes notify too: the background check has no window, and a
    // rank change it finds should still reach the user. Posting waits for the
    // notification service (bounded), so nothing is in flight at exit. These
    // processes end: a click reaches a window only the desktop's way of
    // notifying for the application, and names this database, so that the
    // window that takes it opens the app here (handing it on to the window
    // on this database, or starting one, when it serves another).
    return stillbrook::Wrenlow::open(
        start.dbPath, start.secrets, {},
        stillbrook::DesktopAlerts::sink(stillbrook::platform::notifyApplication, start.dbPath));
}

int CommandModes::mcp(const StartUp& start) {
    // The server owns the process from here and ends it. Posting a
    // notification waits for the service itself (bounded), so nothing is
    // left in flight to wait for once input has ended.
    stillbrook::MCP::runMCPServer([&start] { return openCore(start); }, start.err);
}

int CommandModes::checkDue(const StartUp& start) {
    return checkDue(start, lockBoundOf(start.env));
}

std::chrono::seconds CommandModes::lockBoundOf(const Environment& env) {
    // Whole seconds, 1 or more; anything else is the usual bound.
    const auto given = envValue(env, lockBoundVariable);
    if (!given || given->empty() || given->size() > 6 ||
        !std::all_of(given->begin(), given->end(), [](char c) { return c >= '0' && c <= '9'; }))
        return checkDueLockBound;
    const long seconds = std::stol(*given);
    return seconds >= 1 ? std::chrono::seconds(seconds) : checkDueLockBound;
}

int CommandModes::checkDue(const StartUp& start, std::chrono::seconds lockBound,
                           const std::function<std::chrono::system_clock::time_point()>& wallClock) {
    // A window's or an agent's write holds the lock for seconds, and such a
    // wait is waited out; only a lock held past the bound ends the run,
    // saying so and when the timer tries again.
    const auto deadline = std::chrono::steady_clock::now() + lockBound;
    bool told = false;
    auto gaveUp = [&](const std::exception& error) {
        if (!stillbrook::DataWork::lockHeldElsewhere(error)) return describe(error);
        return "Another Tessarine process held the database for over " + waitedText(lockBound) +
               ", so the background check stopped without checking the apps still due; it tries again at its "
               "next run, at about " +
               nextTimerRun(wallClock()) + ".";
    };
    std::unique_ptr<stillbrook::Wrenlow> core;
    try {
        core = outwaitingTheLock(start, deadline, told, [&] { return openCore(start); });
    } catch (const std::exception& error) {
        start.err << "tessarine: " << gaveUp(error) << std::endl;
        return 1;
    }
    // A lock met in the middle of a run is waited out as long as one met at
    // its start: the run keeps what the store answered until it is stored.
    core->checks().setLockBound(lockBound);
    // Worked out as the run stops: a run that waited past a start of the
    // timer is run again only at the one after it.
    core->checks().setLockRetry([wallClock] {
        return "the background check tries again at its next run, at about " + nextTimerRun(wallClock());
    });
    // The wall-clock time of the run, also when the clock is frozen.
    const auto began = std::chrono::time_point_cast<std::chrono::microseconds>(wallClock());
    start.out << stillbrook::Clock::isoText(began) << " check-due on " << start.dbPath << std::endl;

    // Only the runs this process started: another check-due going at the
    // same time starts, follows and lists its own. A try that met the lock
    // before claiming an app wrote nothing; the next one reads what is due
    // afresh. A run that gave up on the lock past the bound ends the walk.
    std::vector<std::int64_t> started;
    int ran = 0;
    std::optional<std::string> stopped;
    try {
        outwaitingTheLock(start, deadline, told,
                          [&] { ran += core->checks().runDue(stillbrook::Clock::now(), {}, &started); });
    } catch (const std::exception& error) {
        stopped = gaveUp(error);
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
    // A run stopped by the lock could not write its end either: the process
    // stays until the row says how it ended, so that no row is left
    // "running" behind it; as long again as it waited at most, and at least
    // a minute (the write itself waits out the busy time-out on each try).
    if (!core->background().endsWritten()) {
        const auto until = std::chrono::steady_clock::now() + std::max(lockBound, endWriteWait);
        while (!core->background().endsWritten() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(lockRetryPause);
        if (!core->background().endsWritten())
            stillbrook::Log::warn(
                "check-due: a run's end is still not written as it quits; the next start "
                "marks it ended");
    }
    if (stopped) {
        // What was started is listed above; why the rest was not goes where
        // every failure of the command line goes.
        start.err << "tessarine: " << *stopped << std::endl;
        return 1;
    }
    start.out << "Checked " << stillbrook::counted(ran, "due app") << std::endl;
    return 0;
}

}  // namespace quillmere
