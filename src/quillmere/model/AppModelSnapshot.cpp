// The app model's members that only the snapshot mode calls.
#include "quillmere/model/AppModel.h"

namespace quillmere {

void AppModel::setAIStatus(std::vector<stillbrook::AIProviderStatus> statuses) {
    if (aiStatus_ == statuses) return;
    aiStatus_ = std::move(statuses);
    emit aiStatusChanged();
}

void AppModel::clearDataCache() {
    dataCache_.clear();
}

}  // namespace quillmere
