#pragma once
// Background jobs: the row of table `jobs` with its two JSON columns, the
// parameters of a keyword-by-market check run (`jobs.params`, what lets a run
// be resumed in any process) and its live counters (`jobs.detail`).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct Row;

struct CellRunParams {
    std::string store;                                    // "ios" or "play"
    std::optional<std::vector<std::string>> storefronts;  // absent or empty: every market of the app
    std::optional<std::vector<std::int64_t>> keywordIds;  // absent: every keyword not hidden
    bool force = false;
    std::string since;  // moment text: cells read by a run at or after it count as done
    std::optional<std::int64_t> resumeOf;

    bool operator==(const CellRunParams&) const = default;

    nlohmann::json toJson() const;
    // Strict: "store", "force" and "since" are required.
    static std::optional<CellRunParams> fromJson(const nlohmann::json& json);
};

struct JobDetail {
    int done = 0;
    int left = 0;
    int skipped = 0;
    int failed = 0;
    std::optional<int> etaSeconds;
    std::optional<double> perMinute;
    int hintCalls = 0;
    int hintCacheHits = 0;
    int hintsLast15 = 0;
    int throttles = 0;
    std::optional<std::string> throttleLine;
    std::vector<std::string> warnings;

    bool operator==(const JobDetail&) const = default;

    // "12 done · 30 left · ~7 min"; the estimate only while cells are left,
    // and never below a minute.
    std::string progressLine() const;
    // "12/min" from 10 on, "3.2/min" below; absent without a positive pace.
    std::optional<std::string> paceLine() const;

    nlohmann::json toJson() const;
    // Strict: every key but etaSeconds, perMinute and throttleLine is required.
    static std::optional<JobDetail> fromJson(const nlohmann::json& json);
};

struct Job {
    std::int64_t id = 0;
    std::optional<std::int64_t> appId;
    std::string kind;    // "check", "firstrun", "brainstorm" ...
    std::string status;  // "queued", "running", "done", "failed" or "stopped"
    int progress = 0;
    int total = 0;
    std::optional<std::string> message;
    std::string created;
    std::optional<std::string> started;
    std::optional<std::string> finished;
    bool stopRequested = false;
    std::optional<CellRunParams> params;
    std::optional<JobDetail> detail;

    bool operator==(const Job&) const = default;

    // status is exactly "queued" or "running".
    bool isActive() const;
    // progress / total; 0 when total is below 1; not clamped.
    double fraction() const;
    // Whether resuming this check run makes sense: it has params, and either
    // finished with failed cells or failed/stopped with cells left.
    bool isResumable() const;

    // Reads a row of `jobs`; never fails. Broken params or detail text leaves
    // that field absent, never partly read.
    static Job fromRow(const Row& row);

    nlohmann::json toJson() const;
    // Strict: id, kind, status, progress, total, created and stopRequested are required.
    static std::optional<Job> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::CellRunParams> {
    std::size_t operator()(const stillbrook::CellRunParams& value) const noexcept;
};
template <>
struct std::hash<stillbrook::JobDetail> {
    std::size_t operator()(const stillbrook::JobDetail& value) const noexcept;
};
template <>
struct std::hash<stillbrook::Job> {
    std::size_t operator()(const stillbrook::Job& value) const noexcept;
};
