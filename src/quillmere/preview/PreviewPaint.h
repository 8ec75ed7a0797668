#pragma once
// The picture pieces of the preview, painted by its views: a screenshot tile
// (store picture, live render or grey placeholder, optionally blurred), the
// icon of another app, the user's own icon and the rating stars.
#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quillmere/preview/SearchPreviewModel.h"
#include "quillmere/theme/Text.h"

namespace quillmere {

class Segments;

// The tall screenshot proportion: a tile `width` wide is this many times as high.
inline constexpr double shotHeightRatio = 2.174;

// The blurred copy of a picture for the squint test, made once per picture
// object and kept in one bounded process-wide cache; the picture itself when
// it cannot be blurred.
PreviewImage squinted(const PreviewImage& picture);
// Entries in that cache now.
std::size_t squintCacheSize();

// One screenshot tile with its top-left corner at `at`, `width` wide.
void paintShotPicture(QPainter& painter, QPointF at, const ShotPictureSource& source, double width,
                      double radius, bool dark, bool squint);

// Another app's icon: its loaded picture, else the first character of its
// name in white on a colour picked from the name.
void paintRivalIcon(QPainter& painter, const QRectF& square, const PreviewImage& image, const QString& name,
                    double radius);
QColor rivalColour(const QString& name);

// The composer app's own icon from the shared icon cache (a monogram until
// it arrives).
void paintOwnIcon(QPainter& painter, const QRectF& square, const std::optional<std::string>& url,
                  const QString& name);

// Five stars for a rating of 0 to 5, each full, half or empty; returns the
// width drawn.
double paintStars(QPainter& painter, QPointF leftMid, double rating, double size, const QColor& colour);

// A two-option switch over one flag: the options in the order shown, each the
// flag value it stands for and its label; choosing one calls `write` with it.
Segments* flagSwitch(const QString& name, const std::vector<std::pair<bool, QString>>& options, bool value,
                     std::function<void(bool)> write, QWidget* parent);
// Shows the flag's value on such a switch.
void showFlag(Segments* segments, bool value);

// An outside text, one line, elided with "…" to `width`.
QString elided(const QString& text, const QFont& font, double width);

}  // namespace quillmere
