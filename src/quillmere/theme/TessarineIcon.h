#pragma once
// The product icon, drawn in code so that every surface shows the same
// artwork at any size: a dark rounded tile carrying a light card with two
// rows and an orange band across its top. All coordinates are in the icon's
// own 1024 × 1024 square, origin top left.
#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <string>

class QPainter;
class QImage;

namespace quillmere {

namespace TessarineIcon {

enum class Detail { full, small, tiny };

inline const QColor tileTop{0x14, 0x1D, 0x33};
inline const QColor tileBottom{0x08, 0x0C, 0x17};
inline const QColor warmHi{0xFF, 0xB3, 0x6B};
inline const QColor warm{0xFF, 0x7A, 0x1A};
inline const QColor warmDeep{0xC2, 0x41, 0x0C};
inline const QColor cream{0xFF, 0xF1, 0xE4};
inline const QColor rowGrey{0xD4, 0xDA, 0xE4};
inline const QColor barGrey{0xC9, 0xD0, 0xDC};

// Tile and mark into the 1024 square of the painter's current transform.
void icon(QPainter& painter, Detail detail, bool squircle);
void tile(QPainter& painter, const QPainterPath& outline, const QRectF& rect);
void mark(QPainter& painter, Detail detail, bool shadows);
// A soft black shadow of the path, blurred by `blur` units and moved down.
void shadow(QPainter& painter, const QPainterPath& path, double opacity, double blur, double offset);
QPainterPath chevron(QPointF a, QPointF b, QPointF c);
// A rounded rectangle of the icon's shape, with continuous corners.
QPainterPath rounded(const QRectF& rect, double radius);

// The whole icon as an image of side `pixels`.
QImage render(int pixels, Detail detail);

}  // namespace TessarineIcon

// The whole icon, stretched to the widget's frame.
class AppIconArt : public QWidget {
public:
    explicit AppIconArt(TessarineIcon::Detail detail, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TessarineIcon::Detail detail_;
};

// The mark alone (card and band, no tile, no shadows) in a size × size
// square; hidden from assistive technology.
class AppMark : public QWidget {
    Q_OBJECT
public:
    explicit AppMark(int size, QWidget* parent = nullptr);
    // Tiny below 40 points, else small.
    TessarineIcon::Detail detail() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int size_;
};

// Writes the full icon as a 1024 × 1024 PNG without a display; returns an
// empty string on success, else the sentence that says why not. A path that
// is or leads to a database or one of its side files is refused with the
// database's sentence (DatabaseFiles::writeRefusal), nothing written.
std::string renderIconFile(const std::string& path);

}  // namespace quillmere
