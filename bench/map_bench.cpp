// The map's pure parts at scale. Goals, read side by side in one run: the
// nodes of 200 keywords x 20 markets built over 365 days of history within
// 1.3 x those over 30 days (the history is indexed once, so its length should
// barely show); LabelLayout.place at 50, 200 and 500 nodes is reported.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "stillbrook/board/Board.h"
#include "stillbrook/map/LabelLayout.h"
#include "stillbrook/map/MapDomain.h"
#include "stillbrook/map/MapNode.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/CheckRecord.h"

namespace {

using namespace stillbrook;

constexpr int keywordCount = 200;
constexpr int marketCount = 20;

std::string day(int i) {
    // Days counted back from 2026-12-15, as yyyy-MM-dd; plain enough for the order.
    int y = 2026 - i / 360;
    int rest = 359 - i % 360;
    char out[11];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", y, rest / 30 + 1, rest % 30 + 1);
    return out;
}

struct MapData {
    Board board;
    std::vector<CheckRecord> history;
};

MapData makeData(int days) {
    MapData d;
    const auto& all = Markets::all();
    for (int m = 0; m < marketCount; ++m) d.board.markets.push_back(all[std::size_t(m)].code);
    for (int k = 0; k < keywordCount; ++k) {
        BoardRow row;
        row.keyword.id = k + 1;
        row.keyword.label = "keyword phrase " + std::to_string(k);
        for (int m = 0; m < marketCount; ++m) {
            BoardCell cell;
            cell.storefront = d.board.markets[std::size_t(m)];
            cell.phrase = row.keyword.label;
            for (int t = days - 1; t >= 0; --t) {
                CheckRecord c;
                c.keywordId = row.keyword.id;
                c.storefront = cell.storefront;
                c.day = day(t);
                c.rank = (k * 7 + m * 3 + t) % 120 + 1;
                c.resultsSeen = 100;
                c.demand = (k * 13 + m * 5 + t) % 100;
                c.difficulty = (k * 11 + m * 7 + t) % 100;
                c.verdict = Verdict((k + m + t) % 6);
                c.reason = std::string("Reason");
                d.history.push_back(c);
                if (t == 0) cell.check = c;
            }
            row.cells[cell.storefront] = cell;
        }
        d.board.rows.push_back(std::move(row));
    }
    return d;
}

const MapData& data(int days) {
    static MapData month = makeData(30);
    static MapData year = makeData(365);
    return days == 30 ? month : year;
}

// A redraw: the nodes of all markets and of one, over the index the screen
// keeps while the history stands.
void MapNodes(benchmark::State& state) {
    const MapData& d = data(int(state.range(0)));
    MapHistory index(d.history);
    for (auto _ : state) {
        auto all = MapMath::nodes(d.board, index, std::nullopt, {});
        auto one = MapMath::nodes(d.board, index, std::string(d.board.markets[3]), {});
        benchmark::DoNotOptimize(all);
        benchmark::DoNotOptimize(one);
    }
    state.counters["readings"] = double(d.history.size());
}
BENCHMARK(MapNodes)->Arg(30)->Arg(365)->Unit(benchmark::kMillisecond);

// Indexing the history, once per reload of it.
void MapHistoryIndex(benchmark::State& state) {
    const MapData& d = data(int(state.range(0)));
    for (auto _ : state) {
        MapHistory index(d.history);
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(MapHistoryIndex)->Arg(30)->Arg(365)->Unit(benchmark::kMillisecond);

void LabelPlace(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<LabelLayout::Item> items;
    for (int i = 0; i < n; ++i) {
        // Scattered like a map: some clusters, some spread.
        double x = 70 + std::fmod(i * 137.508, 1100.0);
        double y = 30 + std::fmod(i * 59.3 + (i % 7) * 11, 560.0);
        items.push_back(
            {i + 1, {x, y}, 11.0 + (i % 5) * 2, {60.0 + (i % 9) * 8, 14}, double((i * 31) % 100)});
    }
    MapRect bounds{54, 18, 1208, 600};
    std::vector<MapRect> reserved{{66, 21, 78, 18}, {500, 20, 160, 16}, {1160, 588, 96, 26}};
    for (auto _ : state) {
        auto placed = LabelLayout::place(items, bounds, reserved, 6);
        benchmark::DoNotOptimize(placed);
    }
}
BENCHMARK(LabelPlace)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
