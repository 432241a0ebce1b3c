/*
 * Paints one centred symbol, over an optional rounded tile, in a colour worked out at each paint.
 * A colour given at construction wins over the role until setRole() clears it. Setters store their
 * value and ask for a repaint; only setTile() also changes the size hint.
 */
#include "Window/Views/SymbolView.hpp"

#include "Window/Views/SymbolImage.hpp"

#include <QPainter>
#include <QPainterPath>

namespace lirva {

SymbolView::SymbolView(const QString& symbolName, int side, TextRole role, QWidget* parent)
    : QWidget(parent)
    , m_side(side)
    , m_role(role)
{
    setSymbolName(symbolName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SymbolView::SymbolView(const QString& symbolName, int side, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_side(side)
    , m_color(color)
{
    setSymbolName(symbolName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbolName(const QString& name)
{
    m_symbolName = name;
    setProperty("symbolName", name);
    update();
}

// Drops a colour given at construction; left in place, it would keep hiding the new role.
void SymbolView::setRole(TextRole role)
{
    m_role = role;
    m_color.reset();
    update();
}

void SymbolView::setTile(int side, qreal radius, TextRole fillRole)
{
    m_tileSide = side;
    m_tileRadius = radius;
    m_tileRole = fillRole;
    updateGeometry();
    update();
}

QSize SymbolView::sizeHint() const
{
    // The larger square decides: a 16-point symbol on a 28-point tile asks for 28 by 28. Without a
    // tile, m_tileSide is 0 and the symbol's side counts.
    const int side = std::max(m_side, m_tileSide);
    return QSize(side, side);
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    if (m_tileSide > 0) {
        QPainterPath tile;
        tile.addRoundedRect(QRectF(centre.x() - m_tileSide / 2.0, centre.y() - m_tileSide / 2.0, m_tileSide, m_tileSide),
                            m_tileRadius, m_tileRadius);
        painter.fillPath(tile, WindowStyle::color(palette(), m_tileRole));
    }
    const QColor color = m_color.value_or(WindowStyle::color(palette(), m_role));
    // Disabled, the symbol turns tertiary even if it has a colour of its own; the tile keeps its
    // fill.
    SymbolImage::paint(painter, QRectF(centre.x() - m_side / 2.0, centre.y() - m_side / 2.0, m_side, m_side),
                       m_symbolName, isEnabled() ? color : WindowStyle::color(palette(), TextRole::tertiary));
}

}  // namespace lirva
