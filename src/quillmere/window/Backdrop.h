#pragma once
// The drawn background behind the window: a vertical gradient, a fan of faint
// rings, a soft glow and a fixed pattern of speckles that is the same on
// every launch.
#include <QWidget>

class QPainter;

namespace quillmere {

void paintBackdrop(QPainter& painter, double width, double height);

}  // namespace quillmere
