#pragma once
// The user's revenue per market: read from their RevenueCat project (an
// outside subscription-analytics service, read-only), matched to the
// storefronts, kept per app in table revenue, and weighed by the board and
// the opportunities.
#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/model/Error.h"

namespace stillbrook {

class HTTPTransport;
class FunnelRows;
struct RowStores;

namespace RevenueCat {

// One storefront's revenue in a reading.
struct MarketRevenue {
    std::string storefront;              // lower-case code
    double revenue = 0;                  // summed over the country names of this storefront
    std::optional<double> transactions;  // likewise; a parsed reading always fills it

    bool operator==(const MarketRevenue&) const = default;
};

// One read of the project's revenue chart.
struct Reading {
    std::vector<MarketRevenue> markets;  // highest revenue first
    double total = 0;                    // RevenueCat's own "Total"; not the sum of markets
    std::string currency = "USD";
    std::optional<std::string> start;  // local day texts of the chart window
    std::optional<std::string> end;
    std::vector<std::string> unmatched;  // country names with revenue and no storefront, sorted

    bool operator==(const Reading&) const = default;
};

inline constexpr std::string_view badProjectId =
    "That RevenueCat project id doesn't look right. Copy it from RevenueCat \u2192 Project settings (it "
    "looks like "
    "proj1a2b3c4d).";
inline constexpr std::string_view noTotals = "RevenueCat answered without per-country totals";

// An answer of RevenueCat that holds no reading: its text is the sentence.
class AnswerError : public Error {
public:
    using Error::Error;
};

// The secret-store account of a project's secret key.
std::string keyAccount(const std::string& projectId);

// Country names RevenueCat writes that neither the storefront table nor the
// platform's English region names spell that way (lower-case name -> code).
const std::map<std::string, std::string>& aliases();
// The platform's English names of the ISO regions that are storefronts
// (lower-case name -> code); built once, on first use, from any thread.
const std::map<std::string, std::string>& regionNames();

// The storefront of a country name or code: an alias, a storefront's own
// name, a region name, or a two-letter storefront code; none otherwise.
std::optional<std::string> storefront(std::string_view country);

// The reading of an answer; absent when it has no summary.total object.
std::optional<Reading> parse(std::string_view body);

// Reads the revenue chart of the project, segmented by country. The project
// id is checked before any request; a status other than 200 throws HTTPError.
Reading fetch(const std::string& projectId, const std::string& secret, HTTPTransport& transport,
              std::stop_token stop = {});

}  // namespace RevenueCat

namespace Revenue {

// Storefront code -> the market's fraction of the app's stored revenue (0 to
// 1). A negative revenue (refunds) counts as 0. Empty when the app has no
// revenue rows, the total is not positive or the read fails. Never throws.
std::map<std::string, double> share(FunnelRows& funnel, std::int64_t appId);

// Replaces the app's stored rows with the reading's markets in one immediate
// transaction; a failure leaves the earlier rows.
void save(FunnelRows& funnel, std::int64_t appId, const RevenueCat::Reading& reading);

// The same, with the funnel rows out of the whole set.
std::map<std::string, double> share(RowStores& rows, std::int64_t appId);
void save(RowStores& rows, std::int64_t appId, const RevenueCat::Reading& reading);

}  // namespace Revenue
}  // namespace stillbrook
