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
