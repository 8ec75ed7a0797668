#pragma once
// Moves a drawing down, scales it about its centre and fades it. As the two
// ends of a transition (an active value and the identity) it makes a node of
// the keyword map rise, grow and fade into place.
#include <QRectF>

class QPainter;

namespace quillmere {

struct RiseEffect {
    double dy = 0;       // points; positive moves down
    double scale = 1;    // on both axes
    double opacity = 1;  // 0 to 1

    bool operator==(const RiseEffect&) const = default;

    static RiseEffect identity() { return {}; }
    // The active value of a map node at vertical position `nodeY` on a map
    // `mapHeight` high: it starts below the map's bottom edge.
    static RiseEffect mapNode(double mapHeight, double nodeY);
    // The plain fade used when the user asked for less motion.
    static RiseEffect fade() { return {0, 1, 0}; }
    // The value a fraction `t` (0 to 1) of the way from this one to `to`.
    RiseEffect mix(const RiseEffect& to, double t) const;
    // Applies the offset, then the scale about the centre of `bounds`, then
    // the opacity, on top of the painter's own transform and opacity.
    void apply(QPainter& painter, const QRectF& bounds) const;
};

}  // namespace quillmere
