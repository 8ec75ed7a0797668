// The preview's rounded pictures are kept scaled and rounded between frames:
// what they show must follow the picture, its size and the blur, and their
// corners must be cut as the rounded clip cut them.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <memory>

#include "quillmere/preview/PreviewPaint.h"
#include "quillmere/preview/SearchPreviewModel.h"

using namespace quillmere;

namespace {

PreviewImage plain(QColor colour) {
    QImage image(120, 260, QImage::Format_RGB32);
    image.fill(colour);
    return std::make_shared<const QImage>(std::move(image));
}

QImage blank() {
    QImage image(200, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage tile(const PreviewImage& picture, double width, bool squint = false) {
    QImage image = blank();
    QPainter p(&image);
    paintShotPicture(p, {10.5, 12}, ShotPictureSource::ofImage(picture), width, 14, false, squint);
    return image;
}

TEST(PreviewPictures, KeptTilesFollowThePictureAndTheSize) {
    const PreviewImage red = plain(Qt::red), blue = plain(Qt::blue);
    const QPoint middle(50, 100);
    EXPECT_EQ(tile(red, 80).pixelColor(middle), QColor(Qt::red));
    // Drawn again, then another picture at the same place and size.
    EXPECT_EQ(tile(red, 80), tile(red, 80));
    EXPECT_EQ(tile(blue, 80).pixelColor(middle), QColor(Qt::blue));
    // A new picture object of the same colour after the first is gone.
    const PreviewImage green = plain(Qt::green);
    EXPECT_EQ(tile(green, 80).pixelColor(middle), QColor(Qt::green));
    // Another width is scaled afresh: the tile ends where the new width does.
    EXPECT_EQ(qAlpha(tile(red, 80).pixel(95, 100)), 0);
    EXPECT_EQ(tile(red, 100).pixelColor(95, 100), QColor(Qt::red));
}

TEST(PreviewPictures, ARenderForASharpScreenFillsItsSlotOnce) {
    // The composer's renders carry a pixel ratio of 2; each quarter its colour.
    QImage render(240, 520, QImage::Format_RGB32);
    const QColor quarters[4] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int y = 0; y < render.height(); ++y)
        for (int x = 0; x < render.width(); ++x)
            render.setPixelColor(x, y, quarters[(y * 2 / render.height()) * 2 + x * 2 / render.width()]);
    render.setDevicePixelRatio(2.0);
    auto box = std::make_shared<PreviewBox>();
    box->setImage(render);
    QImage image = blank();
    {
        QPainter p(&image);
        paintShotPicture(p, {10.5, 12}, ShotPictureSource::ofBox(box), 80, 14, false, false);
    }
    // One picture over the slot: each quarter of the slot shows its quarter,
    // not a smaller copy of the whole picture.
    const QRectF slot(10.5, 12, 80, 80 * shotHeightRatio);
    for (int i = 0; i < 4; ++i) {
        const QPointF at(slot.left() + slot.width() * (i % 2 ? 0.7 : 0.3),
                         slot.top() + slot.height() * (i / 2 ? 0.7 : 0.3));
        EXPECT_EQ(image.pixelColor(at.toPoint()), quarters[i]) << "quarter " << i;
    }
}

TEST(PreviewPictures, CornersAreCutAsTheRoundedClipCutThem) {
    const PreviewImage red = plain(Qt::red);
    const QImage drawn = tile(red, 80);
    QImage clipped = blank();
    {
        QPainter p(&clipped);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF rect(10.5, 12, 80, 80 * shotHeightRatio);
        QPainterPath path;
        path.addRoundedRect(rect, 14, 14);
        p.fillPath(path, Qt::red);
        p.setPen(QPen(QColor(0, 0, 0, 26), 0.5));
        p.drawPath([&] {
            QPainterPath edge;
            edge.addRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), 14, 14);
            return edge;
        }());
    }
    int worst = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            worst = std::max(worst, std::abs(qAlpha(drawn.pixel(x, y)) - qAlpha(clipped.pixel(x, y))));
    // Placed half a pixel off, the kept tile's smoothed edge differs a little.
    EXPECT_LE(worst, 64);
    // The corner itself is outside the tile.
    EXPECT_EQ(qAlpha(drawn.pixel(11, 13)), 0);
}

TEST(PreviewPictures, RivalIconsFollowTheirPictureWithCutCorners) {
    for (QColor colour : {QColor(Qt::blue), QColor(Qt::darkGreen)}) {
        QImage image = blank();
        QPainter p(&image);
        paintRivalIcon(p, QRectF(20, 20, 60, 60), plain(colour), QStringLiteral("Zebra"), 14);
        p.end();
        EXPECT_EQ(image.pixelColor(50, 50), colour);
        EXPECT_EQ(qAlpha(image.pixel(20, 20)), 0);
    }
}

}  // namespace
