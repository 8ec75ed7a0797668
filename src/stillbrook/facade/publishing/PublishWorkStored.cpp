// The stored funnel rows and App Store Connect accounts, read and written for
// callers that never hold the query layer.
#include "stillbrook/facade/publishing/PublishWork.h"

#include "stillbrook/db/FunnelRows.h"
#include "stillbrook/db/SettingRows.h"
#include "stillbrook/db/StoredRecords.h"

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
