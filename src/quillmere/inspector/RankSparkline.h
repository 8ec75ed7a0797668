#pragma once
// The rank history of one keyword in one market: days across, rank 1 at the
// top on a log scale with the top-10 band shaded, unranked readings at the
// bottom, and the app's listing changes as dashed markers.
#include <QWidget>
#include <vector>

#include "stillbrook/model/ChangeEntry.h"
#include "stillbrook/model/CheckRecord.h"

namespace quillmere {

class RankSparkline : public QWidget {
public:
    RankSparkline(std::vector<stillbrook::CheckRecord> series, std::vector<stillbrook::ChangeEntry> changes,
                  QWidget* parent = nullptr);
    // The point of reading i in widget coordinates; ranks outside 1…201 are
    // held at the chart's edges.
    QPointF pointOf(std::size_t index) const;
    QSize sizeHint() const override { return {320, 92}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QRectF plotRect() const;
    std::vector<stillbrook::CheckRecord> series_;
    std::vector<stillbrook::ChangeEntry> changes_;
};

}  // namespace quillmere
