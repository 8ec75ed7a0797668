// Goals of the composer screens, read side by side in one run:
// - a 10-shot strip to its tenth thumbnail (real browser, two at a time)
//   within 6 x one warm 296-pixel render;
// - a caption keystroke to the repainted set page with 10 shots in 5
//   languages within 2 x the same with 1 shot in 1 language;
// - the template library's first paint with the 6 built-in and 20 own
//   templates within 1.5 x the same with no own template;
// - the resident memory with a full thumbnail cache under 500 MB (the
//   counter "resident_MB").
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "FacadeStorage.h"
#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerParts.h"
#include "quillmere/composer/ComposerScreen.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/composer/ComposerThumbs.h"
#include "quillmere/composer/SetRow.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/templatelibrary/TemplateLibraryPage.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/secrets/MemorySecretStore.h"
#include "stillbrook/templates/TemplateLibrary.h"

namespace {

using namespace stillbrook;
using namespace quillmere;
namespace fs = std::filesystem;

// A flat page of the right size, at once: the window's own work alone.
ComposerRenderer::Output flat(const ComposerRenderer::Job& job) {
    const std::int64_t w = job.pixelWidth.value_or(job.size.width);
    ComposerRenderer::Output out;
    out.image = Bitmap::filled(
        w, ComposerRenderer::heightFor(job.size.logicalWidth, job.size.logicalHeight, w), 40, 60, 90);
    return out;
}

struct Scene {
    fs::path folder;
    std::shared_ptr<Wrenlow> core;
    std::unique_ptr<AppModel> model;
    TrackedApp app;
};

Scene& scene() {
    static Scene s = [] {
        Scene made;
        made.folder = fs::temp_directory_path() / "tessarine-composer-screen-bench";
        fs::remove_all(made.folder);
        fs::create_directories(made.folder);
        made.core = std::make_shared<Wrenlow>((made.folder / "wrenlow.sqlite").string(), nullptr, nullptr,
                                              std::make_shared<MemorySecretStore>(), nullptr);
        made.model = std::make_unique<AppModel>(made.core, true, std::nullopt, std::nullopt);
        auto id =
            rowsOf(*made.core)
                .apps.insertApp("Lumen: Photo Editor", std::string("1000000001"), AppKind::mine, {"us"}, "");
        made.app = *rowsOf(*made.core).apps.app(id);
        return made;
    }();
    return s;
}

// A state whose set has that many shots and languages, captions and one
// screen each.
std::unique_ptr<ComposerState> stateOf(int shots, int languages) {
    Scene& s = scene();
    ShotSetRepo repo(dbOf(*s.core));
    for (const auto& old : repo.shotSets(s.app.id)) repo.deleteShotSet(old.id);
    auto state = std::make_unique<ComposerState>(s.model->settingsModel(), *s.model, *s.model, s.app);
    ShotSet set = *state->set();
    const std::vector<std::string> all{"en-US", "de-DE", "fr-FR", "ja", "es-ES"};
    set.locales.assign(all.begin(), all.begin() + languages);
    set.shots.resize(std::size_t(shots));
    QImage screen(1206, 2622, QImage::Format_RGB32);
    screen.fill(Qt::white);
    const auto file = s.folder / "screen.png";
    screen.save(QString::fromStdString(file.string()));
    const auto stored = state->files().add(file);
    for (int i = 0; i < shots; ++i)
        for (const auto& locale : set.locales) {
            set.shots[std::size_t(i)].texts[locale].caption =
                "Shot " + std::to_string(i) + " in **" + locale + "**";
            set.shots[std::size_t(i)].texts[locale].screen = stored;
        }
    state->publish(set);
    state->saver().saveNow();
    state->setSelected(state->set()->shots.front().id);
    return state;
}

PlannedRender pageAt(ComposerState& state, int n) {
    Shot shot = state.set()->shots.front();
    shot.texts["en-US"].caption = "Warm page " + std::to_string(n);
    return *state.findings().plan(shot, "en-US", "iphone-63");
}

void WarmRender296(benchmark::State& bench) {
    auto state = stateOf(1, 1);
    auto job = pageAt(*state, 0).job;
    job.pixelWidth = 296;
    ComposerRenderer::shared().render(job);  // the browser is up and the fonts are in
    for (auto _ : bench) benchmark::DoNotOptimize(ComposerRenderer::shared().render(job));
}
BENCHMARK(WarmRender296)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void StripToTenthThumbnail(benchmark::State& bench) {
    auto state = stateOf(10, 1);
    int round = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        ComposerThumbs thumbs;  // the real browser, a cold cache
        state->setThumbs(&thumbs);
        // A new caption word per round: pages no render has seen.
        ShotSet set = *state->set();
        for (auto& shot : set.shots) shot.texts["en-US"].caption += " " + std::to_string(++round);
        state->publish(set);
        bench.ResumeTiming();
        SetRow strip(*state, 148);
        if (!thumbs.settle(120000)) bench.SkipWithError("the thumbnails did not arrive");
    }
}
BENCHMARK(StripToTenthThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void keystroke(benchmark::State& bench, int shots, int languages) {
    ComposerThumbs thumbs(flat);
    auto state = stateOf(shots, languages);
    state->setThumbs(&thumbs);
    ComposerScreen screen([&](QObject* owner) {
        ComposerState* made = state.release();
        made->setParent(owner);
        return made;
    });
    screen.resize(1440, 860);
    screen.show();
    QImage frame(screen.size(), QImage::Format_ARGB32_Premultiplied);
    screen.render(&frame);
    thumbs.settle();
    int n = 0;
    for (auto _ : bench) {
        screen.state().edits().setText(std::nullopt,
                                       [&](ShotText& t) { t.caption = "Typed " + std::to_string(++n); });
        QApplication::processEvents();
        screen.render(&frame);
        bench.PauseTiming();
        thumbs.settle();
        bench.ResumeTiming();
    }
}
void KeystrokeOneShotOneLanguage(benchmark::State& bench) {
    keystroke(bench, 1, 1);
}
void KeystrokeTenShotsFiveLanguages(benchmark::State& bench) {
    keystroke(bench, 10, 5);
}
BENCHMARK(KeystrokeOneShotOneLanguage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(KeystrokeTenShotsFiveLanguages)->Unit(benchmark::kMillisecond)->UseRealTime();

// The library page made, laid out and painted once, its thumbnails asked
// for (flat pictures at once: the page's own work alone).
void libraryFirstPaint(benchmark::State& bench, int own) {
    ComposerThumbs thumbs(flat);
    auto state = stateOf(1, 1);
    state->setThumbs(&thumbs);
    TemplateLibrary library(scene().core->dataDir());
    for (const auto& t : library.all()) library.remove(t.id);
    for (int i = 0; i < own; ++i) {
        UserTemplate t = library.duplicate("edge");
        t.name = "Own template ";
        t.name += std::to_string(i + 1);
        library.save(t);
    }
    QImage frame(1200, 860, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : bench) {
        TemplateLibraryPage page(*state);
        page.resize(frame.size());
        page.show();
        QApplication::processEvents();
        page.render(&frame);
        bench.PauseTiming();
        thumbs.settle();
        bench.ResumeTiming();
    }
}
void LibraryFirstPaintBuiltInOnly(benchmark::State& bench) {
    libraryFirstPaint(bench, 0);
}
void LibraryFirstPaintWithTwentyOwn(benchmark::State& bench) {
    libraryFirstPaint(bench, 20);
}
BENCHMARK(LibraryFirstPaintBuiltInOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LibraryFirstPaintWithTwentyOwn)->Unit(benchmark::kMillisecond)->UseRealTime();

double residentMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void FullThumbnailCache(benchmark::State& bench) {
    auto state = stateOf(10, 5);
    ComposerThumbs thumbs(flat);
    for (auto _ : bench) {
        for (int i = 0; i < int(ComposerThumbs::maxBoxes); ++i) thumbs.box(pageAt(*state, i), 296);
        thumbs.settle(120000);
    }
    bench.counters["resident_MB"] = residentMB();
    bench.counters["cached_MB"] = double(thumbs.pixelBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(FullThumbnailCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
