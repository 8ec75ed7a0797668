/*
 * Stores the Map tab's storefront and signals only when assign reports true.
 */
#include "quillmere/model/MapModel.h"

#include "quillmere/model/Assign.h"

namespace quillmere {

void MapModel::setMapMarket(const std::optional<std::string>& market) {
    if (assign(mapMarket_, market)) Q_EMIT mapMarketChanged();
}

}  // namespace quillmere
