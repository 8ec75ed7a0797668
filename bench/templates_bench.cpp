// Template pages and rules, timed next to the renderer in one run.
// Goals:
//   BM_BuiltInPage (a built-in page built and rendered) within 1.3 times
//   BM_RenderPageOnly (the renderer drawing the same finished HTML);
//   BM_Validate/200000 (the rules over 200,000 bytes of markup) within 0.25
//   times BM_WarmRender240 (one warm render 240 px wide).
// The hostile cases (thousands of unclosed openings) must stay in the same
// range as the ordinary one.
#include <benchmark/benchmark.h>

#include <string>

#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/templates/ComposerEngine.h"
#include "stillbrook/templates/ComposerTemplate.h"
#include "stillbrook/templates/TemplateValidator.h"

using namespace stillbrook;

namespace {

ComposerRenderer& renderer() {
    static ComposerRenderer r;
    return r;
}

ComposerRenderer::Job boldJob(std::int64_t width) {
    SlotFill fill;
    fill.caption = "Plan your **week** in two minutes";
    fill.subcaption = "Everything due today, in one calm list.";
    // No screen picture: renderPage serves only the resource folder, and both
    // sides must draw the same page.
    return ComposerRenderer::Job{
        *ComposerTemplates::get("bold"), fill, *ComposerSizes::byId("iphone-63"), "en-US", width, true};
}

void BM_BuiltInPage(benchmark::State& state) {
    const auto job = boldJob(1206);
    renderer().render(job);
    for (auto _ : state) benchmark::DoNotOptimize(renderer().render(job));
}

void BM_RenderPageOnly(benchmark::State& state) {
    const auto job = boldJob(1206);
    const std::string html = job.page();
    renderer().render(job);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            renderer().renderPage(html, job.size.logicalWidth, job.size.logicalHeight, 1206));
}

void BM_WarmRender240(benchmark::State& state) {
    const auto job = boldJob(240);
    renderer().render(job);
    for (auto _ : state) benchmark::DoNotOptimize(renderer().render(job));
}

// Markup of the given size: a template's ordinary elements and rules, over
// and over.
std::string ordinaryMarkup(std::size_t bytes) {
    const auto bold = *ComposerTemplates::get("bold");
    std::string html = bold.html;
    const std::string block =
        "<div class=\"row\" style=\"left:12%;top:calc(var(--H) * .3)\"><span>Row</span>"
        "<svg><rect width=\"10\" height=\"10\"/></svg></div>\n<style>.row{width:80%;font:600 "
        "14px var(--cap);color:var(--ink)}</style>\n";
    while (html.size() + block.size() <= bytes) html += block;
    return html;
}

std::string repeated(const std::string& piece, std::size_t bytes) {
    std::string html;
    while (html.size() + piece.size() <= bytes) html += piece;
    return html;
}

void validateBench(benchmark::State& state, const std::string& html) {
    const auto manifest = ComposerTemplates::get("bold")->manifest;
    for (auto _ : state) benchmark::DoNotOptimize(TemplateValidator::validate(manifest, html));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}

void BM_Validate(benchmark::State& state) {
    validateBench(state, ordinaryMarkup(state.range(0)));
}
void BM_ValidateUnclosedStyles(benchmark::State& state) {
    validateBench(state, repeated("<style>", 200000));
}
void BM_ValidateUnclosedImages(benchmark::State& state) {
    validateBench(state, repeated("<img ", 200000));
}
void BM_ValidateStyleAttributes(benchmark::State& state) {
    validateBench(state, repeated(" style=\"", 200000));
}

void BM_PageText(benchmark::State& state) {
    const auto job = boldJob(1206);
    for (auto _ : state) benchmark::DoNotOptimize(job.page());
}

}  // namespace

BENCHMARK(BM_BuiltInPage)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPageOnly)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarmRender240)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Validate)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidateUnclosedStyles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidateUnclosedImages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidateStyleAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageText)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
