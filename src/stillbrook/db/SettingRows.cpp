// The settings store and the settings record, the App Store Connect accounts
// and the diagnostics' row counts.
#include <algorithm>
#include <iterator>
#include <set>
#include <stdexcept>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/SettingRows.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/db/private/DBLog.h"
#include "stillbrook/model/Hashing.h"
#include "stillbrook/model/JSON.h"

#include <nlohmann/json.hpp>

namespace stillbrook {

SettingRows::SettingRows(Database& db) : db_(db) {}

std::optional<std::string> SettingRows::kv(const std::string& key) {
    auto row = db_.one("SELECT value FROM settings WHERE key=?", {key});
    if (!row) return std::nullopt;
    return (*row)["value"].string();
}

void SettingRows::setKV(const std::string& key, const std::optional<std::string>& value) {
    if (value) {
        db_.run(
            "INSERT INTO settings(key,value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
            {key, *value});
    } else {
        db_.run("DELETE FROM settings WHERE key=?", {key});
    }
}

namespace {

// The record to store: the stored one with this build's keys replaced by the
// settings' own. Keys this build does not know were written by another build
// sharing the file (a newer one, or an older one after a downgrade) and stay
// as they are; a known key the settings leave out (an absent aiKeyMode) goes.
// So does a known key's value this build read as something else (a choice
// it does not know, read as the default) while the change leaves that
// setting as it was read, unless the key is one the caller chose: a choice
// of the default over a value this build does not know is stored.
std::string mergedRecord(const std::optional<std::string>& stored, const WrenlowSettings& settings,
                         const std::set<std::string>& chosen = {}) {
    nlohmann::json record = nlohmann::json::object();
    if (stored) {
        if (auto tree = JSON::object(*stored); tree && tree->is_object()) record = std::move(*tree);
    }
    const nlohmann::json saved = settings.toJson();
    nlohmann::json keptValues = nlohmann::json::object();
    if (auto read = WrenlowSettings::fromJson(record)) {
        const nlohmann::json seen = read->toJson();
        for (const auto& item : seen.items()) {
            auto there = record.find(item.key());
            auto now = saved.find(item.key());
            if (chosen.count(item.key())) continue;
            if (there != record.end() && *there != item.value() && now != saved.end() && *now == item.value())
                keptValues[item.key()] = *there;
        }
    }
    const nlohmann::json known = WrenlowSettings().toJson();
    for (const auto& item : known.items()) record.erase(item.key());
    record.erase("aiKeyMode");
    record.update(saved);
    record.update(keptValues);
    return JSON::write(record);
}

// The settings with the one key's value moved to another valid value, so
// that a change applied to both tells whether it sets that key; none for a
// key this build does not write.
std::optional<WrenlowSettings> movedAt(WrenlowSettings settings, const std::string& key) {
    auto next = [](auto value, const auto& all) {
        auto at = std::find(all.begin(), all.end(), value);
        return at == all.end() || std::next(at) == all.end() ? all.front() : *std::next(at);
    };
    const std::string foreign = "\x01";
    if (key == "aiProvider") {
        settings.aiProvider += foreign;
    } else if (key == "aiModels") {
        settings.aiModels[foreign] = foreign;
    } else if (key == "aiParallel") {
        settings.aiParallel = settings.aiParallel == 0 ? 1 : 0;
    } else if (key == "defaultMarkets") {
        settings.defaultMarkets.push_back(foreign);
    } else if (key == "checkSpeed") {
        settings.checkSpeed = next(settings.checkSpeed, CheckSpeeds::allCases);
    } else if (key == "autoCheck") {
        std::vector<AutoCheck> all;
        for (const auto& [value, raw] : RawCases<AutoCheck>::list) all.push_back(value);
        settings.autoCheck = next(settings.autoCheck, all);
    } else if (key == "boardMetrics") {
        settings.boardMetrics.push_back(foreign);
    } else if (key == "details") {
        settings.details += foreign;
    } else if (key == "pushThreshold") {
        settings.pushThreshold = settings.pushThreshold == 0 ? 1 : 0;
    } else if (key == "launchAgent") {
        settings.launchAgent = !settings.launchAgent;
    } else if (key == "aiKeyMode") {
        if (settings.aiKeyMode)
            settings.aiKeyMode.reset();
        else
            settings.aiKeyMode.emplace();
    } else {
        return std::nullopt;
    }
    return settings;
}

}  // namespace

std::set<std::string> SettingRows::keysSetBy(const std::function<void(WrenlowSettings&)>& change,
                                             const WrenlowSettings& read) {
    // A key the change sets holds the same value after it whatever it held
    // before; a key it leaves keeps the other value it was moved to.
    WrenlowSettings changed = read;
    change(changed);
    const nlohmann::json after = changed.toJson();
    std::set<std::string> keys;
    // Every key written, also an optional one absent before or after.
    std::set<std::string> written;
    for (const nlohmann::json& record : {WrenlowSettings().toJson(), read.toJson(), after})
        for (const auto& item : record.items()) written.insert(item.key());
    for (const std::string& key : written) {
        auto moved = movedAt(read, key);
        if (!moved) continue;
        change(*moved);
        const nlohmann::json movedAfter = moved->toJson();
        auto a = after.find(key);
        auto b = movedAfter.find(key);
        if ((a == after.end()) == (b == movedAfter.end()) && (a == after.end() || *a == *b)) keys.insert(key);
    }
    return keys;
}

WrenlowSettings SettingRows::settings() {
    auto text = kv("app");
    if (!text) return WrenlowSettings();
    auto settings = JSON::decode<WrenlowSettings>(*text);
    // Defaults in place of a record that is there but does not read would be
    // written back over it by the next change.
    if (!settings) throw DBError::settingsDamaged();
    return std::move(*settings);
}

WrenlowSettings SettingRows::settingsOrDefaults() {
    try {
        WrenlowSettings stored = settings();
        settingsDamageMet_.store(false);
        return stored;
    } catch (const DBError& error) {
        if (!error.isSettingsDamage()) throw;
        if (!settingsDamageMet_.exchange(true)) {
            dblog::warn(
                "settings: the stored record does not read; the defaults stand in and it is left as "
                "it is");
            settingsNoticeDue_.store(true);
        }
        return WrenlowSettings();
    }
}

std::optional<std::string> SettingRows::takeSettingsNotice() {
    if (!settingsNoticeDue_.exchange(false)) return std::nullopt;
    return "Tessarine could not read your stored settings because their record is damaged, so it used the "
           "default settings here; the record was left as it is.";
}

void SettingRows::saveSettings(const WrenlowSettings& settings) {
    db_.transaction([&] { setKV("app", mergedRecord(kv("app"), settings)); });
}

WrenlowSettings SettingRows::updateSettings(const std::function<void(WrenlowSettings&)>& change,
                                            const std::set<std::string>& chosen) {
    return db_.transaction([&] {
        const std::optional<std::string> stored = kv("app");
        WrenlowSettings settings;
        if (stored) {
            auto read = JSON::decode<WrenlowSettings>(*stored);
            if (!read) throw DBError::settingsDamaged();
            settings = std::move(*read);
        }
        // What the change sets is the caller's choice too, also where it is
        // the value a stored text this build does not know was read as.
        std::set<std::string> set = keysSetBy(change, settings);
        set.insert(chosen.begin(), chosen.end());
        change(settings);
        setKV("app", mergedRecord(stored, settings, set));
        return settings;
    });
}

// ---- App Store Connect accounts ------------------------------------------------

std::vector<SettingRows::ASCAccount> SettingRows::ascAccounts() {
    std::vector<ASCAccount> out;
    for (const auto& row : db_.query("SELECT * FROM asc_accounts ORDER BY id")) {
        out.push_back(ASCAccount{row.int_("id").value_or(0), row.str("name").value_or(""),
                                 row.str("issuer_id").value_or(""), row.str("key_id").value_or("")});
    }
    return out;
}

int64_t SettingRows::addASCAccount(const std::string& name, const std::string& issuerId,
                                   const std::string& keyId) {
    // The key id identifies an account: adding a known key renames it.
    if (auto existing = db_.one("SELECT id FROM asc_accounts WHERE key_id=?", {keyId})) {
        int64_t id = existing->int_("id").value_or(0);
        db_.run("UPDATE asc_accounts SET name=?, issuer_id=? WHERE id=?", {name, issuerId, id});
        return id;
    }
    return db_.run("INSERT INTO asc_accounts(name,issuer_id,key_id,created) VALUES(?,?,?,?)",
                   {name, issuerId, keyId, Clock::nowISO()});
}

void SettingRows::removeASCAccount(int64_t id) {
    db_.run("DELETE FROM asc_accounts WHERE id=?", {id});
}

void SettingRows::removeAllASCAccounts() {
    db_.run("DELETE FROM asc_accounts");
}

nlohmann::json SettingRows::ASCAccount::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["id"] = id;
    json["name"] = name;
    json["issuerId"] = issuerId;
    json["keyId"] = keyId;
    return json;
}

std::optional<SettingRows::ASCAccount> SettingRows::ASCAccount::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader reader(json);
    ASCAccount account;
    account.id = reader.required<int64_t>("id");
    account.name = reader.required<std::string>("name");
    account.issuerId = reader.required<std::string>("issuerId");
    account.keyId = reader.required<std::string>("keyId");
    if (!reader.ok()) return std::nullopt;
    return account;
}

// ---- Diagnostics -------------------------------------------------------------

int64_t SettingRows::rowCount(std::string_view table) {
    // Only names of this fixed list reach the statement.
    static constexpr std::string_view counted[] = {"apps",        "keywords",  "terms",       "checks",
                                                   "instruments", "changelog", "asc_accounts"};
    if (std::find(std::begin(counted), std::end(counted), table) == std::end(counted))
        throw std::invalid_argument("rowCount counts no table named " + std::string(table));
    return db_.scalar("SELECT COUNT(*) FROM " + std::string(table)).int_().value_or(0);
}

}  // namespace stillbrook

std::size_t std::hash<stillbrook::ASCAccount>::operator()(
    const stillbrook::ASCAccount& account) const noexcept {
    std::size_t seed = std::hash<std::int64_t>{}(account.id);
    for (const std::string* field : {&account.name, &account.issuerId, &account.keyId}) {
        stillbrook::Hashing::combine(seed, std::hash<std::string>{}(*field));
    }
    return seed;
}
