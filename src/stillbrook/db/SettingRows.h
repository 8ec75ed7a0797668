#pragma once
// The settings rows: the key-value store and the settings record kept in it
// (with the notice of a damaged one), the App Store Connect accounts, and the
// row counts of the diagnostics report. The only writer of the settings and
// asc_accounts tables; every value is bound.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/db/StoredRecords.h"

namespace stillbrook {

class Database;
struct WrenlowSettings;

class SettingRows {
public:
    explicit SettingRows(Database& db);
    SettingRows(const SettingRows&) = delete;
    SettingRows& operator=(const SettingRows&) = delete;

    // The records of StoredRecords.h, by their older names.
    using ASCAccount = stillbrook::ASCAccount;

    // The stored value; none when the key is not stored. A failed read throws.
    std::optional<std::string> kv(const std::string& key);
    void setKV(const std::string& key, const std::optional<std::string>& value);
    // The stored settings record, the defaults when none is stored yet. A
    // failed read throws DBError; a stored record that does not read throws
    // SettingsDamaged (a DBError whose sentence is about the settings).
    WrenlowSettings settings();
    // For what only shows a setting or takes one as a default (a board's
    // threshold, the provider a status names, the markets of a new app, the
    // frequency of automatic checks): the stored record, or the defaults in
    // place of a damaged one, which stays as it is. The damage is logged and
    // kept for takeSettingsNotice once until a read works again. Other
    // failures of the read throw as in settings().
    WrenlowSettings settingsOrDefaults();
    // The sentence that the stored settings could not be read and the
    // defaults stood in, once after settingsOrDefaults met a damaged record;
    // none otherwise. Whoever answers a user or an agent says it there.
    std::optional<std::string> takeSettingsNotice();
    // Writes the record; keys this build does not know (a newer build's)
    // stay as stored. A change of some fields goes through updateSettings,
    // so that it keeps what another process stored meanwhile.
    void saveSettings(const WrenlowSettings& settings);
    // Applies the change to the record stored at this moment and stores the
    // result, in one immediate transaction; the stored result. The stored
    // record's keys this build does not know stay as they are. Nothing is
    // written when the read fails or the change throws. `chosen` names the
    // record's keys the change sets by the caller's own choice: those are
    // stored as set, also where the stored value is one this build does not
    // know and read as the very value chosen. Every key the change sets
    // whatever the record held is taken as chosen (keysSetBy).
    WrenlowSettings updateSettings(const std::function<void(WrenlowSettings&)>& change,
                                   const std::set<std::string>& chosen = {});
    // The record's keys `change` sets, applied to `read`: those whose value
    // after it is the same when the key held another value before.
    static std::set<std::string> keysSetBy(const std::function<void(WrenlowSettings&)>& change,
                                           const WrenlowSettings& read);

    std::vector<ASCAccount> ascAccounts();
    int64_t addASCAccount(const std::string& name, const std::string& issuerId, const std::string& keyId);
    // Removes the one account; an id that matches none removes nothing.
    void removeASCAccount(int64_t id);
    // Removes every account: only on this explicit call.
    void removeAllASCAccounts();

    // The number of rows of one of the tables a diagnostics report counts
    // (apps, keywords, terms, checks, instruments, changelog, asc_accounts).
    // Throws DBError when the count cannot be read, std::invalid_argument for
    // any other name.
    int64_t rowCount(std::string_view table);

private:
    Database& db_;
    // A damaged settings record met by settingsOrDefaults: logged once, and
    // its notice not yet taken.
    std::atomic<bool> settingsDamageMet_{false};
    std::atomic<bool> settingsNoticeDue_{false};
};

}  // namespace stillbrook
