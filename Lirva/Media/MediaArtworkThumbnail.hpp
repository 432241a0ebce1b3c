#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace lirva::MediaArtworkThumbnail {

/// The longest side of a thumbnail, in pixels.
inline constexpr int maximumPixelSize = 512;

/// The raster format whose signature `bytes` start with, as Qt's image
/// readers name it: "png", "jpeg", "gif", "bmp", "webp" or "tiff". None for
/// anything else, whatever its name says: vector images above all (SVG can
/// name other files, which its renderer would open), and text formats.
std::optional<QByteArray> rasterFormat(const QByteArray& bytes);

/// The image in `bytes` as a thumbnail: built from the full image (never from
/// one embedded in the file), turned upright as its metadata says, and
/// scaled down, keeping its aspect, until its longer side is at most
/// `maximumPixelSize`. Only a raster image (`rasterFormat`) is decoded, and
/// only by the reader of its format. A null image when the bytes are empty or
/// hold no raster image that decodes. Keeps no state: safe on any thread.
QImage decode(const QByteArray& bytes);

}  // namespace lirva::MediaArtworkThumbnail
