// Goals, read side by side in one run:
// - History first paint for 200 keywords x 52 markets: over 365 days within
//   2 x the same over 30 days. The first paint is what the tab does with the
//   app model's readings before anything shows: the series of the shown
//   market from its readings (the model keeps where each market's readings
//   stand, made with the load on a worker), the market's changes, a fresh
//   chart and legend, and both painted.
// - Competitors first paint with 400 rivals within 1.5 x with 40: a fresh tab
//   over a real database whose readings put that many apps above the app,
//   laid out and painted (the panel's own read runs on a worker, after).
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "FacadeStorage.h"
#include "quillmere/history/CompetitorsView.h"
#include "quillmere/history/HistorySeries.h"
#include "quillmere/history/HistoryView.h"
#include "quillmere/history/RankChart.h"
#include "quillmere/model/AppModel.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/secrets/MemorySecretStore.h"

namespace {

using namespace stillbrook;

constexpr int keywordCount = 200;
constexpr int marketCount = 52;
const QSize chartSize(890, 640);

struct HistoryScene {
    Board board;
    std::vector<CheckRecord> history;
    // As the app model's load leaves it, off the GUI thread.
    quillmere::HistoryByMarket byMarket;
    std::vector<ChangeEntry> changes;
};

// Every keyword read in every market on every day, oldest day first, as the
// app model holds them.
const HistoryScene& historyScene(int days) {
    static std::map<int, std::unique_ptr<HistoryScene>> scenes;
    auto& slot = scenes[days];
    if (slot) return *slot;
    slot = std::make_unique<HistoryScene>();
    HistoryScene& s = *slot;
    for (int m = 0; m < marketCount; ++m) s.board.markets.push_back(Markets::all()[std::size_t(m)].code);
    for (int k = 0; k < keywordCount; ++k) {
        BoardRow row;
        row.keyword.id = k + 1;
        row.keyword.label = "keyword " + std::to_string(k);
        s.board.rows.push_back(row);
    }
    s.history.reserve(std::size_t(keywordCount) * marketCount * std::size_t(days));
    // Ranks drift a few places a day from where each phrase starts; past 200
    // a phrase is unranked.
    std::vector<int> rank(std::size_t(keywordCount) * marketCount);
    for (std::size_t i = 0; i < rank.size(); ++i) rank[i] = 1 + int(i * 37 % 230);
    for (int d = 0; d < days; ++d) {
        const std::string day = Clock::addDays("2026-10-26", d - days + 1);
        for (int k = 0; k < keywordCount; ++k) {
            for (int m = 0; m < marketCount; ++m) {
                int& now = rank[std::size_t(k) * marketCount + std::size_t(m)];
                now = std::clamp(now + (k * 7 + d * 13 + m) % 5 - 2, 1, 230);
                CheckRecord r;
                r.keywordId = k + 1;
                r.storefront = s.board.markets[std::size_t(m)];
                r.day = day;
                r.term = "kw " + std::to_string(k);
                if (now <= 200) r.rank = now;
                s.history.push_back(std::move(r));
            }
        }
    }
    s.byMarket = quillmere::indexHistory(s.history);
    for (int d = 0; d < days; d += 9) {
        ChangeEntry c;
        c.date = Clock::addDays("2026-10-26", -d);
        c.field = "keywords";
        s.changes.push_back(c);
    }
    return s;
}

void HistoryFirstPaint(benchmark::State& state) {
    const HistoryScene& s = historyScene(int(state.range(0)));
    QImage image(chartSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto series = quillmere::HistoryLogic::seriesFor(s.board, s.history, *s.byMarket.at("us"));
        quillmere::RankChart chart;
        chart.resize(chartSize.width(), chartSize.height() - 80);
        chart.setSeries(series);
        chart.setChanges(quillmere::HistoryLogic::changesFor("us", s.board, s.changes));
        quillmere::HistoryLegend legend;
        legend.resize(chartSize.width(), 60);
        legend.setSeries(series, {});
        image.fill(Qt::transparent);
        chart.render(&image);
        legend.render(&image, QPoint(0, chartSize.height() - 70));
        benchmark::DoNotOptimize(series.size());
    }
    state.counters["readings"] = double(s.history.size());
}
BENCHMARK(HistoryFirstPaint)->Arg(30)->Arg(365)->Unit(benchmark::kMillisecond);

struct RivalScene {
    std::shared_ptr<Wrenlow> core;
    std::unique_ptr<quillmere::AppModel> model;
};

// An app unranked on rivals ÷ 10 phrases, ten other apps above it on each.
RivalScene& rivalScene(int rivals) {
    static std::map<int, std::unique_ptr<RivalScene>> scenes;
    auto& slot = scenes[rivals];
    if (slot) return *slot;
    slot = std::make_unique<RivalScene>();
    auto path = std::filesystem::temp_directory_path() /
                ("tessarine-competitors-bench-" + std::to_string(rivals) + ".sqlite");
    std::filesystem::remove(path);
    slot->core = std::make_shared<Wrenlow>(path.string(), nullptr, nullptr,
                                           std::make_shared<MemorySecretStore>(), nullptr);
    RowStores& repo = rowsOf(*slot->core);
    const std::int64_t app = repo.apps.insertApp("Bench App", "1000", AppKind::mine, {"us", "gb"}, "");
    for (int k = 0; k < rivals / 10; ++k) {
        const std::int64_t keyword =
            repo.keywords.addKeyword(app, "phrase " + std::to_string(k), "all", "idea");
        CheckRecord r;
        r.keywordId = keyword;
        r.storefront = k % 2 ? "gb" : "us";
        r.day = Clock::today();
        r.term = "phrase " + std::to_string(k);
        r.resultsSeen = 50;
        for (int j = 0; j < 10; ++j) {
            const int id = k * 10 + j;
            StoreApp rival;
            rival.id = std::to_string(2000 + id);
            rival.name = "Rival " + std::to_string(id);
            rival.ratingCount = 1000 - id;
            r.topApps.push_back(rival);
        }
        repo.readings.saveCheck(r, "check");
    }
    slot->model =
        std::make_unique<quillmere::AppModel>(slot->core, true, app, quillmere::MainTab::competitors);
    slot->model->select(quillmere::Selection::app(app));
    while (slot->model->busy() || slot->model->shown().losing().empty())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return *slot;
}

void CompetitorsFirstPaint(benchmark::State& state) {
    RivalScene& s = rivalScene(int(state.range(0)));
    QImage image(QSize(1280, 800), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        quillmere::CompetitorsView view(s.model->shown(), s.model->checks(), *s.model, *s.model, *s.model,
                                        *s.model);
        view.resize(1280, 800);
        image.fill(Qt::transparent);
        view.render(&image);
        state.PauseTiming();
        while (view.loading()) QApplication::processEvents(QEventLoop::AllEvents, 5);
        state.ResumeTiming();
    }
    state.counters["rivals"] = double(s.model->shown().losing().size());
}
BENCHMARK(CompetitorsFirstPaint)->Arg(40)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace
