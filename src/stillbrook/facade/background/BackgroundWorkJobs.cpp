// Background jobs: the row is the channel between processes, the worker
// thread and its stop source belong to the process that started the job.
#include <chrono>
#include <exception>
#include <set>
#include <thread>

#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/private/JobBook.h"
#include "stillbrook/facade/private/Presence.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"

namespace stillbrook {

namespace {

constexpr auto pollPause = std::chrono::milliseconds(500);
// How often a job's end that its row could not take is written again.
constexpr auto mendPause = std::chrono::seconds(1);

// The final message of a job whose app was removed while it ran.
constexpr const char* removedAppMessage = "Stopped: the app was removed.";

std::string jobName(std::int64_t id, const std::string& kind) {
    return "job #" + std::to_string(id) + " " + kind;
}

// id:status:progress of each active job, in order.
std::vector<std::string> signatures(const std::vector<Job>& jobs) {
    std::vector<std::string> out;
    for (const auto& job : jobs)
        out.push_back(std::to_string(job.id) + ":" + job.status + ":" + std::to_string(job.progress));
    return out;
}

}  // namespace

std::int64_t BackgroundWork::startJob(std::optional<std::int64_t> app, const std::string& kind, int total,
                                      const std::optional<std::string>& message,
                                      const std::optional<CellRunParams>& params, JobWork work) {
    joinFinishedWorkers();
    // Work for an app that is not there (never added, or removed) starts
    // not at all: its job would end having done nothing.
    if (app) facade::appThere(appRows_, *app, "Nothing was started.");
    return launchJob(app, kind, total, message, params, std::move(work));
}

std::int64_t BackgroundWork::launchJob(std::optional<std::int64_t> app, const std::string& kind, int total,
                                       const std::optional<std::string>& message,
                                       const std::optional<CellRunParams>& params, JobWork work) {
    joinFinishedWorkers();
    // The app is looked at in the transaction that writes the job's row, so
    // another process cannot remove it between the look and the row.
    const std::int64_t id = db_->transaction([&] {
        if (app) facade::appThere(appRows_, *app, "Nothing was started.");
        return jobRows_.createJob(app, kind, total, message, params);
    });
    std::lock_guard guard(jobs_.lock);
    std::stop_source stop;
    jobs_.tasks.emplace(id, facade::JobBook::Task{stop, app, kind});
    // Entered under the lock that the worker takes to leave jobs_.tasks, so its
    // removal always comes after its entry.
    jobs_.workers.emplace(
        id, std::jthread([this, id, kind, app, work = std::move(work), token = stop.get_token()] {
            runJobBody(id, kind, app, work, token);
        }));
    return id;
}

void BackgroundWork::runJobBody(std::int64_t id, const std::string& kind, std::optional<std::int64_t> app,
                                const JobWork& work, std::stop_token stop) {
    std::string name = jobName(id, kind);
    Log::info(name + " started" + (app ? " for app " + std::to_string(*app) : std::string()));
    // Work whose app was removed while it ran (here or by another process)
    // is stopped, whatever its last write made of it: a listing read or a
    // reading of a removed app is not a failure of the run. Work asked for
    // an app that was never there ends as its own work says.
    auto appExists = [&] {
        try {
            return app && appRows_.app(*app).has_value();
        } catch (const std::exception&) {
            // An unreadable app counts as there: a failed read never turns a
            // run's own outcome into "app removed".
            return true;
        }
    };
    const bool appAtStart = app && appExists();
    auto appRemoved = [&] { return appAtStart && !appExists(); };
    // A stop of this process (Stop while the row could not take the flag,
    // or the facade closing) counts like the row's flag.
    auto stopAsked = [&] {
        if (stop.stop_requested()) return true;
        try {
            return jobRows_.stopRequested(id);
        } catch (const std::exception& error) {
            Log::warn(name + ": its stop flag could not be read, so it ends as its work says: " +
                      PlainError::describe(error));
            return false;
        }
    };
    bool written = true;
    try {
        std::optional<std::string> result = work(id, stop);
        bool stopped = stopAsked();
        if (appRemoved()) {
            written = finishJob(id, removedAppMessage, "stopped");
            Log::info(name + " stopped: its app was removed");
        } else {
            std::string message = result ? *result : (stopped ? "Stopped" : "Done");
            written = finishJob(id, message, stopped ? "stopped" : "done");
            Log::info(name + (stopped ? " stopped: " : " done: ") + (result ? *result : std::string()));
        }
    } catch (const CancellationError&) {
        written = finishJob(id, appRemoved() ? removedAppMessage : "Stopped", "stopped");
        Log::info(name + " stopped");
    } catch (const WorkStopped& stopped) {
        const std::string sentence = PlainError::describe(stopped);
        written = finishJob(id, appRemoved() ? removedAppMessage : sentence, "stopped");
        Log::warn(name + " stopped: " + sentence);
    } catch (const std::exception& error) {
        std::string sentence = PlainError::describe(error);
        if (appRemoved()) {
            written = finishJob(id, removedAppMessage, "stopped");
            Log::info(name + " stopped: its app was removed (" + sentence + ")");
        } else {
            written = finishJob(id, sentence, "failed");
            Log::error(name + " failed: " + sentence);
        }
    } catch (...) {
        std::string sentence = PlainError::describe(std::current_exception());
        written = finishJob(id, sentence, "failed");
        Log::error(name + " failed: " + sentence);
    }
    std::unique_lock guard(jobs_.lock);
    jobs_.tasks.erase(id);
    if (!written) mendJobRow(id, guard);
}

// The row's last two writes. A failure leaves the row active: its end is kept
// in memory before the worker leaves jobs_.tasks, so this process shows the job
// ended at once (jobs(), waiters, Stop), and the worker writes it again
// until the row takes it; a later start of the program reaps the row when
// this process quits first.
bool BackgroundWork::finishJob(std::int64_t id, const std::string& message, const std::string& status) {
    try {
        jobRows_.updateJob(id, std::nullopt, std::nullopt, message, status);
        return true;
    } catch (const std::exception& error) {
        Log::error("job #" + std::to_string(id) +
                   " final status not written: " + PlainError::describe(error));
    }
    std::lock_guard guard(jobs_.lock);
    jobs_.unwrittenEnds[id] = facade::JobBook::JobEnd{message, status, Clock::nowISO()};
    return false;
}

void BackgroundWork::mendJobRow(std::int64_t id, std::unique_lock<std::mutex>& guard) {
    while (jobs_.unwrittenEnds.count(id)) {
        const bool last = jobs_.mendWake.wait_for(guard, mendPause, [this] { return jobs_.closing; });
        facade::JobBook::JobEnd end = jobs_.unwrittenEnds.at(id);
        guard.unlock();
        bool landed = false;
        try {
            jobRows_.updateJob(id, std::nullopt, std::nullopt, end.message, end.status);
            landed = true;
            Log::info("job #" + std::to_string(id) + " final status written after all: " + end.status);
        } catch (const std::exception& error) {
            // Tried again after the pause; the first failure was logged.
            if (last)
                Log::warn("job #" + std::to_string(id) +
                          " final status still not written as the program closes; the next start marks "
                          "it ended: " +
                          PlainError::describe(error));
        }
        guard.lock();
        if (landed) jobs_.unwrittenEnds.erase(id);
        if (last) return;
    }
}

void BackgroundWork::joinFinishedWorkers() {
    std::vector<std::jthread> finished;
    {
        std::lock_guard guard(jobs_.lock);
        for (auto it = jobs_.workers.begin(); it != jobs_.workers.end();) {
            // A worker still writing its end again is left running.
            if (jobs_.tasks.count(it->first) == 0 && jobs_.unwrittenEnds.count(it->first) == 0) {
                finished.push_back(std::move(it->second));
                it = jobs_.workers.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined outside the lock: each has left jobs_.tasks and only returns now.
}

int BackgroundWork::stopJobs(std::optional<std::int64_t> app, const std::optional<std::string>& kind) {
    std::optional<int> flagged;
    std::exception_ptr failure;
    try {
        flagged = jobRows_.requestStop(app, kind);
    } catch (const std::exception& error) {
        failure = std::current_exception();
        Log::warn("stop: the stop flags not written; this process's own jobs are stopped all the same: " +
                  PlainError::describe(error));
    }
    // This process's own jobs stop through their stop sources, whether or
    // not their rows took the flag.
    std::set<std::int64_t> own;
    {
        std::lock_guard guard(jobs_.lock);
        for (auto& [id, task] : jobs_.tasks) {
            if (app && task.app != app) continue;
            if (kind && task.kind != *kind) continue;
            task.stop.request_stop();
            own.insert(id);
        }
    }
    std::set<std::int64_t> others;
    try {
        for (const auto& job : jobs(app, true, 100))
            if ((!kind || job.kind == *kind) && !own.count(job.id)) others.insert(job.id);
    } catch (const std::exception& error) {
        // Without the list only this process's own jobs are known; when the
        // flags were written they reach the others' rows anyway.
        Log::warn("stop: the active jobs not read: " + PlainError::describe(error));
        if (failure) std::rethrow_exception(failure);
    }
    for (auto id : own) ai_->cancel(id);
    for (auto id : others) ai_->cancel(id);
    if (flagged) return *flagged;
    if (own.empty()) std::rethrow_exception(failure);
    if (!others.empty()) {
        // This process's own jobs did stop: the sentence says so, and never
        // that nothing was changed.
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            throw PartlyWrittenError(PlainError::describeAfterPart(error),
                                     "The jobs this Tessarine started were stopped; those another "
                                     "Tessarine process runs go on.");
        }
    }
    return int(own.size());
}

std::vector<Job> BackgroundWork::waitForJobs(std::optional<std::int64_t> app, int seconds) {
    auto active = [&] {
        try {
            return signatures(jobs(app, true, 20));
        } catch (const std::exception&) {
            // Read as nothing active, so the wait ends and the read below
            // answers (or gives nothing) instead of waiting blind.
            return std::vector<std::string>{};
        }
    };
    auto first = active();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::clamp(seconds, 1, 50));
    if (std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(pollPause);
    for (;;) {
        auto now = active();
        if (now != first) break;
        if (now.empty() || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(pollPause);
    }
    try {
        return jobs(app, false, 10);
    } catch (const std::exception& error) {
        Log::warn("Jobs not read after waiting for them: " + PlainError::describe(error));
        return {};
    }
}

bool BackgroundWork::runsJob(std::int64_t jobId) {
    std::lock_guard guard(jobs_.lock);
    return jobs_.tasks.count(jobId) > 0;
}

bool BackgroundWork::endsWritten() {
    std::lock_guard guard(jobs_.lock);
    return jobs_.unwrittenEnds.empty();
}

std::optional<Job> BackgroundWork::ownView(std::optional<Job> job) {
    if (!job || !job->isActive()) return job;
    std::lock_guard guard(jobs_.lock);
    auto end = jobs_.unwrittenEnds.find(job->id);
    if (end == jobs_.unwrittenEnds.end()) return job;
    job->status = end->second.status;
    job->message = end->second.message;
    job->finished = end->second.finished;
    return job;
}

std::vector<Job> BackgroundWork::jobs(std::optional<std::int64_t> app, bool active, int limit) {
    std::size_t kept;
    {
        std::lock_guard guard(jobs_.lock);
        kept = jobs_.unwrittenEnds.size();
    }
    // Read a few more when some rows will be left out as ended.
    auto rows = jobRows_.jobs(app, active, limit + (active ? int(kept) : 0));
    std::vector<Job> out;
    for (auto& row : rows) {
        auto job = *ownView(std::move(row));
        if (active && !job.isActive()) continue;
        if (int(out.size()) < limit) out.push_back(std::move(job));
    }
    return out;
}

std::optional<Job> BackgroundWork::job(std::int64_t id) {
    return ownView(jobRows_.job(id));
}

}  // namespace stillbrook
