// The revenue of each market of an app, as RevenueCat last reported it.
#include "stillbrook/db/Database.h"
#include "stillbrook/db/FunnelRows.h"

namespace stillbrook {

// Reads and replaces the stored revenue of one app, one row per market. eachRevenue hands each row
// to the caller's function during the query instead of building a list. replaceRevenue swaps the
// whole reading in one transaction, repeating its currency, period and fetch time on each market's
// row.
void FunnelRows::eachRevenue(
    int64_t app, const std::function<void(std::string&& storefront, std::optional<double> revenue)>& visit) {
    db_.each("SELECT storefront, revenue FROM revenue WHERE app_id=?", {app}, [&visit](Row&& row) {
        visit(row["storefront"].string().value_or(""), row["revenue"].double_());
    });
}

void FunnelRows::replaceRevenue(int64_t app, const std::vector<RevenueMarket>& markets,
                                const std::string& currency, const std::optional<std::string>& periodStart,
                                const std::optional<std::string>& periodEnd, const std::string& fetched) {
    db_.transaction([&] {
        // Deleting first drops markets that the new reading lacks; an empty list leaves the app
        // without revenue rows.
        db_.run("DELETE FROM revenue WHERE app_id=?", {app});
        for (const auto& market : markets) {
            db_.run(
                "INSERT INTO "
                "revenue(app_id,storefront,revenue,transactions,currency,period_start,period_end,fetched) "
                "VALUES(?,?,?,?,?,?,?,?)",
                {app, market.storefront, market.revenue, market.transactions, currency, periodStart,
                 periodEnd, fetched});
        }
    });
}

}  // namespace stillbrook
