// The imports of outside popularity files into the stored instruments.
#include "stillbrook/facade/reports/ReportWork.h"

#include "stillbrook/imports/ImportSummary.h"
#include "stillbrook/imports/Importers.h"

namespace stillbrook {

// Both imports below get their stores from this one bundle. The braces match by position, so the
// order here must follow what Importers::Stores expects.
Importers::Stores ReportWork::importStores() const {
    return {db_, appRows_, keywordRows_, readingRows_, listingRows_, auditRows_};
}

ImportSummary ReportWork::importAstro(std::string_view text, const std::string& defaultStorefront,
                                      const std::string& day, std::optional<std::int64_t> addToApp,
                                      bool preview) {
    return Importers::astro(text, importStores(), defaultStorefront, day, addToApp, preview);
}

// The text doesn't arrive whole: `lines` is itself given a function and hands it string views, so
// what a view points to must stay alive until that call returns.
ImportSummary ReportWork::importAppleAdsPopularity(
    const std::function<void(const std::function<void(std::string_view)>&)>& lines) {
    return Importers::appleAdsPopularity(lines, importStores(), std::nullopt);
}

}  // namespace stillbrook
