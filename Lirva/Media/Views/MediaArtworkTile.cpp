/*
 * Paints one square picture, either the given image or a symbol on a faint fill, clipped to
 * rounded corners. Each setter returns early when nothing changes; otherwise it stores the value
 * and asks for a repaint, so paintEvent() works from the members alone. The choice between image
 * and fallback hangs on whether m_image is null, both in painting and in refreshAccessibility().
 */
#include "Media/Views/MediaArtworkTile.hpp"

#include "Window/Views/SymbolImage.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace lirva {
namespace {

/// The symbol's share of the tile's side.
constexpr qreal symbolScale = 0.42;
/// The fallback's backing: white at 8 %.
const QColor fallbackFill(255, 255, 255, 20);

/// The part of an image of `imageSize` that fills a square when scaled to
/// cover it, centred.
QRectF coveringSource(const QSizeF& imageSize)
{
    // The shorter side sets the square. An image of 640 by 360 gives a side of 360 at x = 140 and
    // y = 0, so 140 pixels go at the left and at the right.
    const qreal side = std::min(imageSize.width(), imageSize.height());
    return QRectF((imageSize.width() - side) / 2, (imageSize.height() - side) / 2, side, side);
}

}  // namespace

MediaArtworkTile::MediaArtworkTile(const QImage& image, const QString& fallbackSymbol, qreal size, qreal cornerRadius,
                                   QWidget* parent)
    : QWidget(parent)
    , m_image(image)
    , m_fallbackSymbol(fallbackSymbol)
    , m_size(size)
    , m_cornerRadius(cornerRadius)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refreshAccessibility();
}

void MediaArtworkTile::setImage(const QImage& image)
{
    // cacheKey() compares identity, not pixels: the same picture loaded twice counts as new and
    // merely costs a repaint.
    if (image.isNull() == m_image.isNull() && image.cacheKey() == m_image.cacheKey()) {
        return;
    }
    m_image = image;
    refreshAccessibility();
    update();
}

void MediaArtworkTile::setFallbackSymbol(const QString& name)
{
    if (name == m_fallbackSymbol) {
        return;
    }
    m_fallbackSymbol = name;
    refreshAccessibility();
    update();
}

void MediaArtworkTile::setTileSize(qreal size)
{
    if (size == m_size) {
        return;
    }
    m_size = size;
    // The Fixed size policy ties the widget to sizeHint(), so the layout must be told to ask for
    // it again.
    updateGeometry();
    update();
}

QSize MediaArtworkTile::sizeHint() const
{
    // Rounded up so that a fractional tile fits: 40.5 gives a widget of 41, and paintEvent()
    // centres the tile with 0.25 left on each side.
    const int side = static_cast<int>(std::ceil(m_size));
    return QSize(side, side);
}

void MediaArtworkTile::refreshAccessibility()
{
    if (m_image.isNull()) {
        setObjectName(QStringLiteral("notchMediaArtworkFallback"));
        setAccessibleName(QStringLiteral("Artwork unavailable"));
        setProperty("symbolName", m_fallbackSymbol);
    } else {
        setObjectName(QStringLiteral("notchMediaArtwork"));
        setAccessibleName(QStringLiteral("Album artwork"));
        // An invalid QVariant removes the dynamic property.
        setProperty("symbolName", QVariant());
    }
}

void MediaArtworkTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF tile((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    QPainterPath shape;
    shape.addRoundedRect(tile, m_cornerRadius, m_cornerRadius);
    painter.setClipPath(shape);

    if (!m_image.isNull()) {
        painter.drawImage(tile, m_image, coveringSource(m_image.size()));
        return;
    }
    painter.fillPath(shape, fallbackFill);
    const qreal side = m_size * symbolScale;
    const QRectF symbol(tile.center().x() - side / 2, tile.center().y() - side / 2, side, side);
    SymbolImage::paint(painter, symbol, m_fallbackSymbol, WindowStyle::color(palette(), TextRole::secondary));
}

}  // namespace lirva
