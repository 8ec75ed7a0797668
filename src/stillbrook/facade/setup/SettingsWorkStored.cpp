// The stored key-value records.
#include "stillbrook/facade/setup/SettingsWork.h"

#include "stillbrook/db/Database.h"
#include "stillbrook/db/SettingRows.h"

namespace stillbrook {

std::optional<std::string> SettingsWork::kv(const std::string& key) {
    return settingRows_.kv(key);
}

void SettingsWork::setKV(const std::string& key, const std::optional<std::string>& value) {
    settingRows_.setKV(key, value);
}

void SettingsWork::setKVs(const std::map<std::string, std::string>& values) {
    // One transaction spans the whole map, so the values are stored as a group rather than key by
    // key. Keys missing from the map are not touched.
    db_->transaction([&] {
        for (const auto& [key, value] : values) settingRows_.setKV(key, value);
    });
}

}  // namespace stillbrook
