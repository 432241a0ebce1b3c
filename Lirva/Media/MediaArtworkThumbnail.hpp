#pragma once

#include <QByteArray>
#include <QImage>

namespace lirva::MediaArtworkThumbnail {

/// The longest side of a thumbnail, in pixels.
inline constexpr int maximumPixelSize = 512;

/// The image in `bytes` as a thumbnail: built from the full image (never from
/// one embedded in the file), turned upright as its metadata says, and
/// scaled down, keeping its aspect, until its longer side is at most
/// `maximumPixelSize`. A null image when the bytes are empty or hold no image
/// that decodes. Keeps no state: safe on any thread.
QImage decode(const QByteArray& bytes);

}  // namespace lirva::MediaArtworkThumbnail
