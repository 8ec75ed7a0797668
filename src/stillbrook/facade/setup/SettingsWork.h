#pragma once
// The facade's part for settings and alerts: the stored settings and key-value records, the AI policy and
// keys, and the rank alerts (the files of this folder). Reached as `core.setup()` on
// the one Wrenlow of the process; the facade builds it from the services it uses (its private
// members). "Blocking" operations run on the caller's thread; a stop of the given token ends them
// with CancellationError.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stillbrook/alerts/AlertNote.h"
#include "stillbrook/alerts/AlertSettings.h"
#include "stillbrook/alerts/RankChange.h"
#include "stillbrook/facade/Records.h"
#include "stillbrook/model/Job.h"

namespace stillbrook {

class Wrenlow;
class Database;
class SecretStore;
class AppRows;
class KeywordRows;
class ReadingRows;
class SettingRows;
class RankAlerts;
class HTTPTransport;
struct RowStores;
struct AIPolicy;
struct WrenlowSettings;

class SettingsWork final {
public:
    SettingsWork(const SettingsWork&) = delete;
    SettingsWork& operator=(const SettingsWork&) = delete;

    // The stored settings; throws when they cannot be read.
    WrenlowSettings settings();
    // For reads that only show a setting or take one as a default: the
    // defaults in place of a damaged record (SettingRows::settingsOrDefaults).
    WrenlowSettings settingsOrDefaults();
    // Once after the defaults stood in for a damaged record: the sentence
    // that says so, for the reply or the output the user or agent reads.
    std::optional<std::string> takeSettingsNotice();
    // Changes only what `change` changes, over the record stored at this
    // moment, in one transaction; the stored result (SettingRows::updateSettings,
    // `chosen` the record's keys the change sets by the caller's choice).
    // A push threshold the change sets outside demand's scale
    // (pushThresholdLowest to pushThresholdHighest) is refused with the range,
    // and nothing is changed: it is compared with demand.
    WrenlowSettings updateSettings(const std::function<void(WrenlowSettings&)>& change,
                                   const std::set<std::string>& chosen = {});
    static constexpr int pushThresholdLowest = 0;
    static constexpr int pushThresholdHighest = 100;
    // The metric names a board can be told to show, in their order.
    static const std::vector<std::string>& boardMetricNames();
    // The list to store as the board's metrics: each name once, in the order
    // given; RefusalError naming the first that is no metric.
    static std::vector<std::string> boardMetrics(const std::vector<std::string>& names);

    // ---- AI policy and keys --------------------------------------------------

    AIPolicy aiPolicy();
    // Never throws; the policy in force afterwards.
    AIPolicy refreshAIPolicy(HTTPTransport& transport);
    void saveAIKey(const std::string& provider, const std::optional<std::string>& key);
    bool hasAIKey(const std::string& provider);
    static std::string aiKeyAccount(const std::string& provider);

    // ---- Rank alerts (SettingsWorkAlerts.cpp) ----------------------------------------

    static constexpr std::string_view alertSettingsKey = "alerts.settings";
    static constexpr std::string_view notifiedKey = "alerts.notified";
    static std::string lastChangesKey(std::int64_t appId, const std::string& store);
    static std::string seenChangesKey(std::int64_t appId, const std::string& store);
    AlertSettings alertSettings();
    // Changes only what `change` changes, over the alert settings stored at
    // this moment, in one transaction; the stored result.
    AlertSettings updateAlertSettings(const std::function<void(AlertSettings&)>& change);
    std::optional<ChangeDigest> changeDigest(std::int64_t appId, const std::string& store,
                                             const std::optional<std::string>& since,
                                             const std::optional<std::set<RankChange::Kind>>& kinds);
    std::optional<ChangeDigest> lastChanges(std::int64_t appId, const std::string& store);
    void keepChanges(const ChangeDigest& digest);
    void markChangesSeen(std::int64_t appId, const std::string& store, const std::string& checkedAt);
    bool changesSeen(std::int64_t appId, const std::string& store, const std::string& checkedAt);

    std::optional<std::string> kv(const std::string& key);
    void setKV(const std::string& key, const std::optional<std::string>& value);
    // Stores every value in one transaction: readers see none of them or all.
    void setKVs(const std::map<std::string, std::string>& values);

    // The AI provider and model the settings choose for a run.
    std::pair<std::string, std::optional<std::string>> aiRoute();

private:
    friend class Wrenlow;
    SettingsWork(AppRows& appRows, KeywordRows& keywordRows, ReadingRows& readingRows,
                 SettingRows& settingRows, std::shared_ptr<Database> db, std::shared_ptr<SecretStore> secrets)
        : appRows_(appRows),
          keywordRows_(keywordRows),
          readingRows_(readingRows),
          settingRows_(settingRows),
          db_(std::move(db)),
          secrets_(std::move(secrets)) {}

    // The alerts over its stores.
    RankAlerts alerts();

    // The row stores it reads and writes.
    AppRows& appRows_;
    KeywordRows& keywordRows_;
    ReadingRows& readingRows_;
    SettingRows& settingRows_;
    // The database, for its transactions, holds and file.
    std::shared_ptr<Database> db_;
    // The secret store (none in some tests).
    std::shared_ptr<SecretStore> secrets_;
};

}  // namespace stillbrook
