#include "Media/MediaArtworkThumbnail.hpp"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <string_view>

namespace lirva::MediaArtworkThumbnail {
namespace {

/// `size` scaled down to fit the thumbnail's square, never below one pixel.
QSize fitted(const QSize& size)
{
    if (std::max(size.width(), size.height()) <= maximumPixelSize) {
        return size;
    }
    const QSize scaled = size.scaled(maximumPixelSize, maximumPixelSize, Qt::KeepAspectRatio);
    return scaled.expandedTo(QSize(1, 1));
}

}  // namespace

std::optional<QByteArray> rasterFormat(const QByteArray& bytes)
{
    const auto startsWith = [&](std::string_view signature, qsizetype at = 0) {
        return bytes.size() >= at + static_cast<qsizetype>(signature.size())
               && QByteArrayView(bytes).sliced(at, static_cast<qsizetype>(signature.size()))
                      == QByteArrayView(signature.data(), static_cast<qsizetype>(signature.size()));
    };
    using namespace std::string_view_literals;
    if (startsWith("\x89PNG\r\n\x1a\n"sv)) {
        return QByteArray("png");
    }
    if (startsWith("\xff\xd8\xff"sv)) {
        return QByteArray("jpeg");
    }
    if (startsWith("GIF87a"sv) || startsWith("GIF89a"sv)) {
        return QByteArray("gif");
    }
    // "BM", then the file size and two reserved words; the header is 14 bytes.
    if (startsWith("BM"sv) && bytes.size() > 14) {
        return QByteArray("bmp");
    }
    if (startsWith("RIFF"sv) && startsWith("WEBP"sv, 8)) {
        return QByteArray("webp");
    }
    if (startsWith("II*\0"sv) || startsWith("MM\0*"sv)) {
        return QByteArray("tiff");
    }
    return std::nullopt;
}

QImage decode(const QByteArray& bytes)
{
    const auto format = rasterFormat(bytes);
    if (!format) {
        return {};
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Only the reader of the sniffed format: no other plugin gets to guess.
    QImageReader reader(&buffer, *format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    // Let the decoder scale while it reads where it can: the stored size is
    // the size before turning, and turning keeps the longer side.
    const QSize stored = reader.size();
    if (stored.isValid() && fitted(stored) != stored) {
        reader.setScaledSize(fitted(stored));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    const QSize target = fitted(image.size());
    if (target != image.size()) {
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

}  // namespace lirva::MediaArtworkThumbnail
