// The map's plot at 200 nodes. Goal, read side by side in one run: a warm
// frame (every layer painted again, label placement included) within 3 x a
// bare QPainter drawing of the same 200 dots and labels in the same size.
// The kept still frame, copied when nothing changed, is reported beside them.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>

#include "quillmere/map/MapPlotArea.h"
#include "quillmere/model/AppModel.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/map/MapNode.h"
#include "stillbrook/secrets/MemorySecretStore.h"

namespace {

using namespace stillbrook;
// Times three ways of filling one 1200 x 700 image: a plot made to paint again, the same plot left
// unchanged, and a plain loop of dots and labels. They share one scene, built at the first call
// and kept for the process, so its making stays outside the timed loops. The plain loop takes its
// phrases from the same generator and its positions from the plot. Each frame first clears the
// image, so that cost is in all three figures.
constexpr int nodeCount = 200;
const QSize area(1200, 700);

// Values depend on the index alone, so each call returns the same list; BarePainter relies on this
// to match the scene's nodes.
std::vector<MapNode> nodes() {
    std::vector<MapNode> out;
    for (int i = 0; i < nodeCount; ++i) {
        MapNode n;
        n.id = i + 1;
        n.label = n.phrase = "keyword phrase " + std::to_string(i);
        // The remainder scatters the nodes over 0 to 100 without a random generator: node 3 gets
        // 113.1 - 100 = 13.1 here, and 159.9 - 100 = 59.9 as its demand.
        n.difficulty = std::fmod(i * 37.7, 100.0);
        if (i % 9) n.demand = std::fmod(i * 53.3, 100.0);
        n.marketsWithDemand = i % 6;
        n.marketCount = 5;
        n.checkedMarkets = 5;
        n.top10Share = double(i % 5) / 4;
        n.verdict = Verdict(i % 6);
        n.storefront = "us";
        if (i % 4 == 0) n.trail = {{n.difficulty - 5, n.demand}, {n.difficulty - 2, n.demand}};
        out.push_back(n);
    }
    return out;
}

struct Scene {
    std::shared_ptr<Wrenlow> core;
    std::unique_ptr<quillmere::AppModel> model;
    std::set<std::int64_t> closed;
    std::unique_ptr<quillmere::MapPlotArea> plot;
    QImage image{area, QImage::Format_ARGB32_Premultiplied};
};

Scene& scene() {
    static Scene s = [] {
        Scene made;
        auto path = std::filesystem::temp_directory_path() / "tessarine-map-screen-bench.sqlite";
        std::filesystem::remove(path);
        made.core = std::make_shared<Wrenlow>(path.string(), nullptr, nullptr,
                                              std::make_shared<MemorySecretStore>(), nullptr);
        made.model = std::make_unique<quillmere::AppModel>(made.core, false, std::nullopt, std::nullopt);
        made.plot = std::make_unique<quillmere::MapPlotArea>(made.model->shown(), made.model->mapModel(),
                                                             made.closed);
        made.plot->resize(area);
        quillmere::MapPlotArea::Inputs inputs;
        inputs.nodes = nodes();
        inputs.domain = {0, 100, 0, 100};
        inputs.reach = 60;
        inputs.threshold = 40;
        inputs.ratings = 1500;
        inputs.reducedMotion = true;  // a still frame: no glide, no fade
        made.plot->setInputs(inputs);
        made.plot->render(&made.image);  // warms fonts and text shaping
        return made;
    }();
    return s;
}

void PlotFrameWarm(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        // Drops the kept frame; without this the second pass would time the same copy as
        // PlotFrameKept.
        s.plot->invalidate();
        s.image.fill(Qt::transparent);
        s.plot->render(&s.image);
    }
}
BENCHMARK(PlotFrameWarm)->Unit(benchmark::kMillisecond);

void PlotFrameKept(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        // No invalidate here: the render in scene(), or the last warm frame, has left a still
        // frame to copy.
        s.image.fill(Qt::transparent);
        s.plot->render(&s.image);
    }
}
BENCHMARK(PlotFrameKept)->Unit(benchmark::kMillisecond);

void BarePainter(benchmark::State& state) {
    Scene& s = scene();
    auto list = nodes();
    auto points = s.plot->positions();
    QFont font = QApplication::font();
    font.setPointSizeF(11.5);
    for (auto _ : state) {
        s.image.fill(Qt::transparent);
        QPainter p(&s.image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(font);
        // points is indexed by the place in list, so positions() must hold an entry for each node,
        // in the same order.
        for (std::size_t i = 0; i < list.size(); ++i) {
            QPointF at(points[i].second.x, points[i].second.y);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 122, 26));
            p.drawEllipse(at, 9, 9);
            p.setPen(Qt::white);
            // The dot's radius is 9, so the text starts 5 pixels right of its edge, with the
            // baseline 4 below its centre.
            p.drawText(at + QPointF(14, 4), QString::fromStdString(list[i].phrase));
        }
    }
}
BENCHMARK(BarePainter)->Unit(benchmark::kMillisecond);

}  // namespace
