// The settings store, the settings record and the Never-track list.
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Denylist.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/model/JSON.h"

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

WrenlowSettings Repo::settings() {
    auto text = kv("app");
    if (!text) return WrenlowSettings();
    auto settings = JSON::decode<WrenlowSettings>(*text);
    // Defaults in place of a record that is there but does not read would be
    // written back over it by the next change.
    if (!settings)
        throw DBError(
            "The stored settings cannot be read because their record is damaged; it was left as it is.");
    return std::move(*settings);
}

void Repo::saveSettings(const WrenlowSettings& settings) {
    db_.run(
        "INSERT INTO settings(key,value) VALUES('app',?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
        {JSON::encode(settings)});
}

WrenlowSettings Repo::updateSettings(const std::function<void(WrenlowSettings&)>& change) {
    return db_.transaction([&] {
        WrenlowSettings settings = this->settings();
        change(settings);
        saveSettings(settings);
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
