#pragma once
// The symbol names the screens use, mapped onto the icons of our own in
// resources/icons, drawn tinted in any colour.
#include <QColor>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace quillmere::Icons {

// Whether the table has an icon for the symbol name.
bool has(const QString& symbol);
// Draws the symbol into the rectangle in the colour; nothing for unknown names.
void paint(QPainter& painter, const QString& symbol, const QRectF& rect, const QColor& colour);
// The symbol as a tinted pixmap of side `size` (device-independent pixels).
QPixmap pixmap(const QString& symbol, int size, const QColor& colour, double devicePixelRatio = 1.0);

}  // namespace quillmere::Icons
