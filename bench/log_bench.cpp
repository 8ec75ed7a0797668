// Every log line passes the redaction rules; a typical line matches none.
#include <benchmark/benchmark.h>

#include <string>

#include "stillbrook/log/Log.h"

using namespace stillbrook;

static void BM_RedactTypicalLine(benchmark::State& state) {
    const std::string line = "job #12 check started for app 3: 40 keywords in 6 markets, store ios";
    for (auto _ : state) benchmark::DoNotOptimize(Log::redact(line));
}
BENCHMARK(BM_RedactTypicalLine);

static void BM_RedactLineWithKeyWord(benchmark::State& state) {
    // Holds a key word of the case-insensitive rules, so the expressions run.
    const std::string line = "asc: token refreshed for key ABC123 after session start";
    for (auto _ : state) benchmark::DoNotOptimize(Log::redact(line));
}
BENCHMARK(BM_RedactLineWithKeyWord);

static void BM_RedactSecretHeader(benchmark::State& state) {
    const std::string line =
        "http: GET /v1/apps Authorization: Bearer eyJhbGciOiJFUzI1NiJ9.eyJpc3MiOiJ4In0.c2ln";
    for (auto _ : state) benchmark::DoNotOptimize(Log::redact(line));
}
BENCHMARK(BM_RedactSecretHeader);

static void BM_RedactLongWhiteSpaceRun(benchmark::State& state) {
    // Outside text (a page or an indented body) may follow a header name with
    // a long run of white space; redaction must stay linear in it.
    const std::string line = "http: body Authorization" + std::string(20000, ' ') + "x";
    for (auto _ : state) benchmark::DoNotOptimize(Log::redact(line));
}
BENCHMARK(BM_RedactLongWhiteSpaceRun);

static void BM_RedactRepeatedRuns(benchmark::State& state) {
    // Lines made of one rule's opening, again and again, must cost time linear
    // in their length (a 96 KB line of "eyJ" runs once took 21 s): compare the
    // time per byte across the sizes.
    const char* const openings[] = {"eyJ", "xsrf-token", "bearer:a", "-----BEGIN X", "\"token\"\""};
    const std::string opening = openings[state.range(0)];
    std::string line;
    while (line.size() < static_cast<std::size_t>(state.range(1))) line += opening;
    for (auto _ : state) benchmark::DoNotOptimize(Log::redact(line));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_RedactRepeatedRuns)->ArgsProduct({{0, 1, 2, 3, 4}, {12 << 10, 96 << 10}});
