// The composer's renderer timed next to a bare DevTools client that only
// navigates to the same page and captures it, in one run. Goal: a warm
// render within 1.3 times the bare client. BM_ExportVsBare exports 6 shots to
// every catalogue size and then has the bare client render the same pages
// one after another, in one process; goal: the export at most 0.6 times the
// bare renders (ratioToBare). It also counts the processor seconds a page
// costs either way, over this process and the browsers.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "stillbrook/composer/AssetSchemeHandler.h"
#include "stillbrook/composer/ComposerExport.h"
#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/composer/ComposerJobs.h"
#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/composer/private/DevToolsPipe.h"

using namespace stillbrook;
namespace fs = std::filesystem;

namespace {

ShotSet benchSet(int shots) {
    ShotSet set;
    set.locales = {"en-US", "de-DE"};
    for (int i = 0; i < shots; ++i) {
        Shot s;
        s.id = i + 1;
        s.position = i;
        s.texts["en-US"].caption = "Track **every** habit, every day";
        s.texts["de-DE"].caption = "Jede **Gewohnheit** im Blick";
        set.shots.push_back(s);
    }
    return set;
}

const fs::path& scratch() {
    static const fs::path dir = [] {
        auto d = fs::temp_directory_path() / ("tessarine-bench-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

ComposerContext context() {
    return ComposerContext{"Tally: Habit Tracker", std::nullopt, ScreenFiles(scratch())};
}

ComposerRenderer::Job jobFor(const std::string& sizeId) {
    const auto set = benchSet(1);
    return ComposerJobs::plan(set, set.shots[0], "en-US", *ComposerSizes::byId(sizeId), context(),
                              std::nullopt, true)
        ->job;
}

const char* sizeIds[] = {"iphone-63", "iphone-69", "ipad-13", "play-phone", "play-feature"};

void BM_RenderCold(benchmark::State& state) {
    const auto job = jobFor(sizeIds[state.range(0)]);
    for (auto _ : state) {
        ComposerRenderer renderer;
        benchmark::DoNotOptimize(renderer.render(job));
    }
    state.SetLabel(sizeIds[state.range(0)]);
}

void BM_RenderWarm(benchmark::State& state) {
    static ComposerRenderer renderer;
    const auto job = jobFor(sizeIds[state.range(0)]);
    renderer.render(job);
    for (auto _ : state) benchmark::DoNotOptimize(renderer.render(job));
    state.SetLabel(sizeIds[state.range(0)]);
}

// Only what any client must do: one tab at the size, navigate, capture.
void BM_BareClient(benchmark::State& state) {
    const auto job = jobFor(sizeIds[state.range(0)]);
    const auto& size = job.size;
    std::mutex lock;
    std::condition_variable loaded;
    int loads = 0;
    devtools::DevToolsPipe pipe({devtools::findBrowser(), false},
                                [&](const std::string& method, const nlohmann::json&, const std::string&) {
                                    if (method != "Page.loadEventFired") return;
                                    std::lock_guard guard(lock);
                                    ++loads;
                                    loaded.notify_all();
                                });
    const auto context = pipe.call("Target.createBrowserContext", {{"disposeOnDetach", true}}, "", 30);
    const auto target = pipe.call(
        "Target.createTarget",
        {{"url", "about:blank"}, {"browserContextId", context["browserContextId"]}, {"newWindow", true}}, "",
        30);
    const std::string targetId = target.value("targetId", "");
    const auto attached =
        pipe.call("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}}, "", 30);
    const std::string session = attached.value("sessionId", "");
    pipe.call("Page.enable", nlohmann::json::object(), session, 30);
    pipe.call("Emulation.setDeviceMetricsOverride",
              {{"width", static_cast<int>(size.logicalWidth + 0.999)},
               {"height", static_cast<int>(size.logicalHeight + 0.999)},
               {"deviceScaleFactor", static_cast<double>(size.width) / size.logicalWidth},
               {"mobile", false}},
              session, 30);
    const std::string url = "data:text/html;base64," + devtools::base64Encode(job.page());
    for (auto _ : state) {
        int before;
        {
            std::lock_guard guard(lock);
            before = loads;
        }
        pipe.call("Page.navigate", {{"url", url}}, session, 30);
        {
            std::unique_lock guard(lock);
            loaded.wait(guard, [&] { return loads > before; });
        }
        auto shot = pipe.call("Page.captureScreenshot",
                              {{"format", "png"},
                               {"clip",
                                {{"x", 0},
                                 {"y", 0},
                                 {"width", size.logicalWidth},
                                 {"height", size.logicalHeight},
                                 {"scale", 1}}}},
                              session, 30);
        benchmark::DoNotOptimize(
            ComposerImageIO::decode(*devtools::base64Decode(shot["data"].get<std::string>())));
    }
    state.SetLabel(sizeIds[state.range(0)]);
}

// Processor seconds used so far by this process and every process below it
// (the browsers and their page, compositing and network processes), from
// /proc.
double processorSeconds() {
    std::map<long, long> parent;
    std::map<long, double> used;
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        // The fields after the command (which may hold spaces) in brackets.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 2));
        std::string skip;
        long ppid = 0;
        double utime = 0, stime = 0, cutime = 0, cstime = 0;
        fields >> skip >> ppid;
        for (int i = 0; i < 9; ++i) fields >> skip;
        // Its own time and that of its children that have ended (the page
        // processes a browser replaces).
        fields >> utime >> stime >> cutime >> cstime;
        parent[std::stol(name)] = ppid;
        used[std::stol(name)] = (utime + stime + cutime + cstime) / tick;
    }
    const long self = ::getpid();
    double total = 0;
    for (const auto& [pid, seconds] : used) {
        long p = pid;
        for (int depth = 0; depth < 16 && p > 1 && p != self; ++depth) p = parent.count(p) ? parent[p] : 0;
        if (p == self) total += seconds;
    }
    return total;
}

// A bare client: one tab of one browser, each page loaded at its size and
// captured, one after another. The pages name their fonts, style sheet and
// pictures by the composer's private addresses, which no browser can load by
// itself; like any client of such pages it answers those requests, from the
// same files (without them it would capture unstyled text on white, a far
// cheaper page than the one exported).
class BareClient {
public:
    BareClient()
        : pipe_({devtools::findBrowser(), false},
                [this](const std::string& method, const nlohmann::json& params, const std::string& session) {
                    onEvent(method, params, session);
                }) {
        const auto context = pipe_.call("Target.createBrowserContext", {{"disposeOnDetach", true}}, "", 30);
        const auto target = pipe_.call(
            "Target.createTarget",
            {{"url", "about:blank"}, {"browserContextId", context["browserContextId"]}, {"newWindow", true}},
            "", 30);
        const auto attached = pipe_.call(
            "Target.attachToTarget", {{"targetId", target.value("targetId", "")}, {"flatten", true}}, "", 30);
        session_ = attached.value("sessionId", "");
        pipe_.call("Page.enable", nlohmann::json::object(), session_, 30);
        pipe_.call(
            "Fetch.enable",
            {{"patterns", nlohmann::json::array({{{"urlPattern", "*"}, {"requestStage", "Request"}}})}},
            session_, 30);
        ready_ = true;
    }

    std::optional<Bitmap> render(const ComposerRenderer::Job& job) {
        const auto& size = job.size;
        pipe_.call("Emulation.setDeviceMetricsOverride",
                   {{"width", static_cast<int>(size.logicalWidth + 0.999)},
                    {"height", static_cast<int>(size.logicalHeight + 0.999)},
                    {"deviceScaleFactor", static_cast<double>(size.width) / size.logicalWidth},
                    {"mobile", false}},
                   session_, 30);
        int before;
        std::string url;
        {
            std::lock_guard guard(lock_);
            before = loads_;
            url = std::string(ComposerRenderer::origin) + "bare/" + std::to_string(++pages_);
            page_ = {url, pageAt(job.page())};
        }
        std::vector<ComposerImage> images;
        if (job.fill.screen) images.push_back(*job.fill.screen);
        if (job.fill.icon) images.push_back(*job.fill.icon);
        handler_.registerImages(images);
        pipe_.call("Page.navigate", {{"url", url}}, session_, 30);
        {
            std::unique_lock guard(lock_);
            loaded_.wait(guard, [&] { return loads_ > before; });
        }
        // The load event can come before the page's font is in: its text
        // would still be invisible.
        pipe_.call("Runtime.evaluate",
                   {{"expression", "document.fonts.ready.then(() => 1)"}, {"awaitPromise", true}}, session_,
                   30);
        auto shot = pipe_.call("Page.captureScreenshot",
                               {{"format", "png"},
                                {"clip",
                                 {{"x", 0},
                                  {"y", 0},
                                  {"width", size.logicalWidth},
                                  {"height", size.logicalHeight},
                                  {"scale", 1}}}},
                               session_, 30);
        handler_.unregisterImages(images);
        return ComposerImageIO::decode(*devtools::base64Decode(shot["data"].get<std::string>()));
    }

private:
    // The page's private addresses, at the origin that stands for them.
    static std::string pageAt(std::string html) {
        const std::string from = std::string(ComposerRenderer::scheme) + "://";
        const std::string to(ComposerRenderer::origin);
        for (auto at = html.find(from); at != std::string::npos; at = html.find(from, at + to.size()))
            html.replace(at, from.size(), to);
        return html;
    }

    void onEvent(const std::string& method, const nlohmann::json& params, const std::string&) {
        if (method == "Page.loadEventFired") {
            std::lock_guard guard(lock_);
            ++loads_;
            loaded_.notify_all();
            return;
        }
        if (method != "Fetch.requestPaused" || !ready_) return;
        const std::string id = params.value("requestId", "");
        const std::string url = params.contains("request") ? params["request"].value("url", "") : "";
        std::optional<AssetSchemeHandler::Answer> answer;
        {
            std::lock_guard guard(lock_);
            if (url == page_.first) answer = AssetSchemeHandler::Answer{page_.second, "text/html"};
        }
        if (!answer) answer = handler_.answer(url);
        if (!answer) {
            pipe_.post("Fetch.failRequest", {{"requestId", id}, {"errorReason", "BlockedByClient"}},
                       session_);
            return;
        }
        std::string type = answer->mimeType;
        if (type.rfind("text/", 0) == 0) type += "; charset=utf-8";
        pipe_.post("Fetch.fulfillRequest",
                   {{"requestId", id},
                    {"responseCode", 200},
                    {"responseHeaders", nlohmann::json::array({{{"name", "Content-Type"}, {"value", type}}})},
                    {"body", devtools::base64Encode(answer->body)}},
                   session_);
    }

    std::mutex lock_;
    std::condition_variable loaded_;
    int loads_ = 0;
    long pages_ = 0;
    std::pair<std::string, std::string> page_;
    std::atomic<bool> ready_{false};
    AssetSchemeHandler handler_;
    devtools::DevToolsPipe pipe_;
    std::string session_;
};

void BM_ExportVsBare(benchmark::State& state) {
    ComposerRenderer renderer;
    const auto set = benchSet(6);
    std::vector<std::string> every;
    for (const auto& size : ComposerSizes::all()) every.push_back(size.id);
    const auto items = ComposerExport::items(set, every, {"en-US"});
    std::vector<ComposerRenderer::Job> jobs;
    for (const auto& item : items) {
        const auto& shot = set.shots[static_cast<std::size_t>(item.shotIndex.value_or(0))];
        jobs.push_back(ComposerJobs::plan(set, shot, item.locale, *ComposerSizes::byId(item.sizeId),
                                          context(), std::nullopt, true)
                           ->job);
    }
    BareClient bare;
    // Both browsers are started and warm before either is timed: the bare
    // client's one tab, and every view of the renderer (drawing at once, so
    // each is made).
    {
        std::vector<std::thread> warming;
        for (int i = 0; i < renderer.views(); ++i)
            warming.emplace_back([&] { renderer.render(jobs.front()); });
        for (auto& t : warming) t.join();
    }
    bare.render(jobs.front());
    double exportSeconds = 0, bareSeconds = 0, exportProcessor = 0, bareProcessor = 0;
    int run = 0;
    fs::path kept;
    for (auto _ : state) {
        const auto into = scratch() / ("export-all-" + std::to_string(run++));
        auto started = std::chrono::steady_clock::now();
        double used = processorSeconds();
        const auto summary = ComposerExport::run(set, items, context(), into, nullptr, {}, renderer);
        exportSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        exportProcessor += processorSeconds() - used;
        if (!summary.failed.empty()) state.SkipWithError(summary.failed.front().c_str());
        if (!kept.empty()) fs::remove_all(kept);
        kept = into;
        started = std::chrono::steady_clock::now();
        used = processorSeconds();
        for (const auto& job : jobs) benchmark::DoNotOptimize(bare.render(job));
        bareSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        bareProcessor += processorSeconds() - used;
        state.SetIterationTime(exportSeconds + bareSeconds);
    }
    // Both drew the same pages: the bare client's pictures of two of the
    // shots, in each size written as PNG, must be the exported files' pixels
    // (samePixels 1).
    int compared = 0, same = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // A JPEG file holds the pixels only nearly.
        const auto shot = items[i].shotIndex.value_or(0);
        if ((shot != 0 && shot != 3) || fs::path(items[i].path).extension() != ".png") continue;
        const auto mine = ComposerImageIO::load(kept / items[i].path);
        const auto theirs = bare.render(jobs[i]);
        ++compared;
        if (mine && theirs && *mine == *theirs)
            ++same;
        else
            std::cerr << "bare client drew other pixels than the export for " << items[i].path << '\n';
    }
    fs::remove_all(kept);
    state.counters["samePixels"] = compared > 0 ? static_cast<double>(same) / compared : 0;
    state.counters["files"] = static_cast<double>(items.size());
    state.counters["views"] = renderer.views();
    state.counters["exportSeconds"] = exportSeconds / static_cast<double>(state.iterations());
    state.counters["bareSeconds"] = bareSeconds / static_cast<double>(state.iterations());
    state.counters["ratioToBare"] = bareSeconds > 0 ? exportSeconds / bareSeconds : 0;
    // Processor seconds per page, both browsers and this process together:
    // what a page costs, apart from how well the drawing overlaps.
    const double pages = static_cast<double>(items.size() * state.iterations());
    state.counters["exportProcessorPerPage"] = exportProcessor / pages;
    state.counters["bareProcessorPerPage"] = bareProcessor / pages;
    state.counters["goalMet"] = bareSeconds > 0 && exportSeconds / bareSeconds <= 0.6 ? 1 : 0;
}

void BM_Contrast(benchmark::State& state) {
    static ComposerRenderer renderer;
    const auto out = renderer.render(jobFor("iphone-63"));
    for (auto _ : state) benchmark::DoNotOptimize(ComposerRenderer::contrast(*out.measure, out.image));
}

void BM_Export6x5x2(benchmark::State& state) {
    static ComposerRenderer renderer;
    const auto set = benchSet(6);
    const auto items = ComposerExport::items(
        set, {"iphone-63", "iphone-69", "ipad-13", "play-phone", "play-tablet7"}, set.locales);
    int run = 0;
    for (auto _ : state) {
        const auto into = scratch() / ("export-" + std::to_string(run++));
        benchmark::DoNotOptimize(ComposerExport::run(set, items, context(), into, nullptr, {}, renderer));
        state.PauseTiming();
        fs::remove_all(into);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * items.size()));
}

}  // namespace

BENCHMARK(BM_RenderCold)->DenseRange(0, 4)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderWarm)->DenseRange(0, 4)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareClient)->DenseRange(0, 4)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Contrast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export6x5x2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportVsBare)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(scratch());
    return 0;
}
