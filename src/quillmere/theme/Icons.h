#pragma once
// The symbol names the screens use, mapped onto the icons of our own in
// resources/icons, drawn tinted in any colour.
#include <QColor>
#include <QIcon>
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
// The mark of a menu's current choice, in the icon place before its title
// (an empty icon keeps the titles of the other items in line).
QIcon menuMark(bool current);

}  // namespace quillmere::Icons
