#pragma once
// The Search Ads chart pull: Apple's weekly search-term popularity charts of
// every chosen storefront and genre, over one or more recent weeks, stored as
// outside readings of source "appleads" in table instruments. The facade runs
// it as the body of the "appleads" job with the account's token; the chart
// reader is handed in, so the walk, the writes and the job row are the same
// whatever answers the charts.
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "stillbrook/model/Clock.h"
#include "stillbrook/searchads/AppleAds.h"

namespace stillbrook {

class Database;
class JobRows;
class ReadingRows;
class SettingRows;
struct RowStores;
class TimeSource;

// What one pull read.
struct AppleAdsPull {
    std::vector<std::string> weeks;  // weeks begun, most recent first
    int charts = 0;                  // charts with at least one row
    std::vector<std::string> empty;  // "US HEALTH_FITNESS" per empty or refused chart
    int rows = 0;                    // rows written, duplicates included

    bool operator==(const AppleAdsPull&) const = default;

    // "Read 1 popularity row from 1 chart (week of 2024-05-05)", with a clause
    // for the charts that came back empty.
    std::string text() const;
};

namespace ChartPull {

inline constexpr std::string_view source = "appleads";
// The pause after every chart step.
inline constexpr double pause = 0.6;

// One chart's rows: (week, storefront, genre) -> rows.
using ChartReader = std::function<std::vector<AppleAds::Row>(
    const std::string& week, const std::string& country, const std::string& genre, std::stop_token stop)>;

// The label of an empty chart: "US HEALTH_FITNESS".
std::string label(const std::string& country, const std::string& genre);
// The job message after a chart: "US · Health Fitness: 312 terms".
std::string progressMessage(const std::string& country, const std::string& genre, std::size_t rows);

// The stores a pull writes: the charts' readings, the job's progress and the
// pulled stamp, and the database for each chart's transaction.
struct Stores {
    Database& db;
    JobRows& jobs;
    ReadingRows& readings;
    SettingRows& settings;
};

// Writes one chart's rows in one immediate transaction (all or nothing).
// A row without a country, week or genre takes the one asked for.
void write(Stores stores, const std::vector<AppleAds::Row>& rows, const std::string& week,
           const std::string& country, const std::string& genre);
void write(RowStores& repo, const std::vector<AppleAds::Row>& rows, const std::string& week,
           const std::string& country, const std::string& genre);

// The whole pull from the latest complete week of `today` back: a freshness
// probe, then every week, storefront and genre in order with a pause of
// `time` after each, progress in the job row when there is one, and a stop
// request of the job seen between charts. Writes "appleads.pulled" when every
// chart was read. Throws the first failure (rows of earlier charts stay).
AppleAdsPull run(Stores stores, const ChartReader& read, const std::vector<std::string>& countries,
                 const std::vector<std::string>& genres, int weeks, std::optional<std::int64_t> jobId,
                 TimeSource& time, Moment today, std::stop_token stop = {});
// The same, with the stores out of the whole set.
AppleAdsPull run(RowStores& repo, const ChartReader& read, const std::vector<std::string>& countries,
                 const std::vector<std::string>& genres, int weeks, std::optional<std::int64_t> jobId,
                 TimeSource& time, Moment today, std::stop_token stop = {});

}  // namespace ChartPull
}  // namespace stillbrook
