// Artwork bytes into thumbnails: raster images only, scaled to a longer side
// of 512 and upright.

#include "Media/MediaArtworkThumbnail.hpp"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

/// `image` saved in `format`.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return bytes;
}

/// A JPEG whose EXIF orientation is 6: stored lying on its side, to be
/// shown turned a quarter clockwise.
QByteArray jpegTurnedClockwise(const QImage& stored)
{
    QByteArray jpeg = encoded(stored, "JPEG");
    // APP1 "Exif": a big-endian TIFF header and one IFD with Orientation = 6.
    const QByteArray tiff = QByteArray::fromHex("4d4d002a00000008"  // "MM", 42, IFD at 8
                                                "0001"              // one entry
                                                "011200030000000100060000"  // Orientation, SHORT, 1, 6
                                                "00000000");        // no next IFD
    const QByteArray payload = QByteArray("Exif", 4) + QByteArray(2, '\0') + tiff;
    QByteArray segment = QByteArray::fromHex("ffe1");
    const int length = static_cast<int>(payload.size()) + 2;
    segment.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xff)).append(payload);
    jpeg.insert(2, segment);  // right after the start-of-image marker
    return jpeg;
}

/// Two halves: red on the left, blue on the right.
QImage halves(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = size.width() / 2; x < size.width(); ++x) {
            image.setPixelColor(x, y, Qt::blue);
        }
    }
    return image;
}

bool isReddish(const QColor& colour)
{
    return colour.red() > 180 && colour.blue() < 80;
}

TEST(MediaArtworkThumbnailTest, TheLongerSideBecomesAtMostFiveHundredTwelve)
{
    struct Case {
        QSize original;
        QSize thumbnail;
    };
    for (const Case& c : {Case{{2000, 1000}, {512, 256}}, Case{{1000, 2000}, {256, 512}}, Case{{512, 512}, {512, 512}},
                          Case{{300, 200}, {300, 200}}}) {
        SCOPED_TRACE(std::to_string(c.original.width()) + "x" + std::to_string(c.original.height()));
        QImage original(c.original, QImage::Format_RGB32);
        original.fill(Qt::green);
        const QImage thumbnail = MediaArtworkThumbnail::decode(encoded(original, "PNG"));
        EXPECT_EQ(thumbnail.size(), c.thumbnail);
    }
}

TEST(MediaArtworkThumbnailTest, AnImageStoredOnItsSideComesOutUpright)
{
    // Stored 1000 × 500 with red on the left; shown turned clockwise it
    // stands 500 × 1000 with red on top.
    const QImage thumbnail = MediaArtworkThumbnail::decode(jpegTurnedClockwise(halves({1000, 500})));
    ASSERT_EQ(thumbnail.size(), QSize(256, 512));
    EXPECT_TRUE(isReddish(thumbnail.pixelColor(128, 64)));
    EXPECT_FALSE(isReddish(thumbnail.pixelColor(128, 448)));
}

TEST(MediaArtworkThumbnailTest, OnlyRasterImagesKnownByTheirBytesAreDecoded)
{
    const QImage square = halves({16, 16});
    for (const char* format : {"PNG", "JPEG", "BMP"}) {
        SCOPED_TRACE(format);
        const QByteArray bytes = encoded(square, format);
        EXPECT_EQ(MediaArtworkThumbnail::rasterFormat(bytes), QByteArray(format).toLower());
        EXPECT_EQ(MediaArtworkThumbnail::decode(bytes).size(), QSize(16, 16));
    }
    // Qt reads GIF but does not write it: one pixel, by hand.
    const QByteArray gif = QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c00000000"
                                               "010001000002024401003b");
    EXPECT_EQ(MediaArtworkThumbnail::rasterFormat(gif), QByteArray("gif"));
    EXPECT_EQ(MediaArtworkThumbnail::decode(gif).size(), QSize(1, 1));
    EXPECT_EQ(MediaArtworkThumbnail::rasterFormat(QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16)), QByteArray("webp"));

    // Vector and text images are refused before any reader sees them: an SVG
    // names other files, which its renderer would open.
    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
                           R"(<rect width="16" height="16" fill="red"/></svg>)";
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    for (const Case& c : {
             Case{"SVG", svg},
             Case{"SVG after an XML declaration", "<?xml version=\"1.0\"?>\n" + svg},
             Case{"SVG after white space", "\n  " + svg},
             Case{"gzip-compressed SVG", QByteArray::fromHex("1f8b0800000000000003") + svg},
             Case{"XPM", "/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #ff0000\", \"a\"};"},
             Case{"a PNG signature cut short", QByteArray("\x89PNG", 4)},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(MediaArtworkThumbnail::rasterFormat(c.bytes).has_value());
        EXPECT_TRUE(MediaArtworkThumbnail::decode(c.bytes).isNull());
    }
}

TEST(MediaArtworkThumbnailTest, BytesWithoutAnImageGiveNone)
{
    EXPECT_TRUE(MediaArtworkThumbnail::decode({}).isNull());
    EXPECT_TRUE(MediaArtworkThumbnail::decode("<html>not an image</html>").isNull());
    EXPECT_TRUE(MediaArtworkThumbnail::decode(encoded(halves({20, 20}), "PNG").left(40)).isNull());
}

}  // namespace
