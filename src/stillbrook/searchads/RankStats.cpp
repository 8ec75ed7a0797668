/*
 * Works out how well paired readings agree: the correlation ranks each side and compares the rank
 * lists, while the mean absolute error compares the raw values, so it needs both sides on one
 * scale.
 */
#include "stillbrook/searchads/RankStats.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace stillbrook::RankStats {

std::vector<double> ranks(const std::vector<double>& values) {
    const std::size_t n = values.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    std::vector<double> out(n);
    std::size_t i = 0;
    while (i < n) {
        std::size_t j = i;
        while (j + 1 < n && values[order[j + 1]] == values[order[i]]) ++j;
        // Sorted positions i to j hold equal values, so each takes the mean of their 1-based
        // ranks. For {10, 20, 20, 30} the two 20s have i = 1 and j = 2 and get 2.5, giving 1, 2.5,
        // 2.5, 4.
        const double rank = double(i + j) / 2 + 1;
        for (std::size_t k = i; k <= j; ++k) out[order[k]] = rank;
        i = j + 1;
    }
    return out;
}

std::optional<double> spearman(const std::vector<std::pair<double, double>>& pairs) {
    if (pairs.size() < 3) return std::nullopt;
    std::vector<double> xs;
    std::vector<double> ys;
    for (const auto& [x, y] : pairs) {
        xs.push_back(x);
        ys.push_back(y);
    }
    const auto rx = ranks(xs);
    const auto ry = ranks(ys);
    const double n = double(pairs.size());
    const double mx = std::accumulate(rx.begin(), rx.end(), 0.0) / n;
    const double my = std::accumulate(ry.begin(), ry.end(), 0.0) / n;
    // Pearson's formula applied to ranks; unlike the shortcut over squared rank differences, it
    // stays exact with ties.
    double sxy = 0;
    double sxx = 0;
    double syy = 0;
    for (std::size_t i = 0; i < rx.size(); ++i) {
        sxy += (rx[i] - mx) * (ry[i] - my);
        sxx += (rx[i] - mx) * (rx[i] - mx);
        syy += (ry[i] - my) * (ry[i] - my);
    }
    // A side whose values are all equal has a zero sum here, which would make the division below
    // meaningless.
    if (!(sxx > 0) || !(syy > 0)) return std::nullopt;
    return sxy / std::sqrt(sxx * syy);
}

std::optional<double> mae(const std::vector<std::pair<double, double>>& pairs) {
    if (pairs.empty()) return std::nullopt;
    double sum = 0;
    for (const auto& [x, y] : pairs) sum += std::fabs(x - y);
    return sum / double(pairs.size());
}

}  // namespace stillbrook::RankStats
