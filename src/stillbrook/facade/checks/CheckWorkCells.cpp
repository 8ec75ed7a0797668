// Check cells: an app's keywords by its markets, with the phrase searched in
// each, and the cells a resumed run still has to check.
#include <algorithm>
#include <set>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

// Builds the cells a check searches, one for each keyword and market where the keyword has a
// phrase. The lookups by app id find the row and pass it to their counterparts that take a row
// already read, so a run can list its cells from the same row it later checks with. A resumed run
// gets the same list less the cells already read. An unknown app gives an empty answer, not an
// error.
std::vector<CheckWork::CheckTarget> CheckWork::checkTargets(
    std::int64_t appId, const std::optional<std::vector<std::string>>& storefronts,
    const std::optional<std::vector<std::int64_t>>& keywordIds) {
    auto app = appRows_.app(appId);
    if (!app) return {};
    return checkTargetsOf(*app, storefronts, keywordIds);
}

std::vector<CheckWork::CheckTarget> CheckWork::checkTargetsOf(
    const TrackedApp& app, const std::optional<std::vector<std::string>>& storefronts,
    const std::optional<std::vector<std::int64_t>>& keywordIds) {
    const std::int64_t appId = app.id;
    // A caller may narrow a run to some of the app's markets, never widen it.
    const std::vector<std::string>& asked = storefronts && !storefronts->empty() ? *storefronts : app.markets;
    std::vector<std::string> codes;
    // Codes outside the app's markets are dropped without a word. If none is left, the result is
    // no cells, not a return to all markets.
    for (const auto& code : asked) {
        std::string normal = Markets::normalize(code);
        if (std::find(app.markets.begin(), app.markets.end(), normal) != app.markets.end())
            codes.push_back(normal);
    }
    std::set<std::int64_t> wanted;
    // Unlike an empty market list, an empty keyword list is a real filter: it matches no keyword
    // and gives no cells.
    if (keywordIds) wanted.insert(keywordIds->begin(), keywordIds->end());
    std::vector<CheckTarget> cells;
    for (const auto& keyword : keywordRows_.keywords(appId, false)) {
        if (keywordIds && wanted.count(keyword.id) == 0) continue;
        // Read once for the keyword and lent to the phrase lookup of each market.
        auto terms = keywordRows_.terms(keyword.id);
        for (const auto& code : codes) {
            if (auto phrase = keywordRows_.phrase(keyword, code, &terms))
                cells.push_back({keyword, code, *phrase});
        }
    }
    return cells;
}

bool CheckWork::hasCheckTargets(std::int64_t appId) {
    auto app = appRows_.app(appId);
    if (!app) return false;
    for (const auto& keyword : keywordRows_.keywords(appId, false)) {
        auto terms = keywordRows_.terms(keyword.id);
        for (const auto& market : app->markets)
            if (keywordRows_.phrase(keyword, Markets::normalize(market), &terms)) return true;
    }
    return false;
}

CheckWork::PendingTargets CheckWork::pendingTargets(std::int64_t appId, const CellRunParams& params) {
    auto app = appRows_.app(appId);
    if (!app) return {};
    return pendingTargetsOf(*app, params);
}

CheckWork::PendingTargets CheckWork::pendingTargetsOf(const TrackedApp& app, const CellRunParams& params) {
    const std::int64_t appId = app.id;
    PendingTargets pending;
    pending.targets = checkTargetsOf(app, params.storefronts, params.keywordIds);
    if (!params.resumeOf) return pending;
    std::set<std::string> checked;
    // A resume keeps the first run's `since` (resumeCheck changes only `resumeOf`), so a resume of
    // a resume still skips what the first run read. A failed cell stored no reading and stays in
    // the list.
    readingRows_.eachCellCheckedSince(appId, params.store, params.since,
                                      [&checked](std::int64_t keyword, const std::string& storefront) {
                                          checked.insert(cellKey(keyword, storefront));
                                      });
    std::vector<CheckTarget> kept;
    for (auto& cell : pending.targets)
        if (checked.count(cellKey(cell.keyword.id, cell.storefront)) == 0) kept.push_back(std::move(cell));
    // Must be counted before the list is replaced below. With 12 cells listed and 9 checked, 3 are
    // kept and 9 skipped, so the run's total stays 12.
    pending.skipped = int(pending.targets.size() - kept.size());
    pending.targets = std::move(kept);
    return pending;
}

}  // namespace stillbrook
