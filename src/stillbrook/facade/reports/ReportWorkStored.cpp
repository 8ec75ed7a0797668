// The imports of outside popularity files into the stored instruments.
#include "stillbrook/audit/Audit.h"
#include "stillbrook/db/DBError.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/DatabasePath.h"
#include "stillbrook/db/Denylist.h"
#include "stillbrook/db/Migrations.h"
#include "stillbrook/db/StorageThread.h"
#include "stillbrook/facade/ShownText.h"
#include "stillbrook/facade/WrenlowAudit.h"
#include "stillbrook/facade/private/Presence.h"
#include "stillbrook/facade/reports/ReportWork.h"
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

Importers::Stores ReportWork::importStores() const {
    return {db_, appRows_, keywordRows_, readingRows_, listingRows_, auditRows_};
}

ImportSummary ReportWork::importAstro(std::string_view text, const std::string& defaultStorefront,
                                      const std::string& day, std::optional<std::int64_t> addToApp,
                                      bool preview) {
    return Importers::astro(text, importStores(), defaultStorefront, day, addToApp, preview);
}

ImportSummary ReportWork::importAppleAdsPopularity(
    const std::function<void(const std::function<void(std::string_view)>&)>& lines) {
    return Importers::appleAdsPopularity(lines, importStores(), std::nullopt);
}

}  // namespace stillbrook
