#pragma once
// The map's ambient motion: a glow that breathes over the sweet spot and a
// faint beam that sweeps the field. A transparent child over the plot that
// never takes a click; the plot's clock drives it, and it exists only while
// motion is allowed.
#include <QWidget>

namespace quillmere {

class MapAmbient : public QWidget {
public:
    explicit MapAmbient(QWidget* parent);
    // New rectangles (in the parent's coordinates) restart both motions.
    void layout(const QRectF& field, const QRectF& sweet, double seconds);
    // The motion at this time of the clock.
    void setTime(double seconds);
    // The glow's opacity (0.5 × the breath) and the beam's angle in radians.
    double breath() const;
    double beamAngle() const;
    QRectF field() const { return field_; }
    QRectF sweet() const { return sweet_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QRectF field_;
    QRectF sweet_;
    double started_ = 0;
    double seconds_ = 0;
    bool laidOut_ = false;
};

}  // namespace quillmere
