// Speed of the listing analysis on realistic sizes: the keyword-field
// allocator filling full fields, shared description runs of two full-length
// descriptions, and the first load of the system word list.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "stillbrook/markets/ProbeReading.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/scoring/Allocator.h"
#include "stillbrook/scoring/Brands.h"
#include "stillbrook/scoring/Similarity.h"

using namespace stillbrook;

namespace {

const std::vector<std::string>& vocabulary() {
    static const std::vector<std::string> words{
        "photo",   "editor", "camera", "filter", "collage",  "retouch", "beauty", "selfie",
        "vintage", "grain",  "lens",   "zoom",   "frame",    "sticker", "blur",   "crop",
        "light",   "shadow", "color",  "tone",   "portrait", "sky",     "night",  "film",
        "preset",  "effect", "glow",   "sharp",  "clean",    "bright",  "studio", "magic",
        "quick",   "pro",    "art",    "sketch", "paint",    "cartoon", "anime",  "mirror"};
    return words;
}

// Two- and three-word phrases for several storefronts, with varied demand.
std::vector<Allocator::Candidate> candidates() {
    std::vector<Allocator::Candidate> out;
    const auto& w = vocabulary();
    const std::vector<std::string> fronts{"us", "gb", "de", "fr", "au", "ca"};
    for (std::size_t i = 0; i < w.size(); ++i) {
        // Steps of 7 over 40 words give j six values (0, 7, 14, 21, 28, 35). With the i == j pairs
        // left out, 40 * 6 - 6 = 234 candidates result.
        for (std::size_t j = 0; j < w.size(); j += 7) {
            if (i == j) continue;
            std::string phrase = w[i] + " " + w[j];
            // A third word joins when i + j divides by 3. For i = 1 and j = 14 the index is (3 +
            // 14) % 40 = 17, so the phrase is "editor blur shadow"; its storefront is fronts[15 %
            // 6], "fr", and its two numbers are 111 % 70 = 41 and 159 % 90 = 69. The third word
            // may repeat an earlier one, as with i = 13 and j = 14.
            if ((i + j) % 3 == 0) phrase += " " + w[(i * 3 + j) % w.size()];
            out.push_back({phrase, fronts[(i + j) % fronts.size()],
                           static_cast<std::int64_t>((i * 13 + j * 7) % 70),
                           static_cast<std::int64_t>((i * 5 + j * 11) % 90), std::nullopt});
        }
    }
    return out;
}

void BM_AllocateFullFields(benchmark::State& state) {
    const auto cands = candidates();
    const std::vector<std::string> markets{"us", "gb", "de", "fr", "au", "ca"};
    const std::vector<std::string> locales{"en-US", "en-GB", "de-DE", "fr-FR", "en-AU", "fr-CA"};
    std::map<std::string, Allocator::Visible> visible;
    // Every locale gets the same visible texts, so differences between locales come from the
    // markets and candidates alone.
    for (const auto& l : locales) visible[l] = {"Snapshot Photo Editor", "Filters and retouch"};
    std::size_t chars = 0;
    for (auto _ : state) {
        auto fields = Allocator::allocate(markets, locales, "en-US", visible, cands, {}, 100);
        // Throws if the result has no "en-US" entry. The length is in bytes, and the counter below
        // shows the value of the last iteration.
        chars = fields.at("en-US").keywords.size();
        benchmark::DoNotOptimize(fields);
    }
    state.counters["candidates"] = static_cast<double>(cands.size());
    state.counters["enUSChars"] = static_cast<double>(chars);
}
BENCHMARK(BM_AllocateFullFields)->Unit(benchmark::kMillisecond);

// About 4,000 characters of description text, with a shared middle part.
std::string description(unsigned seed) {
    // A fixed seed gives the same text on each run, which keeps timings and run counts comparable.
    TextTools::SeededRandom random(seed);
    const auto& w = vocabulary();
    std::string out;
    while (out.size() < 4000) {
        if (!out.empty()) out += ' ';
        out += w[random.next() % w.size()];
    }
    // The loop stops at the first word that reaches 4,000 characters or passes them, so this cut
    // may fall inside the last word.
    return out.substr(0, 4000);
}

void BM_SharedRunsOfTwoDescriptions(benchmark::State& state) {
    std::string a = description(1);
    std::string b = description(2);
    // A shared passage of 40 words in both.
    const std::string passage = description(3).substr(0, 300);
    // Replacing as many characters as are inserted keeps both texts at 4,000. The passage sits at
    // 1500 in one and 2500 in the other, so equal offsets alone don't reveal it.
    a.replace(1500, passage.size(), passage);
    b.replace(2500, passage.size(), passage);
    std::size_t runs = 0;
    for (auto _ : state) {
        auto r = Similarity::sharedRuns(a, b, 4);
        runs = r.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["runs"] = static_cast<double>(runs);
}
BENCHMARK(BM_SharedRunsOfTwoDescriptions)->Unit(benchmark::kMillisecond);

void BM_FirstLoadOfTheWordList(benchmark::State& state) {
    std::size_t words = 0;
    for (auto _ : state) {
        auto list = Brands::readWordList(std::string(Brands::wordListPath));
        // A failed read counts as 0 words, so a zero in the counter tells that the time is not
        // that of a real load.
        words = list ? list->size() : 0;
        benchmark::DoNotOptimize(list);
    }
    state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_FirstLoadOfTheWordList)->Unit(benchmark::kMillisecond);

}  // namespace
