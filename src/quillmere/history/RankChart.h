#pragma once
// The History tab's line chart: the daily rank of a few phrases in one market
// on a logarithmic rank axis, listing changes as dashed lines with labels in
// two lanes, and a read-out of every phrase's rank on the day under the
// pointer. One custom-drawn view, painted whole from its inputs.
#include <QImage>
#include <QWidget>
#include <optional>
#include <vector>

#include "quillmere/history/HistorySeries.h"
#include "stillbrook/model/ChangeEntry.h"

namespace quillmere {

class RankChart : public QWidget {
    Q_OBJECT
public:
    explicit RankChart(QWidget* parent = nullptr);

    void setSeries(std::vector<HistorySeries> series);
    void setChanges(std::vector<stillbrook::ChangeEntry> changes);
    void setMarketName(const QString& name);
    // The owner's hover value; the chart repaints without emitting.
    void setHover(std::optional<double> hover);

    const std::vector<HistorySeries>& series() const { return series_; }
    const std::vector<stillbrook::ChangeEntry>& changes() const { return changes_; }
    std::optional<double> hover() const { return hover_; }
    // The canvas: the view less 4 points on every side.
    QRectF canvas() const;
    // The edge labels ("Top 10", "Not in top 200") as last painted, each
    // with the box of its text in the chart's coordinates.
    const std::vector<std::pair<QString, QRectF>>& edgeLabels() const { return edgeLabels_; }

    // "5 Mar" and "Tue 5 Mar" of a yyyy-MM-dd day in the current locale; the
    // day written is the day named, whatever the time zone.
    static QString shortDay(const std::string& day);
    static QString longDay(const std::string& day);

Q_SIGNALS:
    // Every pointer move over the canvas, and none when it leaves.
    void hoverMoved(std::optional<double> hover);

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refreshAccessibility();
    // Everything but the read-out, which follows the pointer over the kept
    // picture of the rest.
    void paintChart(QPainter& p) const;
    void paintReadout(QPainter& p) const;

    std::vector<HistorySeries> series_;
    std::vector<stillbrook::ChangeEntry> changes_;
    QString marketName_;
    std::optional<double> hover_;
    // The chart without its read-out, drawn again when an input, the size,
    // the pixel ratio or the look changes.
    QImage picture_;
    bool pictureStale_ = true;
    bool pictureDark_ = false;
    mutable std::vector<std::pair<QString, QRectF>> edgeLabels_;
};

}  // namespace quillmere
