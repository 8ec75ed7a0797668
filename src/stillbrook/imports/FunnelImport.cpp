/*
 * Turns the text of a funnel report into rows for the funnel table. Both ways in parse the text,
 * leave out and count the rows that fall on no store day, and convert the rest with countsOf.
 * funnelInstance then groups the rows by day and hands them over with the report's columns, its
 * name and its processing day, while funnel passes one flat list to be merged without any of
 * these. Where an instance comes in several segments, joinSegment makes the single text to parse.
 */
#include "stillbrook/imports/FunnelImport.h"

#include <algorithm>
#include <map>
#include <vector>

#include "stillbrook/asc/AnalyticsParser.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/UTF8.h"

namespace stillbrook {

namespace FunnelReports {

std::string_view toRaw(FunnelReport report) {
    return report == FunnelReport::installs ? "installs" : "discovery";
}

std::optional<FunnelReport> of(std::string_view name) {
    const std::string lower = TextTools::asciiLower(name);
    // Tested first, so a name holding both words, such as "Discovery and Installation", counts as
    // installs.
    if (lower.find("installation") != std::string::npos) return FunnelReport::installs;
    if (lower.find("discovery") != std::string::npos || lower.find("engagement") != std::string::npos)
        return FunnelReport::discovery;
    return std::nullopt;
}

}  // namespace FunnelReports

namespace Importers {

namespace {

FunnelRows::FunnelCounts countsOf(const FunnelRow& row) {
    // Filled by position, so this order must match the fields of FunnelCounts; two counts swapped
    // here would still compile.
    return {row.date,        row.territory, row.source,
            row.impressions, row.pageViews, row.pageViewsAfterImpression(),
            row.downloads};
}

// A report row dated on no day a store counted anything (no calendar day,
// before the stores, after tomorrow) would stand in every window of days as
// its newest, for good: such rows are skipped and counted.
bool onStoreDay(const FunnelRow& row) {
    return Clock::isStoreDay(row.date);
}

}  // namespace

std::string joinSegment(std::string joined, std::string_view segment) {
    std::string text = UTF8::lossy(segment);
    // An empty text so far means this is the first segment, header included. After an empty first
    // segment, the next one therefore keeps its header.
    if (joined.empty()) return text;
    joined += '\n';
    // "h\n1" followed by "h\n2" gives "h\n1\n2". A later segment with no line feed is nothing but
    // a header, and adds only the line feed above.
    if (auto newline = text.find('\n'); newline != std::string::npos) joined.append(text, newline + 1);
    return joined;
}

FunnelImportSummary funnelInstance(std::string_view text, FunnelReport report, const std::string& processed,
                                   FunnelRows& funnelRows, std::int64_t appId) {
    const auto parsed = AnalyticsParser::rows(text);
    FunnelImportSummary summary;
    // Taken before any row is left out, so it includes the rows counted in offCalendar.
    summary.rows = static_cast<std::int64_t>(parsed.size());
    std::map<std::string, std::vector<FunnelRows::FunnelCounts>> days;
    for (const auto& row : AnalyticsParser::funnel(parsed)) {
        if (!onStoreDay(row)) {
            ++summary.offCalendar;
            continue;
        }
        // All rows of a day must be together before the write, because a day is replaced as a
        // whole. A day whose rows were all left out gets no entry, so it is not among the days
        // passed on.
        days[row.date].push_back(countsOf(row));
    }
    const auto written =
        funnelRows.replaceFunnelDays(appId,
                                     report == FunnelReport::installs ? FunnelRows::FunnelColumns::installs
                                                                      : FunnelRows::FunnelColumns::discovery,
                                     std::string(FunnelReports::toRaw(report)), processed, days);
    summary.instruments = written.rows;
    summary.skipped = written.skipped;
    return summary;
}

FunnelImportSummary funnelInstance(std::string_view text, FunnelReport report, const std::string& processed,
                                   RowStores& repo, std::int64_t appId) {
    return funnelInstance(text, report, processed, repo.funnel, appId);
}

FunnelImportSummary funnel(std::string_view text, RowStores& repo, std::int64_t appId) {
    const auto parsed = AnalyticsParser::rows(text);
    FunnelImportSummary summary;
    summary.rows = static_cast<std::int64_t>(parsed.size());
    std::vector<FunnelRows::FunnelCounts> rows;
    for (const auto& row : AnalyticsParser::funnel(parsed)) {
        if (!onStoreDay(row)) {
            ++summary.offCalendar;
            continue;
        }
        auto counts = countsOf(row);
        // A count below zero goes into the merge as zero: -5 downloads become 0.
        counts.impressions = std::max<std::int64_t>(counts.impressions, 0);
        counts.pageViews = std::max<std::int64_t>(counts.pageViews, 0);
        counts.downloads = std::max<std::int64_t>(counts.downloads, 0);
        rows.push_back(std::move(counts));
    }
    summary.instruments = repo.funnel.mergeFunnel(appId, rows);
    return summary;
}

}  // namespace Importers
}  // namespace stillbrook
