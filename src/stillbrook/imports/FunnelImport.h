#pragma once
// App Store Connect funnel report instances into the funnel table, day by day:
// a day is replaced for the columns of its report unless a newer instance of
// the same report already wrote it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stillbrook {

class FunnelRows;
struct RowStores;

// The kind of an analytics report, by the columns it carries.
enum class FunnelReport { discovery, installs };

namespace FunnelReports {

std::string_view toRaw(FunnelReport report);
// "installation" -> installs; else "discovery" or "engagement" -> discovery;
// else none. Letter case does not matter.
std::optional<FunnelReport> of(std::string_view name);

}  // namespace FunnelReports

// What one funnel import read and wrote.
struct FunnelImportSummary {
    std::int64_t rows = 0;         // data rows parsed from the text
    std::int64_t instruments = 0;  // funnel rows written
    std::int64_t skipped = 0;      // days left alone: a newer instance wrote them
    // Rows dated on no day a store counted anything (Clock::isStoreDay), left out.
    std::int64_t offCalendar = 0;

    bool operator==(const FunnelImportSummary&) const = default;
};

namespace Importers {

// The segments of one instance joined into one report text: the first
// segment whole, each later one after a line feed without its header line;
// bytes that are not UTF-8 become U+FFFD.
std::string joinSegment(std::string joined, std::string_view segment);

// One report instance, stamped with its processing day, in one immediate
// transaction (a savepoint inside the caller's own); rolled back and rethrown
// on any database error.
FunnelImportSummary funnelInstance(std::string_view text, FunnelReport report, const std::string& processed,
                                   FunnelRows& funnelRows, std::int64_t appId);
FunnelImportSummary funnelInstance(std::string_view text, FunnelReport report, const std::string& processed,
                                   RowStores& repo, std::int64_t appId);
// Merges rows into the table keeping the larger of stored and new values; no
// day reset, no stamp.
FunnelImportSummary funnel(std::string_view text, RowStores& repo, std::int64_t appId);

}  // namespace Importers
}  // namespace stillbrook
