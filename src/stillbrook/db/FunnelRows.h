#pragma once
// The funnel rows: App Store Connect's funnel by day, territory and source,
// the processing stamp of each report's days, and the revenue of each market
// as RevenueCat last reported it. The only writer of the funnel, funnel_src
// and revenue tables.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/db/StoredRecords.h"
#include "stillbrook/values/Row.h"

namespace stillbrook {

class Database;

class FunnelRows {
public:
    explicit FunnelRows(Database& db);
    FunnelRows(const FunnelRows&) = delete;
    FunnelRows& operator=(const FunnelRows&) = delete;

    void saveFunnel(int64_t app, const std::string& date, const std::string& territory,
                    const std::string& source, int64_t impressions, int64_t pageViews,
                    int64_t pageViewsAfterImpression, int64_t downloads);
    // The date, territory and downloads of the app's App Store search rows.
    std::vector<Row> searchFunnelDownloads(int64_t app);
    // The newest funnel date of the app; none without rows.
    std::optional<std::string> latestFunnelDay(int64_t app);
    // Per source_type from the date on (in one territory when given), the sums
    // i, p, pa and d of impressions, page views, page views after an
    // impression and downloads, most impressions first.
    std::vector<Row> funnelTotalsBySource(int64_t app, const std::string& from,
                                          const std::optional<std::string>& territory);
    // How many funnel source rows the app has (COUNT as read).
    std::optional<int64_t> funnelSourceCount(int64_t app);

    // One market of a stored revenue reading.
    struct RevenueMarket {
        std::string storefront;
        double revenue = 0;
        std::optional<double> transactions;

        bool operator==(const RevenueMarket&) const = default;
    };
    // Each stored market of the app: its storefront (empty when unreadable)
    // and revenue (none when unreadable), in no set order.
    void eachRevenue(
        int64_t app,
        const std::function<void(std::string&& storefront, std::optional<double> revenue)>& visit);
    // Replaces the app's stored reading with these markets, in one commit.
    void replaceRevenue(int64_t app, const std::vector<RevenueMarket>& markets, const std::string& currency,
                        const std::optional<std::string>& periodStart,
                        const std::optional<std::string>& periodEnd, const std::string& fetched);

    // One funnel row of a report: its key and counts, as they are written.
    struct FunnelCounts {
        std::string date;
        std::string territory;
        std::string source;
        int64_t impressions = 0;
        int64_t pageViews = 0;
        int64_t pageViewsAfterImpression = 0;
        int64_t downloads = 0;

        bool operator==(const FunnelCounts&) const = default;
    };
    // The columns a report fills: discovery the views, installs the downloads.
    enum class FunnelColumns { discovery, installs };
    struct FunnelDaysWritten {
        int64_t rows = 0;     // funnel rows written
        int64_t skipped = 0;  // days left alone: a newer instance wrote them

        bool operator==(const FunnelDaysWritten&) const = default;
    };
    // Replaces the report's columns of each day (keyed by date; an empty date
    // is passed over) with the rows given, unless funnel_src says a report
    // processed after `processed` wrote that day, then stamps the day, drops
    // the app's rows left without numbers, all in one immediate transaction.
    FunnelDaysWritten replaceFunnelDays(int64_t app, FunnelColumns columns, const std::string& report,
                                        const std::string& processed,
                                        const std::map<std::string, std::vector<FunnelCounts>>& days);
    // Writes each row keeping the larger of its stored and given counts, in
    // one immediate transaction; the number of rows written.
    int64_t mergeFunnel(int64_t app, const std::vector<FunnelCounts>& rows);

private:
    Database& db_;
};

}  // namespace stillbrook
