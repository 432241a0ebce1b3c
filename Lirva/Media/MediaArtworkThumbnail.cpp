#include "Media/MediaArtworkThumbnail.hpp"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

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

QImage decode(const QByteArray& bytes)
{
    if (bytes.isEmpty()) {
        return {};
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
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
