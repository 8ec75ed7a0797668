// Background jobs: the row is the channel between processes, the worker
// thread and its stop source belong to the process that started the job.
#include <chrono>
#include <set>
#include <thread>

#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"

namespace stillbrook {

namespace {

constexpr auto pollPause = std::chrono::milliseconds(500);
constexpr auto ownStopPause = std::chrono::milliseconds(200);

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

Wrenlow::~Wrenlow() {
    std::map<std::int64_t, std::jthread> workers;
    {
        std::lock_guard guard(lock_);
        for (auto& [id, stop] : tasks_) stop.request_stop();
        workers.swap(workers_);
    }
    for (auto& [id, worker] : workers) ai_->cancel(id);
    workers.clear();  // joins every worker: each writes its own final row first
}

std::int64_t Wrenlow::startJob(std::optional<std::int64_t> app, const std::string& kind, int total,
                               const std::optional<std::string>& message,
                               const std::optional<CellRunParams>& params, JobWork work) {
    joinFinishedWorkers();
    std::int64_t id = repo_->createJob(app, kind, total, message, params);
    std::lock_guard guard(lock_);
    std::stop_source stop;
    tasks_.emplace(id, stop);
    // Entered under the lock that the worker takes to leave tasks_, so its
    // removal always comes after its entry.
    workers_.emplace(id,
                     std::jthread([this, id, kind, app, work = std::move(work), token = stop.get_token()] {
                         runJobBody(id, kind, app, work, token);
                     }));
    return id;
}

void Wrenlow::runJobBody(std::int64_t id, const std::string& kind, std::optional<std::int64_t> app,
                         const JobWork& work, std::stop_token stop) {
    std::string name = jobName(id, kind);
    Log::info(name + " started" + (app ? " for app " + std::to_string(*app) : std::string()));
    // Work whose app was removed while it ran (here or by another process)
    // is stopped, whatever its last write made of it: a listing read or a
    // reading of a removed app is not a failure of the run. Work asked for
    // an app that was never there ends as its own work says.
    auto appExists = [&] {
        try {
            return app && repo_->app(*app).has_value();
        } catch (const std::exception&) {
            // An unreadable app counts as there: a failed read never turns a
            // run's own outcome into "app removed".
            return true;
        }
    };
    const bool appAtStart = app && appExists();
    auto appRemoved = [&] { return appAtStart && !appExists(); };
    try {
        std::optional<std::string> result = work(id, stop);
        bool stopped = repo_->stopRequested(id);
        if (appRemoved()) {
            finishJob(id, removedAppMessage, "stopped");
            Log::info(name + " stopped: its app was removed");
        } else {
            std::string message = result ? *result : (stopped ? "Stopped" : "Done");
            finishJob(id, message, stopped ? "stopped" : "done");
            Log::info(name + (stopped ? " stopped: " : " done: ") + (result ? *result : std::string()));
        }
    } catch (const CancellationError&) {
        finishJob(id, appRemoved() ? removedAppMessage : "Stopped", "stopped");
        Log::info(name + " stopped");
    } catch (const std::exception& error) {
        std::string sentence = PlainError::describe(error);
        if (appRemoved()) {
            finishJob(id, removedAppMessage, "stopped");
            Log::info(name + " stopped: its app was removed (" + sentence + ")");
        } else {
            finishJob(id, sentence, "failed");
            Log::error(name + " failed: " + sentence);
        }
    } catch (...) {
        std::string sentence = PlainError::describe(std::current_exception());
        finishJob(id, sentence, "failed");
        Log::error(name + " failed: " + sentence);
    }
    std::lock_guard guard(lock_);
    tasks_.erase(id);
}

// The row's last two writes. A failure leaves the row active; the worker is
// gone from tasks_ right after, which is how waiters in this process notice,
// and a later process reaps the row.
void Wrenlow::finishJob(std::int64_t id, const std::string& message, const std::string& status) {
    try {
        repo_->updateJob(id, std::nullopt, std::nullopt, message, status);
    } catch (const std::exception& error) {
        Log::error("job #" + std::to_string(id) +
                   " final status not written: " + PlainError::describe(error));
    }
}

void Wrenlow::joinFinishedWorkers() {
    std::vector<std::jthread> finished;
    {
        std::lock_guard guard(lock_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (tasks_.count(it->first) == 0) {
                finished.push_back(std::move(it->second));
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined outside the lock: each has left tasks_ and only returns now.
}

int Wrenlow::stopJobs(std::optional<std::int64_t> app, const std::optional<std::string>& kind) {
    int flagged = repo_->requestStop(app, kind);
    std::vector<std::int64_t> ids;
    for (const auto& job : repo_->jobs(app, true, 100))
        if (!kind || job.kind == *kind) ids.push_back(job.id);
    {
        std::lock_guard guard(lock_);
        for (auto id : ids)
            if (auto it = tasks_.find(id); it != tasks_.end()) it->second.request_stop();
    }
    for (auto id : ids) ai_->cancel(id);
    return flagged;
}

void Wrenlow::stopOwnJobs(double seconds) {
    std::vector<std::int64_t> ids;
    {
        std::lock_guard guard(lock_);
        for (const auto& entry : tasks_) ids.push_back(entry.first);
    }
    for (auto id : ids) {
        try {
            repo_->requestJobStop(id);
        } catch (const std::exception& error) {
            // The stop source below still ends the work; only another process
            // reading the row misses the request.
            Log::warn("job #" + std::to_string(id) +
                      " stop request not written: " + PlainError::describe(error));
        }
        ai_->cancel(id);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (hasActiveTasks() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(ownStopPause);
    std::lock_guard guard(lock_);
    for (auto& entry : tasks_) entry.second.request_stop();
}

std::vector<Job> Wrenlow::waitForJobs(std::optional<std::int64_t> app, int seconds) {
    auto active = [&] {
        try {
            return signatures(repo_->jobs(app, true, 20));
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
        return repo_->jobs(app, false, 10);
    } catch (const std::exception& error) {
        Log::warn("Jobs not read after waiting for them: " + PlainError::describe(error));
        return {};
    }
}

bool Wrenlow::hasActiveTasks() {
    std::lock_guard guard(lock_);
    return !tasks_.empty();
}

bool Wrenlow::runsJob(std::int64_t jobId) {
    std::lock_guard guard(lock_);
    return tasks_.count(jobId) > 0;
}

}  // namespace stillbrook
