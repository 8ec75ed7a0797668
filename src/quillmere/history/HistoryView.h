#pragma once
// The History tab of an app: the daily rank of its best phrases in one market
// on the rank chart, with a switchable legend, beside the what-worked card
// and the store funnel card. It reads the app model and writes back only the
// market choice; its own state is the set of lines switched off and the
// hover position it shares with the chart.
#include <QWidget>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quillmere/history/HistorySeries.h"
#include "quillmere/model/ScreenReads.h"

class QLabel;
class QStackedLayout;
class QAbstractButton;

namespace quillmere {

class ChecksModel;
class EmptyHint;
class Feedback;
class Handover;
class HistoryModel;
class FunnelCard;
class MarketPicker;
class PressButton;
class RankChart;
class SelectionState;
class ShownAppModel;
class WhatWorked;

// Start-up presets for documentation images; absent in normal use. The
// snapshot mode sets them before it builds the screen.
struct HistoryHooks {
    // Where the chart's read-out starts, as a fraction of the chart's width.
    static std::optional<std::string> hover;
};

// The legend: one switch per series in adaptive columns at least 190 wide.
class HistoryLegend : public QWidget {
    Q_OBJECT
public:
    explicit HistoryLegend(QWidget* parent = nullptr);
    void setSeries(const std::vector<HistorySeries>& series, const std::set<std::int64_t>& hidden);
    std::vector<QAbstractButton*> entries() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void toggled(std::int64_t id);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void place();
    std::vector<QAbstractButton*> entries_;
};

class HistoryView : public QWidget {
    Q_OBJECT
public:
    HistoryView(ShownAppModel& shown, ChecksModel& checks, HistoryModel& history, SelectionState& selection,
                Feedback& feedback, Handover& handover, QWidget* parent = nullptr);

    bool showsEmptyState() const;
    RankChart* chart() const { return chart_; }
    HistoryLegend* legend() const { return legend_; }
    MarketPicker* marketPicker() const { return picker_; }
    WhatWorked* whatWorked() const { return whatWorked_; }
    FunnelCard* funnelCard() const { return funnel_; }
    EmptyHint* emptyHint() const { return empty_; }
    std::optional<double> hover() const { return hover_; }
    const std::set<std::int64_t>& hiddenSeries() const { return hidden_; }
    // The full series of the shown market, hidden ones included.
    const std::vector<HistorySeries>& series() const { return series_; }
    QString caption() const;
    // True while the screen's own reads have not reported back.
    bool loading() const { return reads_.busy(); }
    void toggle(std::int64_t id);

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void reload();
    void fitCaption();

    ShownAppModel& shown_;
    ChecksModel& checks_;
    HistoryModel& history_;
    SelectionState& selection_;
    Feedback& feedback_;
    Handover& handover_;
    std::set<std::int64_t> hidden_;
    std::optional<double> hover_;
    std::vector<HistorySeries> series_;
    QStackedLayout* stack_ = nullptr;
    EmptyHint* empty_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* header_ = nullptr;
    MarketPicker* picker_ = nullptr;
    QLabel* caption_ = nullptr;
    RankChart* chart_ = nullptr;
    HistoryLegend* legend_ = nullptr;
    WhatWorked* whatWorked_ = nullptr;
    FunnelCard* funnel_ = nullptr;
    std::vector<std::string> pickerMarkets_;
    ScreenReads reads_;
};

}  // namespace quillmere
