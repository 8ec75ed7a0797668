// The History screen's model: the market it shows.
#include "quillmere/model/HistoryModel.h"

namespace quillmere {

void HistoryModel::setHistoryMarket(const std::optional<std::string>& market) {
    if (historyMarket_ == market) return;
    historyMarket_ = market;
    Q_EMIT historyMarketChanged();
}

}  // namespace quillmere
