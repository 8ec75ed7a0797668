#pragma once
// A shadow or glow drawn outside a widget's own rectangle, where the widget
// itself cannot paint: a sibling just behind the widget, larger by a margin on
// every side, that follows the widget's place, size, visibility and parent. A
// shadow painted inside the widget would be cut square at its edges.
#include <QWidget>
#include <functional>

namespace quillmere {

class ShadowLayer : public QWidget {
public:
    // Paints the shadow of the shape, given in the layer's coordinates.
    using Paint = std::function<void(QPainter& painter, const QRectF& shape)>;

    // Attaches a layer to `target` (which must have a parent); the layer
    // lives as long as the target. The layer paints only outside the
    // target's shape, a rounded rectangle of the given corner radius, so a
    // see-through target (fading in) never shows its shadow through itself.
    static ShadowLayer* attach(QWidget* target, int margin, double radius, Paint paint);
    int margin() const { return margin_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ShadowLayer(QWidget* target, int margin, double radius, Paint paint);
    void follow();

    QWidget* target_;
    int margin_;
    double radius_;
    Paint paint_;
};

}  // namespace quillmere
