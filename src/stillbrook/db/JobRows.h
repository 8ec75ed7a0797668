#pragma once
// The job rows: every background job of every process, its progress, its
// stop request and the reaping of jobs whose process has gone away. The only
// writer of the jobs table.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/db/StoredRecords.h"

namespace stillbrook {

class Database;
struct Job;
struct CellRunParams;
struct JobDetail;

class JobRows {
public:
    explicit JobRows(Database& db);
    JobRows(const JobRows&) = delete;
    JobRows& operator=(const JobRows&) = delete;

    int64_t createJob(std::optional<int64_t> app, const std::string& kind, int total,
                      const std::optional<std::string>& message = std::nullopt,
                      const CellRunParams* params = nullptr);
    int64_t createJob(std::optional<int64_t> app, const std::string& kind, int total,
                      const std::optional<std::string>& message, const std::optional<CellRunParams>& params);
    // Writes the given fields in one statement; should it fail, the progress
    // and the total are tried alone and a status with its message, and the
    // first failure is thrown after the others.
    void updateJob(int64_t id, std::optional<int> progress = std::nullopt,
                   std::optional<int> total = std::nullopt,
                   const std::optional<std::string>& message = std::nullopt,
                   const std::optional<std::string>& status = std::nullopt);
    // One field of the row, in a statement of its own (no transaction).
    void setJobProgress(int64_t id, int progress);
    void setJobTotal(int64_t id, int total);
    void setJobMessage(int64_t id, const std::string& message);
    void setJobDetail(int64_t id, const JobDetail& detail);
    // A run's progress, line and detail in one statement, so a cell's commit
    // carries all three.
    void updateRunProgress(int64_t id, int progress, const std::optional<std::string>& message,
                           const JobDetail& detail);
    std::optional<Job> job(int64_t id);
    std::vector<Job> jobs(std::optional<int64_t> app, bool active, int limit);
    int requestStop(std::optional<int64_t> app = std::nullopt,
                    const std::optional<std::string>& kind = std::nullopt);
    // Whether the job's row asks it to stop (false when there is no row).
    // Throws database errors.
    bool stopRequested(int64_t id);
    // Asks the one job to stop when it is still queued or running.
    void requestJobStop(int64_t id);
    // The app's queued and running check jobs, newest first.
    std::vector<Job> activeCheckJobs(int64_t app);
    // The app's newest check run with its cells (of any status); a check of
    // chosen keywords is no run and is passed over.
    std::optional<Job> newestCheckRun(int64_t app);
    // The app's newest job of kind check of any sort: a run, a check of
    // chosen keywords or an index read.
    std::optional<Job> newestCheckJob(int64_t app);
    // The app's newest check run when it can be resumed; a check of chosen
    // keywords is no run and is passed over.
    std::optional<Job> resumableJob(int64_t app, const std::optional<std::string>& store, int days);
    // A condition on a jobs row: it is not a check of chosen keywords (a
    // keyword just added), which runs beside the app's runs and never stands
    // for one.
    static constexpr const char* notKeywordCheck =
        "CASE WHEN json_valid(params) THEN json_extract(params,'$.keywordIds') IS NULL ELSE 1 END";
    // Marks active jobs of vanished processes failed ("Interrupted (...)"); a
    // job of a process that still runs is never touched. A row with the
    // caller's own process id is reaped too when its start stamp is another
    // process's.
    void reapOrphanJobs();
    // Marks every queued or running job failed as interrupted by `cause`
    // ("restored from a backup taken while it ran"), in the words the reaper
    // uses.
    void failActiveJobs(const std::string& cause);
    // Whether the job's row was written by this very process: its process id
    // and that process's start stamp are this process's. A run that another
    // process started, or one left by an earlier process that had the same
    // id, is not. Throws database errors.
    bool jobOfThisProcess(int64_t id);

private:
    void setJobStatus(int64_t id, const std::string& status);

    Database& db_;
};

// The start of a process, read so that a job row names one particular process
// even after the system has handed the same process id to another program.
namespace ProcStart {

// The start stamp of the process with that id: a positive number that is the
// same at every reading of the same process and differs for a later process
// that reuses the id. Nothing when there is no such process or it cannot be
// read. This is the value jobs.pid_started holds.
std::optional<int64_t> of(int32_t pid);

}  // namespace ProcStart

}  // namespace stillbrook
