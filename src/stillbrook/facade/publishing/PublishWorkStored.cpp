// The stored funnel rows and App Store Connect accounts, read and written for
// callers that never hold the query layer.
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
#include "stillbrook/facade/publishing/PublishWork.h"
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

void PublishWork::saveFunnel(std::int64_t appId, const std::string& date, const std::string& territory,
                             const std::string& source, std::int64_t impressions, std::int64_t pageViews,
                             std::int64_t pageViewsAfterImpression, std::int64_t downloads) {
    funnelRows_.saveFunnel(appId, date, territory, source, impressions, pageViews, pageViewsAfterImpression,
                           downloads);
}

std::vector<ASCAccount> PublishWork::ascAccounts() {
    return settingRows_.ascAccounts();
}

}  // namespace stillbrook
