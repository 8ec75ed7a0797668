#pragma once
// The facade's part for background jobs: the job rows, the worker thread of each job this process runs,
// stopping jobs and waiting for them (BackgroundWorkJobs.cpp). Reached as `core.background()` on the one
// Wrenlow of the process; the facade builds it from the parts below it that it calls and the services it uses
// (its private members). "Blocking" operations run on the caller's thread; a stop of the given token ends
// them with CancellationError. Every job runs on a worker thread of its own with a stop token; the facade's
// destructor stops and joins them, so a facade always outlives its jobs.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "stillbrook/facade/Records.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Job.h"

namespace stillbrook {

class Wrenlow;
class AIRunner;
class Database;
class AppRows;
class JobRows;
namespace facade {
struct JobBook;
}  // namespace facade

class BackgroundWork final {
public:
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Thrown by a job's work that ends early through no fault of its own (a
    // run that waited past its bound for another program's write lock): the
    // job ends "stopped" with the sentence, never "failed".
    class WorkStopped : public Error {
    public:
        using Error::Error;
    };

    // The work of a job: gets the job id and the job's stop token, returns the
    // final message (or none), throws to fail (WorkStopped to stop).
    using JobWork = std::function<std::optional<std::string>(std::int64_t jobId, std::stop_token stop)>;

    // Inserts the running row, starts the work on its own worker and returns
    // the job id at once. Throws the insert's error (nothing started then).
    std::int64_t startJob(std::optional<std::int64_t> app, const std::string& kind, int total,
                          const std::optional<std::string>& message,
                          const std::optional<CellRunParams>& params, JobWork work);
    // Flags every active job (of one app, of one kind, or all) and cancels the
    // flagged ones this process runs; returns the number flagged. When the
    // flags cannot be written, this process's own jobs are still cancelled
    // and counted; the write's error is thrown only when that leaves a job
    // of another process unasked.
    int stopJobs(std::optional<std::int64_t> app, const std::optional<std::string>& kind);
    // Waits until the active jobs change or the time runs out (1-50 s); the
    // newest 10 jobs.
    std::vector<Job> waitForJobs(std::optional<std::int64_t> app, int seconds);
    // Whether this process still runs the job's worker.
    bool runsJob(std::int64_t jobId);
    // Whether the end of every job this process ran is in its row: false
    // while an end whose write failed (another process held the write lock,
    // a full disk) waits to be written again.
    bool endsWritten();
    // The job rows as this process knows them: a job of this process whose
    // final write failed (a full disk) shows the end its worker reached
    // until a later write mends the row. Throws the read's errors.
    std::vector<Job> jobs(std::optional<std::int64_t> app, bool active, int limit);
    std::optional<Job> job(std::int64_t id);

    void reapOrphanJobs();

    // For the parts that run and read jobs of their own kind.
    // The row with this process's kept end over it, when it has one.
    std::optional<Job> ownView(std::optional<Job> job);

    // startJob without its test of the app, for a caller that has just read
    // the app's row itself.
    std::int64_t launchJob(std::optional<std::int64_t> app, const std::string& kind, int total,
                           const std::optional<std::string>& message,
                           const std::optional<CellRunParams>& params, JobWork work);

private:
    friend class Wrenlow;
    BackgroundWork(AppRows& appRows, JobRows& jobRows, std::shared_ptr<Database> db,
                   std::shared_ptr<AIRunner> ai, facade::JobBook& jobs)
        : appRows_(appRows), jobRows_(jobRows), db_(std::move(db)), ai_(std::move(ai)), jobs_(jobs) {}

    void runJobBody(std::int64_t id, const std::string& kind, std::optional<std::int64_t> app,
                    const JobWork& work, std::stop_token stop);
    // Writes the row's end; when that fails, keeps the end in memory (under
    // jobs_.lock) for jobs() and the mending. Answers whether the row took it.
    bool finishJob(std::int64_t id, const std::string& message, const std::string& status);
    // Writes a kept end again, every little while, until the row takes it or
    // the facade closes. Called by the job's worker with jobs_.lock held.
    void mendJobRow(std::int64_t id, std::unique_lock<std::mutex>& guard);
    void joinFinishedWorkers();

    // The row stores it reads and writes.
    AppRows& appRows_;
    JobRows& jobRows_;
    // The database, for its transactions, holds and file.
    std::shared_ptr<Database> db_;
    // The AI runner.
    std::shared_ptr<AIRunner> ai_;
    // The bookkeeping of this process's job threads.
    facade::JobBook& jobs_;
};

}  // namespace stillbrook
