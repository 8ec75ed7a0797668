#pragma once
// The drawn background behind the window: a vertical gradient, a fan of faint
// rings, a soft glow and a fixed pattern of speckles that is the same on
// every launch.
#include <QColor>
#include <QPixmap>
#include <QWidget>

class QPainter;

namespace quillmere {

void paintBackdrop(QPainter& painter, double width, double height);

// The backdrop drawn once per size and look and kept: a repaint of a small
// part of the window (a cell, a progress ring) copies that part of the
// picture instead of stroking every ring and speckle again.
class BackdropPicture {
public:
    // Paints the part `exposed` of the backdrop of a window of `size`.
    void paint(QPainter& painter, const QRect& exposed, QSize size, qreal ratio);

private:
    // What the picture was drawn for: its size, scale and the four colours
    // it is drawn from (compared as numbers: a text of them on every frame
    // of an animation cost more than the copy).
    struct Look {
        QSize size;
        qreal ratio = 0;
        QRgb deep = 0, abyss = 0, ping = 0, ink = 0;
        bool operator==(const Look&) const = default;
    };
    Look look_;
    QPixmap picture_;
};

}  // namespace quillmere
