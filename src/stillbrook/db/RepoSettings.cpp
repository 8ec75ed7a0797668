// The settings store, the settings record and the Never-track list.
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Denylist.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/db/private/DBLog.h"
#include "stillbrook/model/JSON.h"

#include <nlohmann/json.hpp>

namespace stillbrook {

std::optional<std::string> Repo::kv(const std::string& key) {
    auto row = db_.one("SELECT value FROM settings WHERE key=?", {key});
    if (!row) return std::nullopt;
    return (*row)["value"].string();
}

void Repo::setKV(const std::string& key, const std::optional<std::string>& value) {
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
// setting as it was read.
std::string mergedRecord(const std::optional<std::string>& stored, const WrenlowSettings& settings) {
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

}  // namespace

WrenlowSettings Repo::settings() {
    auto text = kv("app");
    if (!text) return WrenlowSettings();
    auto settings = JSON::decode<WrenlowSettings>(*text);
    // Defaults in place of a record that is there but does not read would be
    // written back over it by the next change.
    if (!settings) throw DBError::settingsDamaged();
    return std::move(*settings);
}

WrenlowSettings Repo::settingsOrDefaults() {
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

std::optional<std::string> Repo::takeSettingsNotice() {
    if (!settingsNoticeDue_.exchange(false)) return std::nullopt;
    return "Tessarine could not read your stored settings because their record is damaged, so it used the "
           "default settings here; the record was left as it is.";
}

void Repo::saveSettings(const WrenlowSettings& settings) {
    db_.transaction([&] { setKV("app", mergedRecord(kv("app"), settings)); });
}

WrenlowSettings Repo::updateSettings(const std::function<void(WrenlowSettings&)>& change) {
    return db_.transaction([&] {
        const std::optional<std::string> stored = kv("app");
        WrenlowSettings settings;
        if (stored) {
            auto read = JSON::decode<WrenlowSettings>(*stored);
            if (!read) throw DBError::settingsDamaged();
            settings = std::move(*read);
        }
        change(settings);
        setKV("app", mergedRecord(stored, settings));
        return settings;
    });
}

NeverTrack Repo::neverTrack() {
    auto strings = JSON::decode<std::vector<std::string>>(kv("never_track"));
    if (!strings) return NeverTrack();
    return NeverTrack(*strings);
}

void Repo::setNeverTrack(const NeverTrack& list) {
    db_.run("INSERT INTO settings(key,value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
            {"never_track", JSON::encode(list.entries)});
}

bool Repo::isDenied(const std::optional<std::string>& name, const std::optional<std::string>& storeId,
                    const std::optional<std::string>& bundleId, const std::optional<std::string>& slug) {
    return neverTrack().isDenied(name, storeId, bundleId, slug);
}

}  // namespace stillbrook
