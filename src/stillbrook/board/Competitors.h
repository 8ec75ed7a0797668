#pragma once
// Who ranks above the user's app, where one competitor is ahead, and the
// brand words of the tracked competitors. Reads only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/board/Board.h"

namespace stillbrook {

class AppRows;
class AuditRows;
class KeywordRows;
class ListingRows;
class ReadingRows;
struct RowStores;

// One reading where a competitor ranks in the top 10 above the user's app.
struct Gap {
    std::string phrase;
    std::string storefront;
    int theirRank = 0;
    std::optional<int> ourRank;

    bool operator==(const Gap&) const = default;
};

namespace Competitors {

// Ranks that stand for "not ranked" when telling whether another app is above.
inline constexpr int unrankedForAhead = 999;

// The stores the competitor views read: the apps, their keywords and readings.
struct Stores {
    AppRows& apps;
    KeywordRows& keywords;
    ReadingRows& readings;
};

// Every app ranked above the user's app in its newest readings, most often
// ahead first; the user's own apps (by store id or Google Play package) never
// count. Empty when the app does not exist; read failures are thrown.
std::vector<LosingTo> losingTo(Stores repo, std::int64_t appId, const std::string& store);
std::vector<LosingTo> losingTo(RowStores& repo, std::int64_t appId, const std::string& store);

// The newest readings of `mine` where the competitor ranks in the top 10
// above the app, best-placed competitor first.
std::vector<Gap> gaps(Stores repo, const std::string& competitorStoreId, std::int64_t mine,
                      const std::string& store);
std::vector<Gap> gaps(RowStores& repo, const std::string& competitorStoreId, std::int64_t mine,
                      const std::string& store);

// The brand words of the tracked competitors (except `excluding`), less the
// ones the excluded app uses in its own name, listings or past texts. Sorted.
std::vector<std::string> brandWords(AppRows& apps, ListingRows& listings, AuditRows& audits,
                                    const std::optional<std::int64_t>& excluding);
std::vector<std::string> brandWords(RowStores& rows, const std::optional<std::int64_t>& excluding);

}  // namespace Competitors
}  // namespace stillbrook
