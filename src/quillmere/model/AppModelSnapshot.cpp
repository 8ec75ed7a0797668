// The app model's members that only the snapshot mode calls.
#include "quillmere/model/AppModel.h"

namespace quillmere {

void AppModel::clearDataCache() {
    dataCache_.clear();
}

}  // namespace quillmere
