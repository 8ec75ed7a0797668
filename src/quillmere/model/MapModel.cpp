#include "quillmere/model/MapModel.h"

#include "quillmere/model/Assign.h"

namespace quillmere {

void MapModel::setMapMarket(const std::optional<std::string>& market) {
    if (assign(mapMarket_, market)) emit mapMarketChanged();
}

}  // namespace quillmere
