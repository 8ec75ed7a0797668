// The composer's stored screenshot sets.
#include "stillbrook/facade/composer/ComposerWork.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/composer/ShotSetRepo.h"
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

std::vector<ShotSet> ComposerWork::shotSets(std::int64_t appId) {
    return ShotSetRepo(*db_).shotSets(appId);
}

std::optional<ShotSet> ComposerWork::shotSet(std::int64_t setId) {
    return ShotSetRepo(*db_).shotSet(setId);
}

std::int64_t ComposerWork::createShotSet(std::int64_t appId, const std::string& name,
                                         const std::string& templateId,
                                         const std::vector<std::string>& locales,
                                         const std::vector<std::string>& sizes, int shots) {
    return ShotSetRepo(*db_).createShotSet(appId, name, templateId, locales, sizes, shots);
}

ShotSet ComposerWork::saveShotSet(const ShotSet& set) {
    return ShotSetRepo(*db_).saveShotSet(set);
}

ShotSet ComposerWork::saveShotSetAtQuit(const ShotSet& set) {
    const StorageThread::Allowance quitting;
    return saveShotSet(set);
}

}  // namespace stillbrook
