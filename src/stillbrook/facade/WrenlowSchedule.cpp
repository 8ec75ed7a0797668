// The automatic-check scheduler: which apps are due, which must wait, and
// starting their runs from the window's timer or the background agent.
#include <algorithm>
#include <set>
#include <thread>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

namespace {

constexpr auto followPause = std::chrono::milliseconds(250);

// Seconds since the last check after which an app is due again.
std::optional<double> dueAfter(AutoCheck frequency) {
    switch (frequency) {
        case AutoCheck::daily:
            return 82800;
        case AutoCheck::weekly:
            return 601200;
        case AutoCheck::biweekly:
            return 1206000;
        case AutoCheck::monthly:
            return 2588400;
        default:
            return std::nullopt;
    }
}

// An ISO-8601 moment, else a day read as its local midnight.
std::optional<Moment> lastCheckTime(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    if (auto moment = Clock::parseISO(*text)) return moment;
    return Clock::parseDay(*text);
}

double secondsSince(Moment earlier, Moment now) {
    return std::chrono::duration<double>(now - earlier).count();
}

int kindOrder(AppKind kind) {
    switch (kind) {
        case AppKind::mine:
            return 0;
        case AppKind::competitor:
            return 1;
        case AppKind::brainstorm:
            return 2;
    }
    return 3;
}

// An index probe is a job of kind "check" without run parameters: no run.
bool checksApp(const Job& job) {
    return (job.kind == "check" && job.params) || job.kind == "firstrun";
}

// A run that did not fail by itself: its process was killed, crashed or shut
// down (the reaper's message), or a backup taken while it ran was restored.
// Such a run is resumed at the next due check, never held.
bool interrupted(const Job& job) {
    return job.status == "failed" && job.message && job.message->rfind("Interrupted (", 0) == 0;
}

}  // namespace

std::vector<TrackedApp> Wrenlow::dueApps(Moment now) {
    auto settings = repo_->settings();
    std::vector<TrackedApp> due;
    for (auto& app : repo_->apps()) {
        if (app.kind == AppKind::brainstorm && app.autoCheck == AutoCheck::default_) continue;
        AutoCheck frequency = app.autoCheck == AutoCheck::default_ ? settings.autoCheck : app.autoCheck;
        auto after = dueAfter(frequency);
        if (!after) continue;
        auto last = lastCheckTime(app.lastChecked);
        if (last && secondsSince(*last, now) < *after) continue;
        bool hasCells = false;
        try {
            hasCells = hasCheckTargets(app.id);
        } catch (const std::exception& error) {
            Log::warn("due checks: the phrases of app " + std::to_string(app.id) +
                      " could not be read; it is not checked now: " + PlainError::describe(error));
        }
        if (hasCells) due.push_back(std::move(app));
    }
    std::stable_sort(due.begin(), due.end(), [](const TrackedApp& a, const TrackedApp& b) {
        if (kindOrder(a.kind) != kindOrder(b.kind)) return kindOrder(a.kind) < kindOrder(b.kind);
        auto ta = lastCheckTime(a.lastChecked).value_or(Moment::min());
        auto tb = lastCheckTime(b.lastChecked).value_or(Moment::min());
        if (ta != tb) return ta < tb;
        return a.id < b.id;
    });
    return due;
}

std::optional<std::string> Wrenlow::autoCheckHold(std::int64_t appId, Moment now) {
    repo_->reapOrphanJobs();
    auto active = repo_->jobs(appId, true, 100);
    if (std::any_of(active.begin(), active.end(), checksApp)) return "A check of this app is already running";
    auto newestRun = repo_->newestCheckRun(appId);
    if (!newestRun) return std::nullopt;
    const Job& newest = *newestRun;
    auto ended = Clock::parseISO(newest.finished.value_or(newest.created));
    double since = ended ? secondsSince(*ended, now) : 1e18;
    if (newest.status == "stopped" && since < stoppedRunQuietSeconds)
        return "Stopped by you less than an hour ago";
    // Without this hold a run that keeps failing (a changed page, a long
    // outage) would start again at every tick of the timer.
    if (newest.status == "failed" && !interrupted(newest) && since < failedRunQuietSeconds)
        return "The last check of this app failed less than an hour ago";
    return std::nullopt;
}

std::int64_t Wrenlow::startDueRun(const TrackedApp& app) {
    if (auto resumable = repo_->resumableJob(app.id, "ios", 3)) return resumeCheck(resumable->id);
    return startCellRun(
        app.id, CellRunParams{"ios", std::nullopt, std::nullopt, false, Clock::nowISO(), std::nullopt});
}

std::optional<std::int64_t> Wrenlow::startNextDueCheck(Moment now) {
    auto active = repo_->jobs(std::nullopt, true, 100);
    if (std::any_of(active.begin(), active.end(), checksApp)) return std::nullopt;
    for (const auto& app : dueApps(now)) {
        std::optional<std::string> hold;
        try {
            hold = autoCheckHold(app.id, now);
        } catch (const std::exception& error) {
            Log::warn("due checks: whether app " + std::to_string(app.id) +
                      " must wait could not be read; it is checked: " + PlainError::describe(error));
        }
        if (!hold) return startDueRun(app);
    }
    return std::nullopt;
}

int Wrenlow::runDue(Moment now, std::stop_token stop, std::vector<std::int64_t>* started) {
    std::set<std::int64_t> visited;
    int count = 0;
    auto due = dueApps(now);
    for (;;) {
        auto next = std::find_if(due.begin(), due.end(),
                                 [&](const TrackedApp& app) { return !visited.count(app.id); });
        if (next == due.end()) return count;
        TrackedApp app = *next;
        visited.insert(app.id);
        if (auto hold = autoCheckHold(app.id, now)) {
            Log::info("check-due skips app " + std::to_string(app.id) + ": " + *hold);
            due = dueApps(now);
            continue;
        }
        std::int64_t jobId = startDueRun(app);
        // Another process (a second check-due, a window) may have started
        // the same run since the hold was read; the start then answers with
        // that run, which is the other process's to follow and count.
        if (!repo_->jobOfThisProcess(jobId)) {
            Log::info("check-due leaves app " + std::to_string(app.id) + " to run #" + std::to_string(jobId) +
                      " of another process");
            due = dueApps(now);
            continue;
        }
        // Followed through its row; when this process's worker has ended but
        // the row still reads active, its final write failed (logged by the
        // worker) and waiting longer would never end.
        for (;;) {
            bool ours = runsJob(jobId);
            auto job = repo_->job(jobId);
            if (!job || !job->isActive()) break;
            if (!ours) break;
            if (stop.stop_requested()) throw CancellationError();
            std::this_thread::sleep_for(followPause);
        }
        count += 1;
        if (started) started->push_back(jobId);
        due = dueApps(now);
    }
}

}  // namespace stillbrook
