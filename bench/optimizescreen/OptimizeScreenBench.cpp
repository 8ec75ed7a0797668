// Goals, read side by side in one run:
// - a keystroke in an option card of an audit with 10 options over 300
//   measured phrases within 3 x the same keystroke with 1 option;
// - one new answer in a researcher chat of 500 messages within 2 x one in a
//   chat of 10 messages.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QSignalBlocker>
#include "FacadeStorage.h"
#include "ScreenBenchMain.h"

#include <filesystem>
#include <map>
#include <memory>

#include "quillmere/model/AppModel.h"
#include "quillmere/optimize/OptimizeView.h"
#include "quillmere/optimize/OptionCard.h"
#include "quillmere/optimize/ResearcherPanel.h"
#include "quillmere/theme/Fields.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/secrets/MemorySecretStore.h"

namespace {

using namespace stillbrook;

// Times two updates of the optimize screen over temporary databases: a keystroke in an option card
// and a new answer in the researcher chat. open makes a database with one app, the caller adds its
// rows, and load then builds the model over them, so the rows have to be written first. cards and
// chat build a scene per size on first use and keep it in a map, because a benchmark may be called
// several times with the same argument. Each timed step ends with a render into an off-screen
// image.
struct Scene {
    std::shared_ptr<Wrenlow> core;
    std::int64_t app = 0;
    std::unique_ptr<quillmere::AppModel> model;
};

// The name becomes part of the file name, so scenes that live at the same time never share a
// database.
std::unique_ptr<Scene> open(const std::string& name) {
    auto scene = std::make_unique<Scene>();
    auto path = std::filesystem::temp_directory_path() / ("tessarine-optimize-bench-" + name + ".sqlite");
    // A file left by an earlier run would add its app and rows to this one, so it goes before the
    // core opens the path.
    std::filesystem::remove(path);
    scene->core = std::make_shared<Wrenlow>(path.string(), nullptr, nullptr,
                                            std::make_shared<MemorySecretStore>(), nullptr);
    scene->app =
        rowsOf(*scene->core)
            .apps.insertApp("Lumen Photo Editor", std::nullopt, AppKind::mine, {"us"}, "A photo editor");
    return scene;
}

// Runs the event loop in slices of up to 5 ms and returns only once the model is no longer busy.
void settle(quillmere::AppModel& model) {
    while (model.busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void load(Scene& scene) {
    scene.model =
        std::make_unique<quillmere::AppModel>(scene.core, true, scene.app, quillmere::MainTab::optimize);
    scene.model->reloadCurrent();
    // Widgets are built right after load returns, so the reload has to be over by then.
    settle(*scene.model);
}

// ---- A keystroke in a card ---------------------------------------------------

struct CardScene {
    std::unique_ptr<Scene> scene;
    // Declared after scene and so destroyed before it: the view is built on references to the
    // scene's models.
    std::unique_ptr<quillmere::OptimizeView> view;
    // Borrowed from the view's optionCards, not owned here.
    quillmere::OptionCard* card = nullptr;
    QImage image;
};

// Kept until main ends, so the widgets go before the application object.
std::map<int, CardScene>* cardScenes = nullptr;

CardScene& cards(int options) {
    if (!cardScenes) {
        cardScenes = new std::map<int, CardScene>;
        screenbench::atEnd([] { delete cardScenes; });
    }
    auto& made = *cardScenes;
    auto found = made.find(options);
    if (found != made.end()) return found->second;
    // The entry is made first and filled in place. A std::map never moves its entries, so the
    // returned reference stays good when another size is added.
    CardScene& s = made[options];
    s.scene = open("cards-" + std::to_string(options));
    rowsOf(*s.scene->core).audits.updateAudit(s.scene->app, [options](Audit& audit) {
        for (int i = 0; i < 300; ++i) {
            std::string phrase = "photo phrase " + std::to_string(i);
            // The two numbers vary with i but stay in 0 to 49 and 20 to 79: i = 75 gives 25 and
            // 35.
            audit.measures[phrase] =
                PhraseMeasure{phrase, "us", i % 50, 20 + i % 60, "autocomplete", 40, "2026-12-01"};
        }
        for (int i = 0; i < options; ++i)
            audit.options.push_back(AuditOption{
                "o" + std::to_string(i),
                "Option " + std::to_string(i),
                "Why",
                {},
                ListingFields{
                    "Photo phrase editor", "Phrase " + std::to_string(i), "photo,phrase,1,2,3", {}, {}},
                "ai",
                {},
                {}});
    });
    load(*s.scene);
    s.view = std::make_unique<quillmere::OptimizeView>(
        s.scene->model->shown(), s.scene->model->checks(), s.scene->model->settingsModel(),
        s.scene->model->optimizeModel(), *s.scene->model, *s.scene->model, *s.scene->model);
    s.view->resize(1180, 900);
    // Takes the first card in key order, so `options` must be at least 1.
    s.card = s.view->optionCards().begin()->second;
    // At least 400 x 600, larger where the card is: a card of 300 x 700 gets an image of 400 x
    // 700.
    s.image = QImage(s.card->size().expandedTo(QSize(400, 600)), QImage::Format_ARGB32_Premultiplied);
    // A first render out here keeps the cost of the first paint out of the timed keystrokes.
    s.card->render(&s.image);
    return s;
}

void Keystroke(benchmark::State& state) {
    CardScene& s = cards(int(state.range(0)));
    quillmere::VedorField* field = s.card->field(1);
    int n = 0;
    for (auto _ : state) {
        // The text differs from the one before on every keystroke and repeats after 50, so it
        // stays short however long the run is.
        const QString text = QStringLiteral("Phrase ") + QString::number(n++ % 50);
        field->setText(text);
        // Qt line edits emit textEdited for typing but not for setText, so it is sent by hand to
        // reach whatever listens for the user's edits.
        Q_EMIT field->textEdited(text);
        s.card->render(&s.image);
    }
}
BENCHMARK(Keystroke)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

// ---- One new answer in the chat ------------------------------------------------

struct ChatScene {
    std::unique_ptr<Scene> scene;
    // Like the card's view, destroyed before the scene whose models it refers to.
    std::unique_ptr<quillmere::ResearcherPanel> panel;
    QImage image;
};

std::map<int, ChatScene>* chatScenes = nullptr;

ChatScene& chat(int messages) {
    if (!chatScenes) {
        chatScenes = new std::map<int, ChatScene>;
        screenbench::atEnd([] { delete chatScenes; });
    }
    auto& made = *chatScenes;
    auto found = made.find(messages);
    if (found != made.end()) return found->second;
    ChatScene& s = made[messages];
    s.scene = open("chat-" + std::to_string(messages));
    // Even messages come from the user and odd ones from the assistant, so both chat sizes end
    // with an answer.
    for (int i = 0; i < messages; ++i)
        rowsOf(*s.scene->core)
            .audits.addChat(s.scene->app, "keywords", i % 2 ? "assistant" : "user",
                            "Message " + std::to_string(i) + ": push **photo editor** and *retouch*.", {});
    load(*s.scene);
    s.panel = std::make_unique<quillmere::ResearcherPanel>(s.scene->model->shown(),
                                                           s.scene->model->optimizeModel(), *s.scene->model);
    s.panel->resize(328, 900);
    s.image = QImage(s.panel->size(), QImage::Format_ARGB32_Premultiplied);
    s.panel->render(&s.image);
    return s;
}

void NewAnswer(benchmark::State& state) {
    ChatScene& s = chat(int(state.range(0)));
    auto& model = *s.scene->model;
    for (auto _ : state) {
        state.PauseTiming();
        rowsOf(*s.scene->core)
            .audits.addChat(s.scene->app, "keywords", "assistant",
                            "A new answer about **photo editor** with [a link](https://example.com).", {});
        {
            // The model takes the new chat; the panel is timed taking it.
            QSignalBlocker quiet(&model);
            model.reloadCurrent();
            // The wait has to end inside this block: once the blocker is gone, the model's signals
            // could reach the panel before the clock runs again.
            settle(model);
        }
        state.ResumeTiming();
        // Called directly, since the signals of the reload were blocked.
        s.panel->showChat();
        // Qt puts layout work off until the event loop runs; activating the layout does it now,
        // within the timing.
        s.panel->layout()->activate();
        s.panel->render(&s.image);
    }
}
// Each iteration leaves its answer in the chat, so the count is fixed: 40 iterations take the
// chats from 10 to 50 and from 500 to 540 messages. A free count would let the small chat grow
// with the length of the run.
BENCHMARK(NewAnswer)->Arg(10)->Arg(500)->Iterations(40)->Unit(benchmark::kMicrosecond);

}  // namespace
