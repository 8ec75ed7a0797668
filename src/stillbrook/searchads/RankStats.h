#pragma once
// Rank statistics of paired popularity readings: fractional ranks with ties,
// Spearman's rank correlation and the mean absolute error.
#include <optional>
#include <utility>
#include <vector>

namespace stillbrook::RankStats {

// The 1-based rank of each value, in input order; ties share their mean rank.
std::vector<double> ranks(const std::vector<double>& values);
// Absent below 3 pairs or when either side has no spread.
std::optional<double> spearman(const std::vector<std::pair<double, double>>& pairs);
// Absent without pairs.
std::optional<double> mae(const std::vector<std::pair<double, double>>& pairs);

}  // namespace stillbrook::RankStats
