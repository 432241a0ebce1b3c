// The artwork tile: its two faces, their labels, and how an image fills it.

#include "Media/Views/MediaArtworkTile.hpp"

#include <QPainter>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

QImage rendered(QWidget& widget)
{
    widget.resize(widget.sizeHint());
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(MediaArtworkTileTest, WithoutAnImageItShowsTheFallbackSymbol)
{
    MediaArtworkTile tile(QImage(), QStringLiteral("music.note"), 100, 12);
    EXPECT_EQ(tile.objectName(), QStringLiteral("notchMediaArtworkFallback"));
    EXPECT_EQ(tile.accessibleName(), QStringLiteral("Artwork unavailable"));
    EXPECT_EQ(tile.property("symbolName").toString(), QStringLiteral("music.note"));
    EXPECT_EQ(tile.sizeHint(), QSize(100, 100));

    // A faint white square with the symbol in its middle 42 %, nothing drawn
    // outside the rounded corners.
    const QImage image = rendered(tile);
    const QColor corner = image.pixelColor(0, 0);
    const QColor backing = image.pixelColor(10, 50);
    const QColor outsideSymbol = image.pixelColor(50, 22);
    EXPECT_EQ(corner, QColor(Qt::black));
    EXPECT_GT(backing.red(), 10);
    EXPECT_LT(backing.red(), 40);
    EXPECT_EQ(outsideSymbol, backing);
    int symbolPixels = 0;
    for (int y = 29; y < 71; ++y) {
        for (int x = 29; x < 71; ++x) {
            symbolPixels += image.pixelColor(x, y) != backing ? 1 : 0;
        }
    }
    EXPECT_GT(symbolPixels, 100);
}

TEST(MediaArtworkTileTest, AnImageFillsTheSquareAndIsCutAtItsLongerSides)
{
    // Green in the middle third, red at both ends: a wide image shows its middle.
    QImage wide(300, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    QPainter(&wide).fillRect(100, 0, 100, 100, Qt::green);

    MediaArtworkTile tile(QImage(), QStringLiteral("music.note"), 60, 0);
    tile.setImage(wide);
    EXPECT_EQ(tile.objectName(), QStringLiteral("notchMediaArtwork"));
    EXPECT_EQ(tile.accessibleName(), QStringLiteral("Album artwork"));
    EXPECT_FALSE(tile.property("symbolName").isValid());

    const QImage image = rendered(tile);
    for (const QPoint point : {QPoint(2, 2), QPoint(30, 30), QPoint(57, 57)}) {
        const QColor pixel = image.pixelColor(point);
        EXPECT_GT(pixel.green(), 200) << point.x() << "," << point.y();
        EXPECT_LT(pixel.red(), 60);
    }

    tile.setImage(QImage());
    EXPECT_EQ(tile.objectName(), QStringLiteral("notchMediaArtworkFallback"));
}

}  // namespace
