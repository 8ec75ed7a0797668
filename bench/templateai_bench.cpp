// Two goals of the AI template area, each side by side in one run:
// - the render check of the built-in "bold" template within 1.2 times the
//   bare renders of the same pages (the checker's own work is small);
// - three 8000-pixel reference pictures prepared one after another raise the
//   resident peak by less than 1.5 times one such bitmap (192 MB), since
//   only one picture is decoded at a time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "stillbrook/composer/ComposerColors.h"
#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/templateai/TemplateChecker.h"
#include "stillbrook/templateai/TemplateReferences.h"
#include "stillbrook/templates/ComposerTemplate.h"

using namespace stillbrook;
namespace fs = std::filesystem;

namespace {

std::vector<TemplateCheckSample> samples() {
    TemplateCheckSample en{"en-US", {}};
    en.fill.caption = "Track **every** habit, every day";
    en.fill.appName = "Tally";
    TemplateCheckSample ja{"ja", {}};
    ja.fill.caption = "\u6BCE\u65E5\u306E**\u7FD2\u6163**\u3092\u8A18\u9332";
    TemplateCheckSample ar{"ar-SA", {}};
    ar.fill.caption =
        "\u062A\u0627\u0628\u0639 **\u0639\u0627\u062F\u0627\u062A\u0643** \u0643\u0644 \u064A\u0648\u0645";
    return {en, ja, ar};
}

void BM_CheckBold(benchmark::State& state) {
    auto bold = *ComposerTemplates::get("bold");
    auto list = samples();
    ComposerRenderer::shared().render(
        {bold, list[0].fill, ComposerSizes::requiredSize(), "en-US", 240, true});
    for (auto _ : state) benchmark::DoNotOptimize(RenderTemplateChecker::run(bold, list));
}

// The same pages the checker draws, rendered directly.
void BM_BareRendersOfBold(benchmark::State& state) {
    auto bold = *ComposerTemplates::get("bold");
    auto list = samples();
    auto colors = ComposerColors::resolve(bold.manifest, {});
    std::vector<ComposerRenderer::Job> jobs;
    for (const auto& size : ComposerSizes::all()) {
        if (size.single || !bold.manifest.supports(size)) continue;
        for (const auto& sample : list) {
            ComposerRenderer::Job job{bold, sample.fill, size, sample.locale, 240, true};
            job.fill.colors = colors;
            jobs.push_back(job);
        }
    }
    ComposerRenderer::shared().render(jobs.front());
    for (auto _ : state) {
        for (const auto& job : jobs) benchmark::DoNotOptimize(ComposerRenderer::shared().render(job));
    }
}

std::int64_t statusKB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return std::stoll(line.substr(std::string(key).size()));
    }
    return 0;
}

void BM_ThreeLargeReferences(benchmark::State& state) {
    fs::path dir = fs::temp_directory_path() / ("tessarine-refs-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path big = dir / "big.png";
    {
        auto png = ComposerImageIO::encode(Bitmap::filled(8000, 8000, 40, 90, 160), ComposerFormat::png);
        std::ofstream(big, std::ios::binary) << *png;
    }
    const double bitmapKB = 8000.0 * 8000.0 * 3.0 / 1024.0;
    double peakOver = 0;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";  // resets the resident peak
        std::int64_t before = statusKB("VmRSS:");
        auto files = TemplateReferences::prepare({big, big, big}, dir / "out");
        peakOver = double(statusKB("VmHWM:") - before) / bitmapKB;
        benchmark::DoNotOptimize(files);
    }
    state.counters["peak_over_one_bitmap"] = peakOver;
    fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_CheckBold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareRendersOfBold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ThreeLargeReferences)->Unit(benchmark::kMillisecond)->Iterations(1);
