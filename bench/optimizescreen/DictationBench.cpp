// Goals, read side by side in one run:
// - recognition keeps up with speech: recognising a recording takes at most
//   half its length (the `x_audio` counter of Recognise, at most 0.5);
// - a researcher panel that is dictating draws its frames within 1.2 x the
//   frames of the same panel at rest showing the same words (PanelFrame/1,
//   run first, against PanelFrame/0).
// Both need PocketSphinx's model and test recordings; without them the
// benchmarks say so and skip.
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLayout>
#include <QTimer>
#include "FacadeStorage.h"
#include "ScreenBenchMain.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>

#include "quillmere/dictation/SoundSource.h"
#include "quillmere/dictation/SphinxDictation.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/optimize/ResearcherPanel.h"
#include "quillmere/parts/VoiceInput.h"
#include "quillmere/theme/Panels.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/secrets/MemorySecretStore.h"

namespace {

using namespace stillbrook;
using namespace quillmere;

QString recording() {
    return QString::fromUtf8(SPHINX_TEST_DATA) + QStringLiteral("/goforward.raw");
}

bool ready(benchmark::State& state) {
    if (!SphinxDictation::installed(SphinxDictation::defaultModel()) || !QFileInfo(recording()).isFile()) {
        state.SkipWithError("PocketSphinx's model or test recordings are not installed");
        return false;
    }
    return true;
}

void waitFor(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// ---- Recognition speed ----------------------------------------------------------

void Recognise(benchmark::State& state) {
    if (!ready(state)) return;
    Recording* measure = nullptr;
    auto owned = std::make_unique<Recording>(recording());
    measure = owned.get();
    VoiceInput voice(std::make_unique<SphinxDictation>(std::move(owned)));
    auto once = [&] {
        voice.toggle([](const QString&) {});
        waitFor([&] { return voice.listening(); });
        waitFor([&] { return !voice.listening(); });
    };
    once();  // loads the model, which a running dictation has done already
    const double audio = measure->seconds();
    double spent = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        once();
        spent += double(clock.nsecsElapsed()) / 1e9;
    }
    state.counters["x_audio"] = benchmark::Counter(spent / audio / double(state.iterations()));
}
BENCHMARK(Recognise)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Panel frames while dictating -------------------------------------------------

// The recording over and over, a tenth of a second every tenth of a second,
// as a microphone would hand it over.
class LoopedRecording : public SoundSource {
public:
    std::optional<QString> missing() const override { return std::nullopt; }
    std::optional<QString> start(Sink sink) override {
        QFile file(recording());
        if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("The recording could not be opened.");
        data_ = file.readAll();
        sink_ = std::move(sink);
        timer_ = std::make_unique<QTimer>();
        QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] {
            const qsizetype piece = 3200;
            if (at_ + piece > data_.size()) at_ = 0;
            sink_.audio(data_.constData() + at_, piece);
            at_ += piece;
        });
        timer_->start(100);
        return std::nullopt;
    }
    QAudioFormat format() const override {
        QAudioFormat f;
        f.setSampleFormat(QAudioFormat::Int16);
        f.setChannelCount(1);
        f.setSampleRate(16000);
        return f;
    }
    void stop() override { timer_.reset(); }

private:
    QByteArray data_;
    qsizetype at_ = 0;
    Sink sink_;
    std::unique_ptr<QTimer> timer_;
};

struct PanelScene {
    std::shared_ptr<Wrenlow> core;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<ResearcherPanel> panel;
    QImage image;
};

std::map<int, PanelScene>* panelScenes = nullptr;

PanelScene& panel(bool dictating) {
    if (!panelScenes) {
        panelScenes = new std::map<int, PanelScene>;
        screenbench::atEnd([] { delete panelScenes; });
    }
    auto found = panelScenes->find(dictating);
    if (found != panelScenes->end()) return found->second;
    PanelScene& s = (*panelScenes)[dictating];
    auto path = std::filesystem::temp_directory_path() /
                ("tessarine-dictation-bench-" + std::to_string(int(dictating)) + ".sqlite");
    std::filesystem::remove(path);
    s.core = std::make_shared<Wrenlow>(path.string(), nullptr, nullptr, std::make_shared<MemorySecretStore>(),
                                       nullptr);
    const auto app = rowsOf(*s.core).apps.insertApp("Lumen Photo Editor", std::nullopt, AppKind::mine, {"us"},
                                                    "A photo editor");
    for (int i = 0; i < 20; ++i)
        rowsOf(*s.core).audits.addChat(
            app, "keywords", i % 2 ? "assistant" : "user",
            "Message " + std::to_string(i) + ": push **photo editor** and *retouch*.", {});
    s.model = std::make_unique<AppModel>(s.core, true, app, MainTab::optimize);
    s.model->reloadCurrent();
    waitFor([&] { return !s.model->busy(); });
    auto keep = ResearcherPanel::dictation();
    ResearcherPanel::dictation() = [] {
        return std::make_unique<SphinxDictation>(std::make_unique<LoopedRecording>());
    };
    s.panel = std::make_unique<ResearcherPanel>(s.model->shown(), s.model->optimizeModel(), *s.model);
    ResearcherPanel::dictation() = keep;
    s.panel->resize(328, 900);
    s.image = QImage(s.panel->size(), QImage::Format_ARGB32_Premultiplied);
    if (dictating) {
        s.panel->micButton()->click();
        waitFor([&] { return s.panel->voice().listening(); });
        // A dictation this long would end itself; the benchmark keeps it on.
        s.panel->voice().setTimeLimit(std::chrono::hours(1));
    }
    s.panel->render(&s.image);
    return s;
}

void PanelFrame(benchmark::State& state) {
    if (!ready(state)) return;
    const bool dictating = state.range(0) != 0;
    PanelScene& s = panel(dictating);
    // At rest the panel shows the words the dictating one ended with, so
    // that only listening differs between the two.
    if (!dictating && panelScenes->count(1)) s.panel->setDraft(panelScenes->at(1).panel->draft());
    for (auto _ : state) {
        // What arrived since the last frame (new words in the draft), then
        // the frame.
        QCoreApplication::processEvents();
        s.panel->layout()->activate();
        s.panel->render(&s.image);
    }
    if (state.range(0)) state.counters["still_listening"] = s.panel->voice().listening();
}
BENCHMARK(PanelFrame)->Arg(1)->Arg(0)->MinTime(3.0)->Unit(benchmark::kMicrosecond);

}  // namespace
