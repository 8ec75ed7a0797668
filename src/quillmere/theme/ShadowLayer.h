#pragma once
// A shadow or glow drawn outside a widget's own rectangle, where the widget
// itself cannot paint: a sibling just behind the widget, larger by a margin on
// every side, that follows the widget's place, size and visibility. A
// shadow painted inside the widget would be cut square at its edges.
#include <QWidget>
#include <functional>

namespace quillmere {

class ShadowLayer : public QWidget {
public:
    // Paints the shadow of the shape, given in the layer's coordinates.
    using Paint = std::function<void(QPainter& painter, const QRectF& shape)>;

    // Attaches a layer to `target` (which must have a parent); the layer
    // lives as long as the target.
    static ShadowLayer* attach(QWidget* target, int margin, Paint paint);
    int margin() const { return margin_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ShadowLayer(QWidget* target, int margin, Paint paint);
    void follow();

    QWidget* target_;
    int margin_;
    Paint paint_;
};

}  // namespace quillmere
