// The automatic-check scheduler: which apps are due, which must wait, and
// starting their runs from the window's timer or the background agent.
#include <algorithm>
#include <set>
#include <thread>

#include "stillbrook/agent/CheckDueAgent.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/store/TimeSource.h"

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
    return secondsBetween(earlier, now);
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

// Every check job counts, a run, a keyword check or an index read alike:
// an automatic run never starts beside any of them.
bool checksApp(const Job& job) {
    return job.kind == "check" || job.kind == "firstrun";
}

}  // namespace

std::vector<TrackedApp> CheckWork::dueApps(Moment now) {
    auto settings = settingRows_.settingsOrDefaults();
    std::vector<TrackedApp> due;
    for (auto& app : appRows_.apps()) {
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

std::optional<std::string> CheckWork::autoCheckHold(std::int64_t appId, Moment now) {
    jobRows_.reapOrphanJobs();
    auto active = background_.jobs(appId, true, 100);
    if (std::any_of(active.begin(), active.end(), checksApp)) return "A check of this app is already running";
    auto sinceEnd = [&](const Job& job) {
        auto ended = Clock::parseISO(job.finished.value_or(job.created));
        return ended ? secondsSince(*ended, now) : 1e18;
    };
    // Whatever the user stopped last, a run or a keyword check, holds the
    // app's automatic runs; a newer check that was not stopped ends the hold.
    // A run that stopped because another program held the database was not
    // stopped by the user, and holds nothing.
    auto byLock = [](const Job& job) { return job.message && job.message->starts_with(lockHeldOpening); };
    if (auto newest = background_.ownView(jobRows_.newestCheckJob(appId));
        newest && newest->status == "stopped" && !byLock(*newest) &&
        sinceEnd(*newest) < stoppedRunQuietSeconds)
        return "Stopped by you less than an hour ago";
    // A failed run holds nothing: it counts as a run, and the next due
    // check tries the app again like any other.
    return std::nullopt;
}

std::int64_t CheckWork::startDueRun(const TrackedApp& app) {
    if (auto resumable = jobRows_.resumableJob(app.id, "ios", 3)) return resumeCheck(resumable->id);
    return startCellRun(
        app.id, CellRunParams{"ios", std::nullopt, std::nullopt, false, Clock::nowISO(), std::nullopt});
}

std::optional<std::int64_t> CheckWork::startNextDueCheck(Moment now) {
    // A tick with nothing due takes no write lock.
    if (dueApps(now).empty()) return std::nullopt;
    // Choosing the app and creating its run share one write transaction, so
    // no other process (a second window, a background check) starts a run
    // between the test and the insert, nor finishes one behind a stale list.
    return db_->transaction([&]() -> std::optional<std::int64_t> {
        auto active = background_.jobs(std::nullopt, true, 100);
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
    });
}

int CheckWork::runDue(Moment now, std::stop_token stop, std::vector<std::int64_t>* started) {
    std::set<std::int64_t> visited;
    int count = 0;
    for (;;) {
        auto due = dueApps(now);
        if (std::all_of(due.begin(), due.end(), [&](const TrackedApp& app) { return visited.count(app.id); }))
            return count;  // nothing left: no write lock taken
        // The due list is read again, the app chosen and its run created in one
        // write transaction: a list read before another process finished a
        // run of an app would otherwise check that app a second time.
        auto claimed = db_->transaction([&]() -> std::optional<std::pair<std::int64_t, std::int64_t>> {
            for (const auto& app : dueApps(now)) {
                if (!visited.insert(app.id).second) continue;
                if (auto hold = autoCheckHold(app.id, now)) {
                    Log::info("check-due skips app " + std::to_string(app.id) + ": " + *hold);
                    continue;
                }
                return std::pair{app.id, startDueRun(app)};
            }
            return std::nullopt;
        });
        if (!claimed) return count;
        const auto [appId, jobId] = *claimed;
        // A start answers with a going run of the same cells instead of a new
        // one; such a run is the other process's to follow and count.
        if (!jobRows_.jobOfThisProcess(jobId)) {
            Log::info("check-due leaves app " + std::to_string(appId) + " to run #" + std::to_string(jobId) +
                      " of another process");
            continue;
        }
        // Followed through its row, or through what this process knows of
        // its end when its final write failed (a full disk): waiting for the
        // row alone would then never end.
        for (;;) {
            bool ours = background_.runsJob(jobId);
            auto job = background_.job(jobId);
            if (!job || !job->isActive()) break;
            if (!ours) break;
            if (stop.stop_requested()) throw CancellationError();
            std::this_thread::sleep_for(followPause);
        }
        count += 1;
        if (started) started->push_back(jobId);
        if (auto lockError = lockWait_.takeGiveUp(jobId)) std::rethrow_exception(*lockError);
    }
}

void CheckWork::applyBackgroundChecks(bool on, const std::string& executable,
                                      const std::filesystem::path& home,
                                      const std::function<int(const std::vector<std::string>&)>& runner) {
    CheckDueAgent::applySetting(settingRows_, on, executable, db_->path(), home, runner);
}

}  // namespace stillbrook
