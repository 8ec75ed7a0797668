#pragma once
// The drawing of the opportunity map's plot, back to front: the field, the
// trails, one mark per keyword, the labels and the hovered node's tooltip,
// with the caches that keep it quick (the field layer, the nodes' sprites,
// the labels' laid-out texts and their placement) and the layers of a market
// being left. It reads the plot's state and never changes it; the plot says
// when a cache no longer holds.
#include <QPixmap>
#include <QRectF>
#include <QStaticText>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "stillbrook/map/Geometry.h"
#include "stillbrook/map/LabelLayout.h"
#include "stillbrook/map/MapNode.h"

class QPainter;

namespace quillmere {

class MapPlotArea;

// The core's map geometry in Qt's types, for the plot and its painter.
namespace plotqt {
inline QPointF qp(stillbrook::MapPoint p) {
    return {p.x, p.y};
}
inline QRectF qr(const stillbrook::MapRect& r) {
    return {r.x, r.y, r.width, r.height};
}
}  // namespace plotqt

class MapPlotPainter {
public:
    // What of the shared models the drawing shows: the node under the
    // pointer (or the keys' cursor) and the selected cell's keyword.
    struct Marks {
        std::optional<std::int64_t> hovered;
        std::optional<std::int64_t> selected;
    };
    // How long each layer's motion takes, in seconds: the plot's clock runs
    // while one is under way.
    static constexpr double pulseSeconds = 1.6;
    static constexpr double labelDelay = 0.42;
    static constexpr double labelFade = 0.28;
    // Labels leave and hover changes settle in 0.12 s; trails come and go in 0.35 s.
    static constexpr double quickFade = 0.12;
    static constexpr double trailFade = 0.35;

    explicit MapPlotPainter(const MapPlotArea& plot) : plot_(plot) {}

    // Every layer of the plot as it stands now.
    void paintLayers(QPainter& p, const Marks& marks);
    // The trails and labels of the market being left, drawn once into
    // pixmaps that fade out while the new ones come in.
    void keepLeaving(const Marks& marks);
    void dropLeaving();
    // The labels are placed again at the next paint (new nodes, size or room).
    void forgetLabels() { placed_.reset(); }
    // The labels as last placed (none before the first paint).
    const std::map<std::int64_t, stillbrook::LabelLayout::Placed>* labels() const {
        return placed_ ? &*placed_ : nullptr;
    }
    // Seconds since the node's reading landed; very long for none.
    static double landedAge(const stillbrook::MapNode& node);

private:
    void paintField(QPainter& p);
    void paintTrails(QPainter& p, const Marks& marks);
    // `scale` grows a rising node from 0.55; `grow` (0 to 1) is how far the
    // hover enlargement has come.
    void paintNode(QPainter& p, const Marks& marks, const stillbrook::MapNode& node, QPointF at,
                   double opacity, double scale, double grow);
    void paintLabels(QPainter& p, const Marks& marks);
    void paintTooltip(QPainter& p, const stillbrook::MapNode& node, double opacity);
    void paintTooltipCard(QPainter& p, const stillbrook::MapNode& node);
    // How far the last hover change has come, 0 to 1 (eased out).
    double hoverProgress() const;

    const MapPlotArea& plot_;
    QPixmap leavingTrails_;
    QPixmap leavingLabels_;
    // Warm caches of the drawing: a node's glow and dot by colour, size and
    // state, and each label's laid-out text; dropped when they grow large.
    QPixmap nodeSprite(const QColor& colour, double r, bool measured, bool hovered);
    std::map<QString, QPixmap> sprites_;
    std::map<QString, std::pair<QStaticText, QSizeF>> labelTexts_;
    // The field layer by its inputs, and the label placement of the current
    // nodes and size (hover and selection do not move labels).
    QPixmap field_;
    QString fieldKey_;
    std::optional<std::map<std::int64_t, stillbrook::LabelLayout::Placed>> placed_;
};

}  // namespace quillmere
