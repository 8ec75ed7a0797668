// Text normalisation runs for every keyword label, local phrase and outside
// reading that is stored or looked up, so it sits in the board and check loops.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "stillbrook/model/Clock.h"
#include "stillbrook/model/TextTools.h"

using namespace stillbrook;

// Times TextTools::norm, words and covers, and Clock::day, over fixed inputs built before each
// timed loop so that building them is not counted. Each result goes to DoNotOptimize, which keeps
// the compiler from dropping a call whose value nobody reads. The benchmarks share no state, so
// each can run alone.
static void BM_NormAscii(benchmark::State& state) {
    const std::string phrase = "  Best Photo   Editor for iPhone\t";
    for (auto _ : state) benchmark::DoNotOptimize(TextTools::norm(phrase));
}
BENCHMARK(BM_NormAscii);

static void BM_NormUnicode(benchmark::State& state) {
    const std::vector<std::string> phrases = {
        "\u00C9diteur de Photos Gratuit", "\uFF30hoto \u3000 \u7DE8\u96C6",
        "Fotobearbeitung f\u00FCr \u0130OS", "\u5199\u771F\u52A0\u5DE5\u30A2\u30D7\u30EA",
        "\uC0AC\uC9C4 \uD3B8\uC9D1\uAE30"};
    size_t i = 0;
    // The index runs on across iterations and wraps at five (i = 7 takes phrases[2]), so the time
    // is an average over the phrases.
    for (auto _ : state) benchmark::DoNotOptimize(TextTools::norm(phrases[i++ % phrases.size()]));
}
BENCHMARK(BM_NormUnicode);

static void BM_Words(benchmark::State& state) {
    const std::string listing = "Snapseed: Photo Editor & Filters \u2013 Retouch, Crop and Enhance Pictures";
    for (auto _ : state) benchmark::DoNotOptimize(TextTools::words(listing));
}
BENCHMARK(BM_Words);

static void BM_Covers(benchmark::State& state) {
    // The listing is split once out here; covers gets the search phrase as plain text on every
    // call.
    const auto listing = TextTools::words("Snapseed Photo Editors Filters Retouch Crop Enhance Pictures");
    for (auto _ : state) benchmark::DoNotOptimize(TextTools::covers(listing, "best photo editor app", true));
}
BENCHMARK(BM_Covers);

static void BM_Day(benchmark::State& state) {
    Moment now = Clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(Clock::day(now));
}
BENCHMARK(BM_Day);
