/*
 * Pins down how run parameters, progress details and jobs behave as JSON text, as database rows
 * and as derived values. JSON tests compare encoded text byte for byte, so key order and the
 * omission of absent optionals are part of the contract, then decode and compare again. Row
 * reading is more lenient: a missing column gives a default and an unreadable JSON column leaves
 * its field absent, where JSON decoding refuses the whole job. Tables of cases then fix the
 * progress, pace, active and resumable rules.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "stillbrook/model/JSON.h"
#include "stillbrook/model/Job.h"
#include "stillbrook/values/Row.h"

using namespace stillbrook;
using nlohmann::json;

namespace {

const char* kParams = R"({"force":false,"since":"2025-03-14T09:00:00Z","store":"ios"})";

// Sets just the two counts that the resumable cases vary; the others keep their zero defaults.
JobDetail detailWith(int left, int failed) {
    JobDetail d;
    d.left = left;
    d.failed = failed;
    return d;
}

TEST(CellRunParams, JsonTextAndNulls) {
    // Values go in by position: store, storefronts, keywordIds, force, since, resumeOf. Reordering
    // the struct's members would move them to other fields or stop this compiling.
    CellRunParams p{"play",
                    std::vector<std::string>{"us", "de"},
                    std::vector<std::int64_t>{4, 9},
                    true,
                    "2025-03-14T09:00:00Z",
                    12};
    // Keys come out in alphabetical order, not in member order, with no spaces.
    EXPECT_EQ(JSON::encode(p),
              R"({"force":true,"keywordIds":[4,9],"resumeOf":12,"since":"2025-03-14T09:00:00Z",)"
              R"("store":"play","storefronts":["us","de"]})");
    EXPECT_EQ(CellRunParams::fromJson(p.toJson()), p);

    // An explicit null and a missing key both read as absent, and neither is written back, so a
    // text holding nulls does not come back byte for byte.
    auto plain = CellRunParams::fromJson(
        json::parse(R"({"force":false,"since":"s","store":"ios","storefronts":null})"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->storefronts, std::nullopt);
    EXPECT_EQ(JSON::encode(*plain), R"({"force":false,"since":"s","store":"ios"})");

    // The first three texts each lack one required key. The last shows that an optional key must
    // still be well formed: one string among the keyword ids refuses the whole object.
    for (const char* bad : {R"({"force":false,"store":"ios"})", R"({"since":"s","store":"ios"})",
                            R"({"force":false,"since":"s"})", R"({"force":"no","since":"s","store":"ios"})",
                            R"({"force":false,"since":"s","store":"ios","keywordIds":["4"]})"}) {
        EXPECT_FALSE(CellRunParams::fromJson(json::parse(bad))) << bad;
    }
}

TEST(JobDetail, StartsEmptyAndEncodesRequiredKeys) {
    JobDetail d;
    // An empty warnings list is written as [], while the absent etaSeconds, perMinute and
    // throttleLine leave no key at all.
    EXPECT_EQ(JSON::encode(d),
              R"({"done":0,"failed":0,"hintCacheHits":0,"hintCalls":0,"hintsLast15":0,"left":0,"skipped":0,)"
              R"("throttles":0,"warnings":[]})");
    d.etaSeconds = 400;
    d.perMinute = 2.5;
    d.throttleLine = "Search API: slowed down";
    d.warnings = {"Hint budget used up."};
    EXPECT_EQ(JobDetail::fromJson(json::parse(JSON::encode(d))), d);
}

TEST(JobDetail, StrictDecoding) {
    // The default detail already holds all nine required keys, so a refusal in the loop comes from
    // the one key erased.
    const json base = JobDetail().toJson();
    for (const char* key : {"done", "left", "skipped", "failed", "hintCalls", "hintCacheHits", "hintsLast15",
                            "throttles", "warnings"}) {
        json j = base;
        j.erase(key);
        EXPECT_FALSE(JobDetail::fromJson(j)) << key;
    }
    json j = base;
    // perMinute may be missing, but a value of the wrong type refuses the detail and is not read
    // as absent.
    j["perMinute"] = "fast";
    EXPECT_FALSE(JobDetail::fromJson(j));
}

TEST(JobDetail, ProgressLine) {
    struct Case {
        int done, left;
        std::optional<int> eta;
        const char* line;
    };
    // Minutes are rounded and never shown below 1: 400 s is 6.67 min and gives 7, and 0 s gives 1.
    // From an hour on, 5000 s is 83.3 min and gives 1 h 23 min, and 3600 s pads its minutes to 00.
    // With nothing left, the estimate is dropped even when one is set.
    const Case cases[] = {
        {12, 30, 400, "12 done \u00B7 30 left \u00B7 ~7 min"},
        {5, 0, 400, "5 done \u00B7 0 left"},
        {1, 2, 5000, "1 done \u00B7 2 left \u00B7 ~1 h 23 min"},
        {0, 3, 30, "0 done \u00B7 3 left \u00B7 ~1 min"},
        {0, 3, 0, "0 done \u00B7 3 left \u00B7 ~1 min"},
        {0, 3, 3600, "0 done \u00B7 3 left \u00B7 ~1 h 00 min"},
        {1234, 1, std::nullopt, "1234 done \u00B7 1 left"},
    };
    for (const auto& c : cases) {
        JobDetail d;
        d.done = c.done;
        d.left = c.left;
        d.etaSeconds = c.eta;
        d.skipped = 9;  // never shown
        d.failed = 9;
        EXPECT_EQ(d.progressLine(), c.line);
    }
}

TEST(JobDetail, PaceLine) {
    // The format is chosen before rounding: 10.0 gets no decimals, but 9.96 is below 10, keeps one
    // decimal and so prints as 10.0. Zero and negative paces give no line.
    const std::pair<std::optional<double>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt},
        {0.0, std::nullopt},
        {-3.0, std::nullopt},
        {12.4, "12/min"},
        {10.0, "10/min"},
        {9.96, "10.0/min"},
        {3.24, "3.2/min"},
        {0.5, "0.5/min"},
    };
    for (const auto& [pace, line] : cases) {
        JobDetail d;
        d.perMinute = pace;
        EXPECT_EQ(d.paceLine(), line) << pace.value_or(-99);
    }
}

TEST(Job, IsResumableRules) {
    const CellRunParams params{"ios", std::nullopt, std::nullopt, false, "s", std::nullopt};
    struct Case {
        const char* what;
        bool hasParams;
        const char* status;
        int progress, total;
        std::optional<JobDetail> detail;
        bool resumable;
    };
    // Parameters are required in every resumable case. For stopped or failed jobs a detail
    // outranks the progress count: 10 of 40 with nothing left is not resumable, while 40 of 40
    // with 2 failures is. Without a detail, progress below total decides, as 39 of 40 shows. A
    // done job needs failed cells; its left count of 5 changes nothing. Status text is matched
    // with its case.
    const Case cases[] = {
        {"stopped, no detail, all done", true, "stopped", 40, 40, std::nullopt, false},
        {"stopped, no detail, one left", true, "stopped", 39, 40, std::nullopt, true},
        {"stopped, detail with nothing left", true, "stopped", 10, 40, detailWith(0, 0), false},
        {"stopped, detail with failures", true, "stopped", 40, 40, detailWith(0, 2), true},
        {"failed, detail with cells left", true, "failed", 40, 40, detailWith(3, 0), true},
        {"done with a failed cell", true, "done", 40, 40, detailWith(0, 1), true},
        {"done without detail", true, "done", 30, 40, std::nullopt, false},
        {"done without failures", true, "done", 40, 40, detailWith(5, 0), false},
        {"no params", false, "stopped", 0, 40, detailWith(5, 5), false},
        {"running", true, "running", 0, 40, detailWith(5, 5), false},
        {"queued", true, "queued", 0, 40, std::nullopt, false},
        {"unknown status", true, "Stopped", 0, 40, std::nullopt, false},
    };
    for (const auto& c : cases) {
        Job job;
        job.status = c.status;
        job.progress = c.progress;
        job.total = c.total;
        if (c.hasParams) job.params = params;
        job.detail = c.detail;
        EXPECT_EQ(job.isResumable(), c.resumable) << c.what;
    }
}

TEST(Job, ActiveAndFraction) {
    Job job;
    // Naming std::pair in the first element fixes the element type for the braced ones after it.
    for (auto [status, active] : {std::pair{"queued", true},
                                  {"running", true},
                                  {"done", false},
                                  {"failed", false},
                                  {"stopped", false},
                                  {"Running", false}}) {
        job.status = status;
        EXPECT_EQ(job.isActive(), active) << status;
    }
    // A zero total gives 0.0 and not a division by zero, even with progress at 5.
    job.total = 0;
    job.progress = 5;
    EXPECT_EQ(job.fraction(), 0.0);
    job.total = 4;
    job.progress = 1;
    EXPECT_EQ(job.fraction(), 0.25);
    // The fraction is not capped: 6 of 4 gives 1.5, so callers must allow for values above 1.
    job.progress = 6;
    EXPECT_EQ(job.fraction(), 1.5);
}

TEST(Job, RowReaderFallbacksAndJsonColumns) {
    Job empty = Job::fromRow(Row{});
    EXPECT_EQ(empty.id, 0);
    EXPECT_EQ(empty.kind, "");
    EXPECT_EQ(empty.status, "");
    EXPECT_EQ(empty.appId, std::nullopt);
    EXPECT_FALSE(empty.stopRequested);
    EXPECT_FALSE(empty.params);
    EXPECT_FALSE(empty.detail);

    // Any of the non-zero numbers here counts as a request, 2 as well as 1; a null column reads
    // like 0.
    for (auto [value, requested] :
         {std::pair{SQLValue(2), true}, {SQLValue(1), true}, {SQLValue(0), false}, {SQLValue(), false}}) {
        EXPECT_EQ(Job::fromRow(Row{{"stop_requested", value}}).stopRequested, requested);
    }

    json detail = JobDetail().toJson();
    json noWarnings = detail;
    noWarnings.erase("warnings");
    json noHints = detail;
    noHints.erase("hintsLast15");
    EXPECT_TRUE(Job::fromRow(Row{{"detail", detail.dump()}}).detail);
    EXPECT_TRUE(Job::fromRow(Row{{"detail", detail.dump()}}).detail->warnings.empty());
    // One missing required key drops the whole detail, but the job itself is still read.
    EXPECT_FALSE(Job::fromRow(Row{{"detail", noWarnings.dump()}}).detail);
    EXPECT_FALSE(Job::fromRow(Row{{"detail", noHints.dump()}}).detail);
    EXPECT_FALSE(Job::fromRow(Row{{"detail", "{"}}).detail);

    EXPECT_TRUE(Job::fromRow(Row{{"params", kParams}}).params);
    EXPECT_FALSE(Job::fromRow(Row{{"params", R"({"force":false,"store":"ios"})"}}).params);  // no since
    // The text null is valid JSON but not an object, so it reads as no parameters.
    EXPECT_FALSE(Job::fromRow(Row{{"params", "null"}}).params);

    Job full = Job::fromRow(Row{{"id", 8},
                                {"app_id", 2},
                                {"kind", "check"},
                                {"status", "stopped"},
                                {"progress", 39},
                                {"total", 40},
                                {"message", "Stopped"},
                                {"created", "c"},
                                {"started", "s"},
                                {"finished", SQLValue()},
                                {"stop_requested", 1},
                                {"params", kParams},
                                {"pid", 1234}});
    // The pid column does not disturb the read. The job is resumable because it is stopped at 39
    // of 40, has parameters and carries no detail.
    EXPECT_EQ(full.id, 8);
    EXPECT_EQ(full.appId, 2);
    EXPECT_EQ(full.message, "Stopped");
    EXPECT_EQ(full.finished, std::nullopt);
    EXPECT_TRUE(full.isResumable());
}

TEST(Job, JsonTextAndStrictness) {
    Job job;
    job.id = 8;
    job.kind = "check";
    job.status = "running";
    job.total = 40;
    job.created = "c";
    job.params = CellRunParams{"ios", std::nullopt, std::nullopt, false, "s", std::nullopt};
    // Parameters are nested here as an object, whereas the row column holds them as text. Zero
    // progress and a false stopRequested are still written, since both keys are required.
    EXPECT_EQ(JSON::encode(job),
              R"({"created":"c","id":8,"kind":"check","params":{"force":false,"since":"s","store":"ios"},)"
              R"("progress":0,"status":"running","stopRequested":false,"total":40})");
    job.detail = JobDetail();
    job.appId = 2;
    EXPECT_EQ(Job::fromJson(json::parse(JSON::encode(job))), job);
    for (const char* key : {"id", "kind", "status", "progress", "total", "created", "stopRequested"}) {
        json j = job.toJson();
        j.erase(key);
        EXPECT_FALSE(Job::fromJson(j)) << key;
    }
    // Unlike fromRow, which would leave the detail absent, fromJson refuses the whole job over one
    // bad nested key.
    json j = job.toJson();
    j["detail"].erase("done");
    EXPECT_FALSE(Job::fromJson(j));
}

}  // namespace
