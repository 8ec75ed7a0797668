/*
 * Moves a job between its database row, its JSON object and the struct in memory, and derives
 * progress texts and the answers about resuming from its stored counters. Reading a row fills gaps
 * with defaults, while reading JSON gives nothing at all unless the reader accepts the fields. The
 * key strings of each toJson and fromJson pair have to stay the same, since nothing ties them
 * together at compile time. The hashes at the end take the same members that the defaulted
 * operator== compares.
 */
#include "stillbrook/model/Job.h"

#include <cstdio>

#include <fmt/format.h>

#include "stillbrook/markets/Durations.h"
#include "stillbrook/model/private/Codec.h"

namespace stillbrook {

using codec::intColumn;
using codec::json;
using codec::put;

// ---- CellRunParams ----------------------------------------------------------

json CellRunParams::toJson() const {
    json j = json::object();
    put(j, "store", store);
    put(j, "storefronts", storefronts);
    put(j, "keywordIds", keywordIds);
    put(j, "force", force);
    put(j, "since", since);
    put(j, "resumeOf", resumeOf);
    return j;
}

// The reader is asked once, after the last field, so params may be half filled when a field was
// refused; that value is dropped here and never reaches the caller.
std::optional<CellRunParams> CellRunParams::fromJson(const json& j) {
    codec::FieldReader r(j);
    CellRunParams params;
    r.required("store", params.store);
    r.optional("storefronts", params.storefronts);
    r.optional("keywordIds", params.keywordIds);
    r.required("force", params.force);
    r.required("since", params.since);
    r.optional("resumeOf", params.resumeOf);
    if (!r.ok()) return std::nullopt;
    return params;
}

// ---- JobDetail --------------------------------------------------------------

std::string JobDetail::progressLine() const {
    std::string line = fmt::format("{} done \u00B7 {} left", done, left);
    // The first test asks whether an estimate is present, not whether it is above zero: a stored 0
    // is still shown, raised to 60 seconds like 59, while 61 stays 61. With left at 0 the line
    // ends after the two counts, even if an estimate is still stored.
    if (etaSeconds && left >= 1) {
        long long eta = *etaSeconds < 60 ? 60 : *etaSeconds;
        line += " \u00B7 ~" + durationText(eta);
    }
    return line;
}

std::optional<std::string> JobDetail::paceLine() const {
    // Written as a negated comparison so that NaN is turned away too: every comparison with NaN is
    // false, and a plain "<= 0" would let it through to the printing below.
    if (!perMinute || !(*perMinute > 0)) return std::nullopt;
    // printf rounding on purpose: the pace reads the same in every process.
    char buffer[64];
    // 12.4 gives "12/min" and 3.24 gives "3.2/min".
    if (*perMinute >= 10)
        std::snprintf(buffer, sizeof buffer, "%.0f/min", *perMinute);
    else
        std::snprintf(buffer, sizeof buffer, "%.1f/min", *perMinute);
    return std::string(buffer);
}

json JobDetail::toJson() const {
    json j = json::object();
    put(j, "done", done);
    put(j, "left", left);
    put(j, "skipped", skipped);
    put(j, "failed", failed);
    put(j, "etaSeconds", etaSeconds);
    put(j, "perMinute", perMinute);
    put(j, "hintCalls", hintCalls);
    put(j, "hintCacheHits", hintCacheHits);
    put(j, "hintsLast15", hintsLast15);
    put(j, "throttles", throttles);
    put(j, "throttleLine", throttleLine);
    put(j, "warnings", warnings);
    return j;
}

// A missing counter is refused rather than read as 0, so a detail that comes back holds counts
// that were really written.
std::optional<JobDetail> JobDetail::fromJson(const json& j) {
    codec::FieldReader r(j);
    JobDetail detail;
    r.required("done", detail.done);
    r.required("left", detail.left);
    r.required("skipped", detail.skipped);
    r.required("failed", detail.failed);
    r.optional("etaSeconds", detail.etaSeconds);
    r.optional("perMinute", detail.perMinute);
    r.required("hintCalls", detail.hintCalls);
    r.required("hintCacheHits", detail.hintCacheHits);
    r.required("hintsLast15", detail.hintsLast15);
    r.required("throttles", detail.throttles);
    r.optional("throttleLine", detail.throttleLine);
    r.required("warnings", detail.warnings);
    if (!r.ok()) return std::nullopt;
    return detail;
}

// ---- Job --------------------------------------------------------------------

bool Job::isActive() const {
    // An exact comparison, so the empty status that fromRow gives a row without one counts as not
    // active.
    return status == "queued" || status == "running";
}

// The guard keeps a job with no known total from dividing by zero. Both casts matter for the
// reader's sense of the result: 3 of 4 gives 0.75, where integer division would give 0, and 5 of 4
// gives 1.25.
double Job::fraction() const {
    if (total < 1) return 0;
    return static_cast<double>(progress) / static_cast<double>(total);
}

// A finished run needs a detail to prove that cells failed; without one the answer is no. Queued
// and running jobs fall through to false.
bool Job::isResumable() const {
    if (!params) return false;
    if (status == "done") return detail && detail->failed > 0;
    if (status == "failed" || status == "stopped") {
        // Counted in 64 bits so that extreme stored counts cannot overflow.
        if (detail) return static_cast<long long>(detail->left) + detail->failed > 0;
        // Without a detail the row's own counters stand in: total 10 and progress 4 leave 6, so
        // the run can be resumed.
        return static_cast<long long>(total) - progress > 0;
    }
    return false;
}

// Absent numbers become 0 and absent required texts become empty, so an id of 0 can mean that the
// row gave none. The columns use underscores ("app_id", "stop_requested") where the JSON keys use
// capitals ("appId", "stopRequested").
Job Job::fromRow(const Row& row) {
    Job job;
    job.id = row.int_("id").value_or(0);
    job.appId = row.int_("app_id");
    job.kind = row.str("kind").value_or("");
    job.status = row.str("status").value_or("");
    job.progress = intColumn<int>(row, "progress").value_or(0);
    job.total = intColumn<int>(row, "total").value_or(0);
    job.message = row.str("message");
    job.created = row.str("created").value_or("");
    job.started = row.str("started");
    job.finished = row.str("finished");
    job.stopRequested = row.bool_("stop_requested");
    // The two columns are decoded apart, so one can be absent while the other is kept. Absent
    // params make isResumable answer false; an absent detail makes it fall back on total and
    // progress for a failed or stopped job.
    job.params = codec::decodeColumn<CellRunParams>(row, "params");
    job.detail = codec::decodeColumn<JobDetail>(row, "detail");
    return job;
}

json Job::toJson() const {
    json j = json::object();
    put(j, "id", id);
    put(j, "appId", appId);
    put(j, "kind", kind);
    put(j, "status", status);
    put(j, "progress", progress);
    put(j, "total", total);
    put(j, "message", message);
    put(j, "created", created);
    put(j, "started", started);
    put(j, "finished", finished);
    put(j, "stopRequested", stopRequested);
    put(j, "params", params);
    put(j, "detail", detail);
    return j;
}

// Unlike fromRow, this puts no default in place of a missing required field: the whole job is
// refused.
std::optional<Job> Job::fromJson(const json& j) {
    codec::FieldReader r(j);
    Job job;
    r.required("id", job.id);
    r.optional("appId", job.appId);
    r.required("kind", job.kind);
    r.required("status", job.status);
    r.required("progress", job.progress);
    r.required("total", job.total);
    r.optional("message", job.message);
    r.required("created", job.created);
    r.optional("started", job.started);
    r.optional("finished", job.finished);
    r.required("stopRequested", job.stopRequested);
    r.optional("params", job.params);
    r.optional("detail", job.detail);
    if (!r.ok()) return std::nullopt;
    return job;
}

}  // namespace stillbrook

// A member added to the struct joins operator== by itself but has to be added here by hand.
// Forgetting it keeps equal values on equal hashes and only causes more collisions.
std::size_t std::hash<stillbrook::CellRunParams>::operator()(
    const stillbrook::CellRunParams& p) const noexcept {
    return stillbrook::codec::hashFields(p.store, p.storefronts, p.keywordIds, p.force, p.since, p.resumeOf);
}

std::size_t std::hash<stillbrook::JobDetail>::operator()(const stillbrook::JobDetail& d) const noexcept {
    return stillbrook::codec::hashFields(d.done, d.left, d.skipped, d.failed, d.etaSeconds, d.perMinute,
                                         d.hintCalls, d.hintCacheHits, d.hintsLast15, d.throttles,
                                         d.throttleLine, d.warnings);
}

std::size_t std::hash<stillbrook::Job>::operator()(const stillbrook::Job& j) const noexcept {
    return stillbrook::codec::hashFields(j.id, j.appId, j.kind, j.status, j.progress, j.total, j.message,
                                         j.created, j.started, j.finished, j.stopRequested, j.params,
                                         j.detail);
}
