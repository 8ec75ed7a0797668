// The preview's phone stage. Goals, read side by side in one run: a frame of
// 15 rows within 1.3 x a frame of 3 rows (the store screen paints only the
// rows in view); a squint frame whose blurred pictures come from the blur
// cache within 1.2 x the same frame drawn sharp. The ratios are printed at
// the end.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "PreviewStandIns.h"
#include "ScreenBenchMain.h"

#include "quillmere/preview/PhoneStage.h"
#include "quillmere/preview/SearchPreviewModel.h"

namespace {

using namespace stillbrook;
using namespace quillmere;

// Times painting the phone stage into an off-screen image, with few and many rows, sharp and
// squinted, and prints the goals' ratios at the end. BenchSource and BenchComposer answer from
// memory, with PNG bytes drawn by picture, whose hue follows the seed. stageOf loads a model
// completely before it builds the stage, and few and many keep one stage each for the whole run. A
// benchmark sets the squint switch on its stage and calls frame, which stores the time per frame
// in perFrame, where printRatios reads it.
std::string picture(int seed) {
    QImage image(300, 652, QImage::Format_RGB32);
    // Seeds close together get hues far apart: seed 10 gives 470 % 360 = 110, seed 11 gives 157.
    image.fill(QColor::fromHsv((seed * 47) % 360, 140, 200));
    for (int y = 0; y < 652; y += 40) image.setPixel(150, y, qRgb(0, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Today's order of `count` apps, each with three screenshots and an icon.
class BenchSource : public SearchPreviewSource {
public:
    explicit BenchSource(int count) : count_(count) {}
    std::vector<StoreApp> order(const std::string&, const std::string&, std::stop_token) override {
        return previewstandin::rivalOrder(count_, "Rival app");
    }
    PreviewLookup::Result lookup(const std::vector<std::string>& ids, const std::string&,
                                 std::stop_token) override {
        PreviewLookup::Result out;
        // Image addresses are built from the id, so no two apps share one and each app brings four
        // pictures of its own to load.
        for (const auto& id : ids)
            out[id] = {id,
                       "Rival " + id,
                       std::string("Maker"),
                       1500,
                       4.4,
                       "icon-" + id,
                       {"shot-" + id + "-0", "shot-" + id + "-1", "shot-" + id + "-2"}};
        return out;
    }
    std::string image(const std::string& address, std::stop_token) override {
        // The same address gives the same picture throughout a run. With at most 97 seeds,
        // different addresses can still get equal pictures.
        return picture(static_cast<int>(std::hash<std::string>{}(address) % 97));
    }

private:
    int count_;
};

// Hands over the app alone; the shot set, thumbnails and boxes are empty, so no composed
// screenshots come from this side.
class BenchComposer : public PreviewComposer {
public:
    explicit BenchComposer(TrackedApp app) : app_(std::move(app)) {}
    const TrackedApp& app() const override { return app_; }
    const ShotSet* set() const override { return nullptr; }
    std::optional<QImage> screenThumb(const std::string&) override { return std::nullopt; }
    std::shared_ptr<PreviewBox> box(int, const std::string&, int) override { return nullptr; }

private:
    TrackedApp app_;
};

// The model is built on the composer and the stage on the model. Members are destroyed in reverse
// order, so each goes before the one it refers to; keep this order.
struct Stage {
    std::unique_ptr<BenchComposer> composer;
    std::unique_ptr<SearchPreviewModel> model;
    std::unique_ptr<quillmere::PhoneStage> stage;
    QImage image;
};

// A loaded phone: `rank` 1 among 2 others without the ad row gives 3 rows;
// rank 12 among 30 with the ad row gives 15.
std::unique_ptr<Stage> stageOf(int rank, int others, bool adSlot) {
    TrackedApp app;
    app.id = 1;
    app.storeId = "1";
    app.name = "Habits";
    app.markets = {"us"};
    auto s = std::make_unique<Stage>();
    s->composer = std::make_unique<BenchComposer>(app);
    s->model = std::make_unique<SearchPreviewModel>(*s->composer, previewstandin::boardRankedAt(rank, 30),
                                                    std::make_shared<BenchSource>(others), false, nullptr);
    // Both switches are set before load, so the one load already runs with the rows they ask for.
    s->model->setSwitch(&SearchPreviewModel::Switches::adSlot, adSlot);
    s->model->setSwitch(&SearchPreviewModel::Switches::storeNow, true);
    s->model->load();
    // running() is asked of the class, not of this model, so the wait ends when no model has work
    // left. The short sleep leaves the processor to other threads.
    while (SearchPreviewModel::running() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    // One more pass takes events still queued when the count reached zero.
    QCoreApplication::processEvents();
    s->stage = std::make_unique<quillmere::PhoneStage>(*s->model);
    s->stage->setScale(0.84, 880);
    s->stage->resize(s->stage->sizeHint());
    // Twice the pixels with a device pixel ratio of 2: painting keeps the stage's own units at
    // double density, so a stage of 400 x 880 fills 800 x 1760 pixels.
    s->image = QImage(s->stage->size() * 2, QImage::Format_ARGB32_Premultiplied);
    s->image.setDevicePixelRatio(2);
    return s;
}

// Built on first use, so a filtered run pays only for the stages it needs.
Stage& few() {
    static auto s = stageOf(1, 2, false);
    return *s;
}
Stage& many() {
    static auto s = stageOf(12, 30, true);
    return *s;
}

void paint(Stage& s) {
    // The image is used again for every frame; without clearing, see-through parts would show the
    // frame before.
    s.image.fill(Qt::transparent);
    QPainter p(&s.image);
    s.stage->paintFrame(p);
}

// Milliseconds per frame of each benchmark's last run, for the goals' ratios.
std::map<std::string, double>& perFrame() {
    static std::map<std::string, double> times;
    return times;
}

void printRatios() {
    auto& t = perFrame();
    const auto ratio = [&](const char* a, const char* b, const char* label, double goal) {
        // A filtered run may lack one of the two times; its ratio is then left out. The count
        // checks come first because t[b] would add a missing name.
        if (!t.count(a) || !t.count(b) || t[b] <= 0) return;
        // 2.4 ms against 2.0 ms prints 1.20x, which meets a goal of 1.3.
        const double r = t[a] / t[b];
        std::printf("%s: %.2fx (goal at most %.1fx): %s\n", label, r, goal, r <= goal ? "met" : "not met");
    };
    ratio("PhoneFrame15Rows", "PhoneFrame3Rows", "15 rows against 3 rows", 1.3);
    ratio("SquintFrameCached", "SharpFrame", "squint against sharp", 1.2);
}

void frame(benchmark::State& state, Stage& s, const char* name) {
    // frame runs many times, but a static is initialised once, so the ratios are registered for
    // printing once.
    static const bool printing = (screenbench::atEnd(printRatios), true);
    (void)printing;
    paint(s);  // warm: fonts, icons, scaled pictures, blur cache
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) paint(s);
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    // Google Benchmark may call a benchmark again with more iterations; each call overwrites the
    // time of the one before.
    if (state.iterations() > 0) perFrame()[name] = spent.count() / static_cast<double>(state.iterations());
    // Counted after the timing, and shown so that a reader can check that the stages really have 3
    // and 15 rows.
    state.counters["rows"] = static_cast<double>(phoneRows(*s.model).size());
}

void PhoneFrame3Rows(benchmark::State& state) {
    few().model->setSwitch(&SearchPreviewModel::Switches::squint, false);
    frame(state, few(), "PhoneFrame3Rows");
}
BENCHMARK(PhoneFrame3Rows)->Unit(benchmark::kMillisecond);

void PhoneFrame15Rows(benchmark::State& state) {
    many().model->setSwitch(&SearchPreviewModel::Switches::squint, false);
    frame(state, many(), "PhoneFrame15Rows");
}
BENCHMARK(PhoneFrame15Rows)->Unit(benchmark::kMillisecond);

void SharpFrame(benchmark::State& state) {
    // The stage is shared with the squint benchmark, so the switch is set here and not taken as
    // found.
    many().model->setSwitch(&SearchPreviewModel::Switches::squint, false);
    frame(state, many(), "SharpFrame");
}
BENCHMARK(SharpFrame)->Unit(benchmark::kMillisecond);

void SquintFrameCached(benchmark::State& state) {
    // Switched on before frame's warm-up paint, which fills the blur cache, so the timed frames
    // find their blurred pictures there.
    many().model->setSwitch(&SearchPreviewModel::Switches::squint, true);
    frame(state, many(), "SquintFrameCached");
    many().model->setSwitch(&SearchPreviewModel::Switches::squint, false);
}
BENCHMARK(SquintFrameCached)->Unit(benchmark::kMillisecond);

}  // namespace
