#pragma once
// The History screen's part of the window's model: the market whose
// readings it shows. The readings, changes, rivals and funnel themselves
// are the shown app's data (ShownAppModel.h), which the board, the map
// and the inspector read too.
#include <QObject>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quillmere/model/Attempt.h"
#include "quillmere/model/ScreenWork.h"
#include "stillbrook/board/Competitors.h"
#include "stillbrook/facade/reports/ReportData.h"
#include "stillbrook/model/ChangeEntry.h"
#include "stillbrook/model/TrackedApp.h"

namespace quillmere {

class HistoryModel : public QObject {
    Q_OBJECT
public:
    HistoryModel() = default;

    // The market the history shows; a new selection starts on the app's
    // first market.
    std::optional<std::string> historyMarket() const { return historyMarket_; }
    void setHistoryMarket(const std::optional<std::string>& market);

    // ---- The screen's work (model/HistoryModelWork.cpp) ----
    // Each is handed by the screen to the pool, which runs it on a worker.
    // The cross-app change log of the store, the app's funnel freshness and
    // whether an App Store Connect account exists; each part may fail while
    // the others go on.
    struct Reads {
        Attempt<std::vector<stillbrook::ChangeEntry>> all =
            Attempt<std::vector<stillbrook::ChangeEntry>>::done({});
        Attempt<std::pair<std::optional<std::string>, std::optional<std::string>>> freshness =
            Attempt<std::pair<std::optional<std::string>, std::optional<std::string>>>::done({});
        Attempt<bool> connected = Attempt<bool>::done(false);
    };
    static ScreenWork<Reads> reads(std::optional<stillbrook::TrackedApp> app, const std::string& store);
    // The keywords the competitor ranks for where `mine` does not.
    static ScreenWork<std::vector<stillbrook::Gap>> gaps(const std::string& competitorStoreId,
                                                         std::int64_t mine, const std::string& store);
    // Tracks the store's app as a competitor in `markets`; one of the
    // user's own apps stays theirs. Gives the sentence to show.
    static ScreenWork<std::optional<std::string>> trackCompetitor(const std::vector<std::string>& markets,
                                                                  const std::string& storeId,
                                                                  const std::string& name);
    // Records a change the user made to a listing field by hand.
    static ScreenWork<bool> logUserChange(std::int64_t appId, const std::string& date,
                                          const std::string& store, const std::string& locale,
                                          const std::string& field, const std::string& text);
    // The app's report of the store since the day, which the export sheet
    // writes as CSV, HTML or PDF.
    static ScreenWork<stillbrook::ReportData> reportData(std::int64_t appId, const std::string& store,
                                                         const std::string& since);
    // Starts the app's analytics pull; gives its job id.
    static ScreenWork<std::int64_t> startFunnelPull(std::int64_t appId);

Q_SIGNALS:
    void historyMarketChanged();

private:
    std::optional<std::string> historyMarket_;
};

}  // namespace quillmere
