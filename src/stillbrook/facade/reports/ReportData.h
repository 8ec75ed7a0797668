#pragma once
// The keyword report of one app in one store: where the app ranks now for each
// tracked phrase in each market, where it ranked on an earlier day, and the
// figures drawn from that. Plain values, built by ReportWork::reportData and
// written out by the reports area.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/model/Enums.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

// One keyword in one market.
struct ReportRow {
    std::int64_t keywordId = 0;
    std::string keyword;           // the keyword's label
    bool listing = false;          // the keyword's section is "listing"
    std::string market;            // storefront code
    std::string phrase;            // the phrase searched there
    std::optional<int> rank;       // current reading; none when not found or not read
    std::optional<int> sinceRank;  // the since reading
    bool hadReading = false;       // both readings exist
    std::optional<int> demand;
    DemandSource demandSource = DemandSource::none;
    std::optional<int> difficulty;
    std::optional<Verdict> verdict;
    std::optional<std::string> reason;
    std::optional<std::string> day;  // of the current reading; present = checked

    bool operator==(const ReportRow&) const = default;

    // Places climbed since (an unranked reading counts as 201); present only
    // when both readings exist and one of them ranked.
    std::optional<int> change() const;
    // "", "new", "entered", "dropped out", "+7", "-7" or "0".
    std::string changeText() const;
};

struct ReportData {
    TrackedApp app;
    std::string store;  // "ios" or "play", as asked
    std::vector<std::string> markets;
    std::string made;   // the day the report was made
    std::string since;  // yyyy-MM-dd, as asked
    std::vector<ReportRow> rows;

    bool operator==(const ReportData&) const = default;

    // The rows with a current reading, in row order.
    std::vector<ReportRow> checked() const;
    // Checked rows ranked 1 to 10 (keyword-and-market pairs).
    int top10() const;
    // Integer means over the checked rows that have the value.
    std::optional<int> avgDemand() const;
    std::optional<int> avgDifficulty() const;
    // The best-ranked checked rows, at most n.
    std::vector<ReportRow> topPhrases(std::size_t n) const;
    // The checked rows that climbed most / fell most, at most n.
    std::vector<ReportRow> wins(std::size_t n) const;
    std::vector<ReportRow> losses(std::size_t n) const;
};

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::ReportRow> {
    std::size_t operator()(const stillbrook::ReportRow& row) const noexcept;
};
template <>
struct std::hash<stillbrook::ReportData> {
    std::size_t operator()(const stillbrook::ReportData& data) const noexcept;
};
