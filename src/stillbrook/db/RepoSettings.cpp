// The settings store, the settings record and the Never-track list.
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Denylist.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/model/JSON.h"

namespace stillbrook {

std::optional<std::string> Repo::kv(const std::string& key) {
    try {
        auto row = db_.one("SELECT value FROM settings WHERE key=?", {key});
        if (!row) return std::nullopt;
        return (*row)["value"].string();
    } catch (const std::exception&) {
        return std::nullopt;
    }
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
    std::optional<std::string> text;
    try {
        auto row = db_.one("SELECT value FROM settings WHERE key='app'");
        if (row) text = (*row)["value"].string();
    } catch (const std::exception&) {
        return WrenlowSettings();
    }
    if (!text) return WrenlowSettings();
    return JSON::decode<WrenlowSettings>(*text).value_or(WrenlowSettings());
}

void Repo::saveSettings(const WrenlowSettings& settings) {
    db_.run(
        "INSERT INTO settings(key,value) VALUES('app',?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
        {JSON::encode(settings)});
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
