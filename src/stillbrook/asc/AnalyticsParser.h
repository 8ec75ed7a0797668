#pragma once
// App Store Connect analytics report text (tab-separated with a header line,
// or JSON Lines) turned into rows, and rows into the store funnel per day,
// territory and source. Pure; never throws.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct FunnelRow {
    std::string date;       // first 10 characters of the report's date
    std::string territory;  // lower case
    std::string source;     // as written; "Unavailable" without the column
    std::int64_t impressions = 0;
    std::int64_t pageViews = 0;
    std::int64_t referredPageViews = 0;
    std::int64_t downloads = 0;

    bool operator==(const FunnelRow&) const = default;

    // pageViews - referredPageViews, never below 0.
    std::int64_t pageViewsAfterImpression() const;

    nlohmann::json toJson() const;
    static std::optional<FunnelRow> fromJson(const nlohmann::json& json);
};

namespace AnalyticsParser {

using Row = std::map<std::string, std::string>;

// Lower-cased word sets the funnel matches against.
const std::vector<std::string>& productPages();
const std::vector<std::string>& referrers();
const std::vector<std::string>& acquisitions();

std::vector<Row> rows(std::string_view text);
// One record per (date, territory, source), sorted by those three.
std::vector<FunnelRow> funnel(const std::vector<Row>& rows);
// Page views after an impression over impressions; none below 1 impression.
std::optional<double> viewRate(const std::vector<FunnelRow>& rows);

}  // namespace AnalyticsParser
}  // namespace stillbrook

template <>
struct std::hash<stillbrook::FunnelRow> {
    std::size_t operator()(const stillbrook::FunnelRow& r) const noexcept;
};
