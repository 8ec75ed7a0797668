// The revenue share of an app's markets, from its RevenueCat rows.
#include <algorithm>
#include <set>
#include "stillbrook/board/BoardAssembly.h"
#include "stillbrook/board/Competitors.h"
#include "stillbrook/board/Opportunities.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/ads/AdsWork.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/searchads/Revenue.h"

namespace stillbrook {

std::map<std::string, double> AdsWork::revenueShare(std::int64_t appId) {
    return Revenue::share(funnelRows_, appId);
}

}  // namespace stillbrook
