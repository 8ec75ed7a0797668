#pragma once
// Judging past listing changes from the app's daily rank readings around the
// change day and its search installs, and success rates per tactic.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct ChangeEntry;
struct CheckRecord;

namespace Verdicts {

// A change is judged once this many days have passed; also the target day of
// the outcome reading.
inline constexpr std::int64_t waitDays = 21;
// The baseline reading may lie at most this many days before the change day.
inline constexpr std::int64_t beforeDays = 14;
// First day of the outcome window, counted from the change day.
inline constexpr std::int64_t afterFromDays = 14;
// Last day of the outcome window.
inline constexpr std::int64_t cutoffDays = 45;

// "installs up" and "installs flat".
const std::set<std::string, std::less<>>& installsOnly();

struct Reading {
    std::string verdict;
    std::string reason;
    std::optional<double> rankGain;
    std::optional<std::int64_t> searchInstallsBefore;
    std::optional<std::int64_t> searchInstallsAfter;

    bool operator==(const Reading&) const = default;
    nlohmann::json toJson() const;
    static std::optional<Reading> fromJson(const nlohmann::json& json);
};

struct SearchInstalls {
    std::int64_t before = 0;
    std::int64_t after = 0;
    bool operator==(const SearchInstalls&) const = default;
};

struct TacticRecord {
    std::string tactic;
    std::int64_t judged = 0;
    std::int64_t worked = 0;
    double rate = 0;
    double rawRate = 0;
    bool explore = false;

    const std::string& id() const { return tactic; }
    bool operator==(const TacticRecord&) const = default;
    nlohmann::json toJson() const;
    static std::optional<TacticRecord> fromJson(const nlohmann::json& json);
};

// One cell's readings (one keyword in one storefront), ascending by day.
using Series = std::vector<CheckRecord>;

// Only the change's date is read. Never fails.
Reading judge(const ChangeEntry& change, std::string_view today, const std::vector<Series>& cells,
              const std::optional<SearchInstalls>& searchInstalls);

// True for no verdict, "measuring", "no cells", "installs up" and
// "installs flat": those are judged again later.
bool isOpen(const std::optional<std::string>& verdict);

// Treated cells against held-out control cells between two days.
std::string holdoutReading(const std::vector<Series>& treated, const std::vector<Series>& control,
                           std::string_view from, std::string_view to);

// One record per word of Tactics::all, in that order.
std::vector<TacticRecord> tactics(const std::vector<ChangeEntry>& changes, double prior,
                                  std::int64_t minFacet);

}  // namespace Verdicts
}  // namespace stillbrook

template <>
struct std::hash<stillbrook::Verdicts::Reading> {
    std::size_t operator()(const stillbrook::Verdicts::Reading& value) const noexcept;
};

template <>
struct std::hash<stillbrook::Verdicts::TacticRecord> {
    std::size_t operator()(const stillbrook::Verdicts::TacticRecord& value) const noexcept;
};
