#pragma once
// The bookkeeping of the background jobs this process runs: each job's stop
// source and what a stop matches, the worker threads, and the ends that a
// job's row could not take yet. The job part (BackgroundWork) keeps it; the
// facade reads it when it stops or closes this process's jobs.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace stillbrook::facade {

struct JobBook {
    // A job whose work has not ended: its stop source, and what Stop matches.
    struct Task {
        std::stop_source stop;
        std::optional<std::int64_t> app;
        std::string kind;
    };
    // The end of a job whose final write failed.
    struct JobEnd {
        std::string message;
        std::string status;
        std::string finished;
    };
    std::mutex lock;  // guards tasks, workers, unwrittenEnds and closing
    std::map<std::int64_t, Task> tasks;
    std::map<std::int64_t, std::jthread> workers;  // joined once their job left tasks and is written
    std::map<std::int64_t, JobEnd> unwrittenEnds;
    std::condition_variable mendWake;
    bool closing = false;
};

}  // namespace stillbrook::facade
