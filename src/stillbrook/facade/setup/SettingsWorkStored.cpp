// The stored key-value records.
#include "stillbrook/audit/Audit.h"
#include "stillbrook/db/DBError.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/DatabasePath.h"
#include "stillbrook/db/Denylist.h"
#include "stillbrook/db/Migrations.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/db/StorageThread.h"
#include "stillbrook/facade/ShownText.h"
#include "stillbrook/facade/WrenlowAudit.h"
#include "stillbrook/facade/private/Presence.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/imports/Importers.h"
#include "stillbrook/markets/ProbeReading.h"
#include "stillbrook/model/ChangeEntry.h"
#include "stillbrook/model/ChatMessage.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Folder.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

std::optional<std::string> SettingsWork::kv(const std::string& key) {
    return settingRows_.kv(key);
}

void SettingsWork::setKV(const std::string& key, const std::optional<std::string>& value) {
    settingRows_.setKV(key, value);
}

void SettingsWork::setKVs(const std::map<std::string, std::string>& values) {
    db_->transaction([&] {
        for (const auto& [key, value] : values) settingRows_.setKV(key, value);
    });
}

}  // namespace stillbrook
