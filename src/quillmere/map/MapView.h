#pragma once
// The Map tab: the current app's keywords placed by difficulty and demand,
// with the market picker and the sweet-spot and top-10 counts above the plot,
// the waiting strip of a first run under way and the legend below it, and the
// keyword inspector floating over the plot's right side while a cell is
// selected. With nothing to plot it shows the hint that fits instead.
#include <QWidget>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "stillbrook/map/MapDomain.h"
#include "stillbrook/map/MapNode.h"

class QHBoxLayout;
class QVBoxLayout;

namespace stillbrook {
struct Board;
}

namespace quillmere {

class BoardModel;
class ChecksModel;
class EmptyHint;
class Feedback;
class Handover;
class InspectorPanel;
class MapLegend;
class MapModel;
class MapPlotArea;
class MarketPicker;
class SelectionState;
class SettingsModel;
class ShownAppModel;
class SpringValue;
class StatChip;
class WaitingStrip;

class MapView : public QWidget {
    Q_OBJECT
public:
    MapView(ShownAppModel& shown, ChecksModel& checks, SettingsModel& settings, BoardModel& board,
            MapModel& map, SelectionState& selection, Feedback& feedback, Handover& handover,
            QWidget* parent = nullptr);

    bool showsMap() const { return content_ != nullptr; }
    EmptyHint* emptyHint() const { return hint_; }
    MapPlotArea* plotArea() const { return plot_; }
    InspectorPanel* inspector() const { return inspector_; }
    // The panel of a cell just closed while it moves out and fades; none
    // once it has gone.
    InspectorPanel* leavingInspector() const { return leaving_; }
    // How far the shown panel has come in (0 out of view, 1 at rest), and the
    // leaving one's remaining share.
    double inspectorShown() const;
    double leavingShown() const;
    WaitingStrip* waitingStrip() const { return strip_; }
    MarketPicker* marketPicker() const { return picker_; }
    // The header's statistics as "value label", in order.
    QStringList statTexts() const;
    // The sweet-spot help the statistics carry.
    QString statsHelp() const;
    const std::set<std::int64_t>& bestCardClosed() const { return bestCardClosed_; }
    // Motion reduced (the desktop's wish or "--reduce-motion"), keyboard mode ("--keyboard").
    static bool reducedMotion();
    static bool keyboardArgument();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    void showEmpty();
    void showContent(const stillbrook::Board& board);
    void buildStats(const stillbrook::Board& board, bool running, const std::string& focus,
                    const std::vector<std::string>& scope, double reach, double threshold);
    void placeInspector();
    void placeLeaving();
    void dropLeaving();
    // Where a panel sits that has come in by `shown` (0 to 1), and its fade.
    void placePanel(InspectorPanel* panel, double shown);
    void clear();

    ShownAppModel& shown_;
    ChecksModel& checks_;
    SettingsModel& settings_;
    BoardModel& board_;
    MapModel& map_;
    SelectionState& selection_;
    Feedback& feedback_;
    Handover& handover_;

    std::set<std::int64_t> bestCardClosed_;
    QVBoxLayout* root_;
    QWidget* content_ = nullptr;
    EmptyHint* hint_ = nullptr;
    MapPlotArea* plot_ = nullptr;
    QWidget* header_ = nullptr;
    QHBoxLayout* stats_ = nullptr;
    MarketPicker* picker_ = nullptr;
    WaitingStrip* strip_ = nullptr;
    MapLegend* legend_ = nullptr;
    InspectorPanel* inspector_ = nullptr;
    SpringValue* slide_ = nullptr;
    InspectorPanel* leaving_ = nullptr;
    SpringValue* leave_ = nullptr;
    QString help_;
    std::vector<std::string> pickerMarkets_;
    // The history indexed once while it stands (its buffer and size).
    std::optional<stillbrook::MapHistory> history_;
    const void* historyData_ = nullptr;
    std::size_t historySize_ = 0;
    bool refreshing_ = false;
};

}  // namespace quillmere
