#pragma once
// Rank alerts over storage: the alert settings, pairing a run's readings with
// the ones before, the change digest of each app and store, the dismissed
// digest, and the step that ends every check run.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/alerts/AlertNote.h"
#include "stillbrook/alerts/AlertSettings.h"
#include "stillbrook/alerts/Alerts.h"
#include "stillbrook/alerts/RankChange.h"

namespace stillbrook {

class AppRows;
class Database;
class KeywordRows;
class ReadingRows;
class SettingRows;
struct RowStores;
struct CellRunParams;

class RankAlerts {
public:
    // Shows the note; answers whether it was shown (false: no notification
    // service, no session bus, refused), so that an unshown note is tried
    // again after the next run.
    using Sink = std::function<bool(const AlertNote&)>;

    static constexpr std::string_view alertSettingsKey = "alerts.settings";
    static constexpr std::string_view notifiedKey = "alerts.notified";
    // The notified list keeps this many of the newest ids.
    static constexpr std::size_t notifiedLimit = 2000;
    static std::string lastChangesKey(std::int64_t appId, const std::string& store);
    static std::string seenChangesKey(std::int64_t appId, const std::string& store);
    // The changes of the app and store whose note could not be shown: tried
    // again, before the new ones, at the end of the next run.
    static std::string pendingChangesKey(std::int64_t appId, const std::string& store);

    // The stores it reads and writes; the database for its transactions.
    RankAlerts(Database& db, AppRows& apps, KeywordRows& keywords, ReadingRows& readings,
               SettingRows& settings)
        : rows_{db, apps, keywords, readings, settings} {}
    // The same stores out of the whole set.
    explicit RankAlerts(RowStores& rows);

    // The defaults (alerts off) when missing or unreadable.
    AlertSettings alertSettings();
    void saveAlertSettings(const AlertSettings& settings);
    // Competitor store id (Google Play package for "play") -> short name.
    std::map<std::string, std::string> competitorIds(const std::string& store);
    // Each newer reading of one of the app's keywords with its latest earlier
    // reading, read in one query.
    std::vector<Alerts::Pair> alertPairs(std::int64_t appId, const std::string& store,
                                         const std::vector<CheckRecord>& after, bool topApps = true);
    // The readings a run made at or after `since`; without it the newest
    // readings of the newest day. `topApps` false leaves the readings' top
    // apps unread (empty).
    std::vector<CheckRecord> checkedReadings(std::int64_t appId, const std::string& store,
                                             const std::optional<std::string>& since, bool topApps = true);
    // None for an unknown app or one that is not the user's own.
    std::optional<ChangeDigest> changeDigest(std::int64_t appId, const std::string& store,
                                             const std::optional<std::string>& since,
                                             const std::optional<std::set<RankChange::Kind>>& kinds);
    std::optional<ChangeDigest> lastChanges(std::int64_t appId, const std::string& store);
    void keepChanges(const ChangeDigest& digest);
    void markChangesSeen(std::int64_t appId, const std::string& store, const std::string& checkedAt);
    bool changesSeen(std::int64_t appId, const std::string& store, const std::string& checkedAt);

    // Stores the run's digest and, when alerts are on and a sink is given,
    // hands it one note of the changes never notified before (those of
    // earlier notes that were not shown first). Only a shown note marks its
    // changes notified. Never throws: failures are logged and give none.
    std::optional<AlertNote> finishRunAlerts(std::int64_t appId, const CellRunParams& params,
                                             const Sink& sink);

private:
    // What a digest is made of: read once, it serves both digests of a run.
    struct Basis {
        std::int64_t appId = 0;
        std::string appName;
        std::vector<std::string> markets;
        std::vector<Alerts::Pair> pairs;
        int threshold = 10;
        std::map<std::string, std::string> competitors;
    };
    std::optional<Basis> basis(std::int64_t appId, const std::string& store,
                               const std::optional<std::string>& since);
    static ChangeDigest digest(const Basis& basis, const std::string& store,
                               const std::optional<std::set<RankChange::Kind>>& kinds);
    std::optional<ChangeDigest> digestToStore(std::int64_t appId, const CellRunParams& params,
                                              ChangeDigest d);
    struct Claim {
        AlertNote note;
        std::vector<RankChange> changes;
    };
    std::optional<Claim> claimFresh(const ChangeDigest& digest, const AlertSettings& settings);
    void releaseUnshown(const Claim& claim);
    void put(const std::string& key, const std::string& value);

    struct Stores {
        Database& db;
        AppRows& apps;
        KeywordRows& keywords;
        ReadingRows& readings;
        SettingRows& settings;
    };
    Stores rows_;
};

}  // namespace stillbrook
