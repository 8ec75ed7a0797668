#include "stillbrook/composer/RenderPace.h"

#include <cmath>
#include <deque>
#include <mutex>

namespace stillbrook::RenderPace {

namespace {

// Recent drawings only: the renderer warms up, and a slow first page should
// not weigh on the estimate for the rest of the session.
constexpr std::size_t drawsKept = 32;

struct Pace {
    std::mutex lock;
    std::optional<double> exportPace;
    std::deque<double> draws;
};

Pace& pace() {
    static Pace shared;
    return shared;
}

}  // namespace

void noteExport(std::int64_t images, double seconds) {
    if (images < 1 || !std::isfinite(seconds) || seconds <= 0) return;
    std::lock_guard guard(pace().lock);
    pace().exportPace = seconds / static_cast<double>(images);
}

void noteDraw(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return;
    std::lock_guard guard(pace().lock);
    auto& draws = pace().draws;
    draws.push_back(seconds);
    if (draws.size() > drawsKept) draws.pop_front();
}

std::optional<double> measured() {
    std::lock_guard guard(pace().lock);
    if (pace().exportPace) return pace().exportPace;
    const auto& draws = pace().draws;
    if (draws.empty()) return std::nullopt;
    double sum = 0;
    for (double d : draws) sum += d;
    return sum / static_cast<double>(draws.size());
}

void forget() {
    std::lock_guard guard(pace().lock);
    pace().exportPace.reset();
    pace().draws.clear();
}

}  // namespace stillbrook::RenderPace
