// The JSON extractor on answers of growing size (prose around one object, and
// the worst shapes for a scan: many unmatched openers and unclosed strings),
// and one spawn round trip through the child-process runner.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/platform/Subprocess.h"

using namespace stillbrook;

namespace {

// Prose of about `bytes` bytes with brackets sprinkled in, then one object.
std::string proseAnswer(std::size_t bytes) {
    std::string text;
    const std::string sentence =
        "Here are some thoughts [see note] on {the listing} and \"quoted {words}\". ";
    while (text.size() < bytes) text += sentence;
    text += R"({"options":[{"title":"a","name":"b"}]})";
    return text;
}

// Unmatched openers everywhere: every start walks to the end in a naive scan.
std::string openers(std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += "{ [ \" ";
    return text;
}

void BM_ExtractProse(benchmark::State& state) {
    std::string text = proseAnswer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(AIRunner::extractJSON(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_ExtractUnmatched(benchmark::State& state) {
    std::string text = openers(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(AIRunner::extractJSON(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_SpawnRoundTrip(benchmark::State& state) {
    auto env = Subprocess::currentEnvironment();
    for (auto _ : state) {
        auto process = Subprocess::spawn("/bin/cat", {}, env, "/");
        auto result = process->runToEnd(std::string("ping"), 30, 3, 2);
        if (result.stdout_ != "ping") state.SkipWithError("cat did not echo");
    }
}

}  // namespace

BENCHMARK(BM_ExtractProse)->Arg(10 * 1024)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExtractUnmatched)
    ->Arg(10 * 1024)
    ->Arg(100 * 1024)
    ->Arg(1024 * 1024)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpawnRoundTrip)->Unit(benchmark::kMillisecond);
