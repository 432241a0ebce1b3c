#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace lirva {

/// A track's artwork in a square with rounded corners, filling the square
/// (a non-square image is cut at its longer sides), or, without artwork, a
/// fallback symbol at 0.42 of the tile's size on a faint white square. For
/// accessibility the tile is one element: "Album artwork"
/// ("notchMediaArtwork") with an image, "Artwork unavailable"
/// ("notchMediaArtworkFallback") without.
class MediaArtworkTile : public QWidget {
    Q_OBJECT

public:
    MediaArtworkTile(const QImage& image, const QString& fallbackSymbol, qreal size, qreal cornerRadius,
                     QWidget* parent = nullptr);

    const QImage& image() const { return m_image; }
    /// A null image shows the fallback.
    void setImage(const QImage& image);
    const QString& fallbackSymbol() const { return m_fallbackSymbol; }
    void setFallbackSymbol(const QString& name);
    qreal tileSize() const { return m_size; }
    /// A new side, for a tile that follows the height it is given.
    void setTileSize(qreal size);
    qreal cornerRadius() const { return m_cornerRadius; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshAccessibility();

    QImage m_image;
    QString m_fallbackSymbol;
    qreal m_size;
    qreal m_cornerRadius;
};

}  // namespace lirva
