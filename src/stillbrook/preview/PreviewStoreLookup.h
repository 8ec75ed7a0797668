#pragma once
// The store lookup of the apps of one result list, in batches, kept in the
// store client's day cache for the day.
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "stillbrook/preview/PreviewLookup.h"

namespace stillbrook {

class DayCache;
class StoreClient;

// The items of every id the store knows in `country`. `cache` is the store
// client's day cache (may be null); `day` the clock's day string. Ids that are
// not decimal digits are never sent and simply have no item; a storefront
// that is not two letters fails before any request. Fetch and parse errors
// fail the whole lookup.
PreviewLookup::Result previewLookup(StoreClient& client, const std::shared_ptr<DayCache>& cache,
                                    const std::vector<std::string>& ids, const std::string& country,
                                    const std::string& day, std::stop_token stop = {});

}  // namespace stillbrook
