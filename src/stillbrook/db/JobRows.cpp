// Job rows and the reaping of jobs whose process has gone away.
#include <unistd.h>

#include <chrono>
#include <exception>
#include <functional>
#include <limits>
#include <vector>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/JobRows.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/Job.h"
#include "stillbrook/platform/Process.h"

namespace stillbrook {

namespace {

// The reaper looks at this many of the newest active jobs per call.
constexpr int reapBatch = 200;

const char* const statusStatement =
    "UPDATE jobs SET status=?, finished=CASE WHEN ? IN ('done','failed','stopped') THEN ? ELSE finished END "
    "WHERE id=?";

// The message of a job that `cause` interrupted: a run of cells says that
// resume picks up from the next one.
std::string interrupted(const std::string& cause, bool resumable) {
    return "Interrupted (" + cause + ")" + (resumable ? ". Resume picks up from the next cell." : "");
}

// Whether the process that wrote a job row is gone. The stored start stamp
// ties the row to one process: when the id now belongs to a process that
// started at another moment (or in another boot), the owner is gone too.
// Unreadable start values keep the job: a live job is never reaped.
bool ownerIsGone(int64_t pid, const std::optional<int64_t>& storedStart) {
    if (pid < 1 || pid > std::numeric_limits<pid_t>::max()) return true;  // no process can own it
    auto id = static_cast<pid_t>(pid);
    if (!platform::processExists(id)) return true;
    if (!storedStart) return false;
    auto currentStart = ProcStart::of(id);
    if (!currentStart) return false;
    return *currentStart != *storedStart;
}

}  // namespace

std::optional<int64_t> ProcStart::of(int32_t pid) {
    // Read from /proc: the start ticks tied to the boot, never a wall-clock
    // value, so a clock change cannot make a live process look like another.
    return platform::processStartStamp(static_cast<pid_t>(pid));
}

JobRows::JobRows(Database& db) : db_(db) {}

int64_t JobRows::createJob(std::optional<int64_t> app, const std::string& kind, int total,
                           const std::optional<std::string>& message,
                           const std::optional<CellRunParams>& params) {
    return createJob(app, kind, total, message, params ? &*params : nullptr);
}

int64_t JobRows::createJob(std::optional<int64_t> app, const std::string& kind, int total,
                           const std::optional<std::string>& message, const CellRunParams* params) {
    pid_t self = ::getpid();
    std::optional<std::string> paramsText;
    if (params) paramsText = JSON::encode(*params);
    std::string created = Clock::nowISO();
    std::string started = Clock::nowISO();
    return db_.run(
        "INSERT INTO jobs(app_id,kind,status,total,message,created,started,pid,params,pid_started) "
        "VALUES(?,?,?,?,?,?,?,?,?,?)",
        {app, kind, "running", total, message, created, started, int64_t(self), paramsText,
         ProcStart::of(self)});
}

void JobRows::updateJob(int64_t id, std::optional<int> progress, std::optional<int> total,
                        const std::optional<std::string>& message, const std::optional<std::string>& status) {
    // The given fields in one statement: a cell's progress and line cost the
    // run one write. Should it fail, the progress and the total are tried on
    // their own, so that they are not lost with a message or status that
    // could not be written; a status and its message stay one write, since a
    // final status beside an earlier message would tell the end with a
    // sentence that is not its own. The first failure is thrown once all
    // were tried.
    std::string sql = "UPDATE jobs SET ";
    SQLArguments args;
    const auto set = [&](const char* assignment) {
        if (!args.empty()) sql += ",";
        sql += assignment;
    };
    if (progress) {
        set("progress=?");
        args.emplace_back(*progress);
    }
    if (total) {
        set("total=?");
        args.emplace_back(*total);
    }
    if (message) {
        set("message=?");
        args.emplace_back(*message);
    }
    if (status) {
        set("status=?,finished=CASE WHEN ? IN ('done','failed','stopped') THEN ? ELSE finished END");
        args.emplace_back(*status);
        args.emplace_back(*status);
        args.emplace_back(Clock::nowISO());
    }
    if (args.empty()) return;
    const bool several = (progress ? 1 : 0) + (total ? 1 : 0) + (message ? 1 : 0) + (status ? 1 : 0) > 1;
    sql += " WHERE id=?";
    args.emplace_back(id);
    if (!several) {
        db_.run(sql, args);
        return;
    }
    try {
        db_.run(sql, args);
        return;
    } catch (...) {
        // Tried again field by field below.
    }
    std::vector<std::function<void()>> writes;
    if (progress) writes.emplace_back([&] { setJobProgress(id, *progress); });
    if (total) writes.emplace_back([&] { setJobTotal(id, *total); });
    if (message && status)
        writes.emplace_back([&] {
            db_.run(
                "UPDATE jobs SET message=?,status=?,finished=CASE WHEN ? IN ('done','failed','stopped') "
                "THEN ? ELSE finished END WHERE id=?",
                {*message, *status, *status, Clock::nowISO(), id});
        });
    else if (message)
        writes.emplace_back([&] { setJobMessage(id, *message); });
    else if (status)
        writes.emplace_back([&] { setJobStatus(id, *status); });
    std::exception_ptr first;
    for (const auto& write : writes) {
        try {
            write();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

// The status statement: a final status stamps the finish time.
void JobRows::setJobStatus(int64_t id, const std::string& status) {
    db_.run(statusStatement, {status, status, Clock::nowISO(), id});
}

void JobRows::setJobProgress(int64_t id, int progress) {
    db_.run("UPDATE jobs SET progress=? WHERE id=?", {progress, id});
}

void JobRows::setJobTotal(int64_t id, int total) {
    db_.run("UPDATE jobs SET total=? WHERE id=?", {total, id});
}

void JobRows::setJobMessage(int64_t id, const std::string& message) {
    db_.run("UPDATE jobs SET message=? WHERE id=?", {message, id});
}

void JobRows::setJobDetail(int64_t id, const JobDetail& detail) {
    db_.run("UPDATE jobs SET detail=? WHERE id=?", {JSON::encode(detail), id});
}

void JobRows::updateRunProgress(int64_t id, int progress, const std::optional<std::string>& message,
                                const JobDetail& detail) {
    if (message)
        db_.run("UPDATE jobs SET progress=?,message=?,detail=? WHERE id=?",
                {progress, *message, JSON::encode(detail), id});
    else
        db_.run("UPDATE jobs SET progress=?,detail=? WHERE id=?", {progress, JSON::encode(detail), id});
}

std::optional<Job> JobRows::job(int64_t id) {
    auto row = db_.one("SELECT * FROM jobs WHERE id=?", {id});
    if (!row) return std::nullopt;
    return Job::fromRow(*row);
}

std::vector<Job> JobRows::jobs(std::optional<int64_t> app, bool active, int limit) {
    std::string sql = "SELECT * FROM jobs WHERE 1=1";
    SQLArguments args;
    if (app) {
        sql += " AND app_id=?";
        args.emplace_back(*app);
    }
    if (active) sql += " AND status IN ('queued','running')";
    sql += " ORDER BY id DESC LIMIT " + std::to_string(limit);
    std::vector<Job> out;
    for (const auto& row : db_.query(sql, args)) out.push_back(Job::fromRow(row));
    return out;
}

int JobRows::requestStop(std::optional<int64_t> app, const std::optional<std::string>& kind) {
    std::string sql = "UPDATE jobs SET stop_requested=1 WHERE status IN ('queued','running')";
    SQLArguments args;
    if (app) {
        sql += " AND app_id=?";
        args.emplace_back(*app);
    }
    if (kind) {
        sql += " AND kind=?";
        args.emplace_back(*kind);
    }
    // runCount holds the connection's lock across the statement and its count.
    return db_.runCount(sql, args);
}

bool JobRows::stopRequested(int64_t id) {
    auto value = db_.scalar("SELECT stop_requested FROM jobs WHERE id=?", {id}).int_();
    return value && *value != 0;
}

void JobRows::requestJobStop(int64_t id) {
    db_.run("UPDATE jobs SET stop_requested=1 WHERE id=? AND status IN ('queued','running')", {id});
}

std::vector<Job> JobRows::activeCheckJobs(int64_t app) {
    std::vector<Job> out;
    for (const auto& row :
         db_.query("SELECT * FROM jobs WHERE app_id=? AND kind='check' AND status IN ('queued','running') "
                   "ORDER BY id DESC",
                   {app}))
        out.push_back(Job::fromRow(row));
    return out;
}

std::optional<Job> JobRows::newestCheckRun(int64_t app) {
    auto row = db_.one(
        std::string("SELECT * FROM jobs WHERE app_id=? AND kind='check' AND params IS NOT NULL AND ") +
            notKeywordCheck + " ORDER BY id DESC LIMIT 1",
        {app});
    if (!row) return std::nullopt;
    return Job::fromRow(*row);
}

std::optional<Job> JobRows::newestCheckJob(int64_t app) {
    auto row = db_.one("SELECT * FROM jobs WHERE app_id=? AND kind='check' ORDER BY id DESC LIMIT 1", {app});
    if (!row) return std::nullopt;
    return Job::fromRow(*row);
}

std::optional<Job> JobRows::resumableJob(int64_t app, const std::optional<std::string>& store, int days) {
    std::string cutoff = Clock::isoText(Clock::now() - std::chrono::seconds(int64_t(days) * 86400));
    auto newest = newestCheckRun(app);
    if (!newest) return std::nullopt;
    Job job = std::move(*newest);
    if (!job.isResumable()) return std::nullopt;
    if (job.created < cutoff) return std::nullopt;
    if (store && (!job.params || job.params->store != *store)) return std::nullopt;
    return job;
}

bool JobRows::jobOfThisProcess(int64_t id) {
    auto owner = db_.one("SELECT pid, pid_started FROM jobs WHERE id=?", {id});
    if (!owner) return false;
    const pid_t self = ::getpid();
    if ((*owner)["pid"].int_() != int64_t(self)) return false;
    return (*owner)["pid_started"].int_() == ProcStart::of(self);
}

void JobRows::reapOrphanJobs() {
    auto candidates = jobs(std::nullopt, true, reapBatch);
    for (const auto& job : candidates) {
        auto owner = db_.one("SELECT pid, pid_started FROM jobs WHERE id=?", {job.id});
        if (!owner) continue;
        auto pid = (*owner)["pid"].int_();
        if (!pid) continue;  // a job without a process id is never reaped
        // The caller's own id is tested like any other: in a container every
        // start gets the same id, and only the start stamp tells a killed
        // earlier run from this process's own.
        if (!ownerIsGone(*pid, (*owner)["pid_started"].int_())) continue;

        db_.run("UPDATE jobs SET message=? WHERE id=?",
                {interrupted("the process that ran it quit", job.params.has_value()), job.id});
        setJobStatus(job.id, "failed");
    }
}

void JobRows::failActiveJobs(const std::string& cause) {
    db_.run(
        "UPDATE jobs SET status='failed', finished=?, message=CASE WHEN params IS NOT NULL THEN ? ELSE ? END "
        "WHERE status IN ('queued','running')",
        {Clock::nowISO(), interrupted(cause, true), interrupted(cause, false)});
}

}  // namespace stillbrook
