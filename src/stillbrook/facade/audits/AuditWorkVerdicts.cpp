// Judging logged listing changes from the rank readings and search installs
// around their day.
#include <algorithm>
#include <set>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/markets/ProbeReading.h"
#include "stillbrook/markets/StorefrontIndex.h"
#include "stillbrook/model/ChangeEntry.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/scoring/Verdicts.h"

namespace stillbrook {

namespace {

// The markets a change concerns: all of them without a locale, else those
// whose search reads the locale (a refuted claim does not count).
std::vector<std::string> territories(const ChangeEntry& change, const TrackedApp& app,
                                     const std::map<std::string, Listing>& listings,
                                     const std::vector<ProbeReading>& probes) {
    // No locale means no filter: the listings and probes are not consulted.
    if (!change.locale) return app.markets;
    std::vector<std::string> appLocales;
    for (const auto& [code, listing] : listings) appLocales.push_back(code);
    // The changed locale may have no stored listing. It is added so that the index map can still
    // make a claim about it, and only when absent, so it is not listed twice.
    if (!listings.count(*change.locale)) appLocales.push_back(*change.locale);
    std::vector<std::string> out;
    for (const auto& market : app.markets) {
        for (const auto& claim : StorefrontIndexMap::reads(market, appLocales, app.primaryLocale, probes)) {
            if (claim.locale == *change.locale && claim.status != IndexClaim::Status::refuted) {
                out.push_back(market);
                // One matching claim is enough; going on could add the market a second time.
                break;
            }
        }
    }
    return out;
}

}  // namespace

// Sums search downloads in the given territories on either side of a day. None means the app has
// no such rows at all, while a pair of zeros means rows exist but none fell inside.
std::optional<std::pair<std::int64_t, std::int64_t>> AuditWork::searchInstalls(
    std::int64_t appId, const std::vector<std::string>& territories, const std::string& around) {
    auto rows = funnelRows_.searchFunnelDownloads(appId);
    if (rows.empty()) return std::nullopt;
    // The day itself counts on neither side. For a change on day 100, before covers days 79 to 99
    // and after covers days 101 to 121. Dates are compared as text, which needs a format that
    // sorts in day order.
    const std::string from = Clock::addDays(around, -21);
    const std::string to = Clock::addDays(around, 21);
    std::int64_t before = 0, after = 0;
    for (auto& row : rows) {
        const std::string territory = row["territory"].string().value_or("");
        if (std::find(territories.begin(), territories.end(), territory) == territories.end()) continue;
        const std::string date = row["date"].string().value_or("");
        const std::int64_t downloads = row["downloads"].int_().value_or(0);
        if (from <= date && date < around)
            before += downloads;
        else if (around < date && date <= to)
            after += downloads;
    }
    return std::pair{before, after};
}

// Judges the app's open iOS changes again from stored data, so a repeated call writes only where
// the outcome differs.
void AuditWork::judgeChanges(std::int64_t appId) {
    auto app = appRows_.app(appId);
    if (!app) return;
    std::vector<ChangeEntry> pending;
    for (auto& change : auditRows_.changes(appId))
        if (change.store == "ios" && Verdicts::isOpen(change.verdict)) pending.push_back(std::move(change));
    if (pending.empty()) return;

    std::map<std::string, Verdicts::Series> cells;
    // Groups the history into one series per keyword and storefront, under keys such as "42|us".
    // It is read once and shared by all pending changes.
    for (auto& check : readingRows_.historyForApp(appId, "ios", true))
        cells[std::to_string(check.keywordId) + "|" + check.storefront].push_back(std::move(check));
    const auto listings = listingRows_.listings(appId);
    const auto probes = listingRows_.probes(appId);

    for (const auto& change : pending) {
        // A held-out change gets no verdict here, and one it already has is left alone.
        if (change.heldOut) continue;
        const auto fronts = territories(change, *app, listings, probes);
        std::vector<Verdicts::Series> series;
        for (const auto& [key, checks] : cells) {
            // Takes the part after the last bar, so "42|us" gives "us".
            const std::string front = key.substr(key.rfind('|') + 1);
            if (std::find(fronts.begin(), fronts.end(), front) == fronts.end()) continue;
            // The cells serve every pending change, so the sort works on a copy. Readings of the
            // same day keep the order they were read in.
            auto sorted = checks;
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const auto& a, const auto& b) { return a.day < b.day; });
            series.push_back(std::move(sorted));
        }
        std::optional<Verdicts::SearchInstalls> installs;
        if (auto sums = searchInstalls(appId, fronts, change.date))
            installs = Verdicts::SearchInstalls{sums->first, sums->second};
        auto reading = Verdicts::judge(change, Clock::today(), series, installs);
        // Still measuring is no verdict to store. An earlier, different verdict no longer holds
        // and is cleared; a change with none, or already marked measuring, needs no write.
        if (reading.verdict == "measuring") {
            if (change.verdict && *change.verdict != "measuring") auditRows_.clearVerdict(change.id);
            continue;
        }
        // Both verdict and reason must match to skip the write, so a new reason under the same
        // verdict is still saved.
        if (change.verdict == reading.verdict && change.verdictReason == reading.reason) continue;
        auditRows_.setVerdict(change.id, reading.verdict, reading.reason);
    }
}

}  // namespace stillbrook
