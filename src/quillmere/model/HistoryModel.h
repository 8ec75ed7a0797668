#pragma once
// The History screen's part of the window's model: the market whose
// readings it shows. The readings, changes, rivals and funnel themselves
// are the shown app's data (ShownAppModel.h), which the board, the map
// and the inspector read too.
#include <QObject>
#include <optional>
#include <string>

namespace quillmere {

class HistoryModel : public QObject {
    Q_OBJECT
public:
    HistoryModel() = default;

    // The market the history shows; a new selection starts on the app's
    // first market.
    std::optional<std::string> historyMarket() const { return historyMarket_; }
    void setHistoryMarket(const std::optional<std::string>& market);

signals:
    void historyMarketChanged();

private:
    std::optional<std::string> historyMarket_;
};

}  // namespace quillmere
