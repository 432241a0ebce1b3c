/*
 * Holds the notch's content at full size and works out which part of the panel window exists for
 * clicks and drawing. Changes to the flare radius, outline, shaping or size lead to
 * updateWindowMask, which applies the result to the enclosing window.
 */
#include "Notch/Views/NotchHostingView.hpp"

#include <QBitmap>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace lirva {

NotchHostingView::NotchHostingView(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    setObjectName(QStringLiteral("notchHostingView"));
    m_content->setParent(this);
    m_content->setGeometry(rect());
}

void NotchHostingView::setFlareRadius(qreal radius)
{
    if (m_flareRadius == radius) {
        return;
    }
    m_flareRadius = radius;
    updateWindowMask();
}

bool NotchHostingView::hitsSurface(const QPointF& point) const
{
    // QRectF counts its right and bottom edges as inside, so they are excluded separately: at a
    // width of 200, x = 200 misses.
    if (!QRectF(rect()).contains(point) || point.x() >= width() || point.y() >= height()) {
        return false;
    }
    // With a flare of 10 and a width of 200, x hits from 10 up to but not including 190.
    if (m_flareRadius > 0 && (point.x() < m_flareRadius || !(width() - point.x() > m_flareRadius))) {
        return false;
    }
    return true;
}

QRegion NotchHostingView::inputRegion() const
{
    if (!(m_flareRadius > 0)) {
        return {};
    }
    // Rounded up to whole pixels: a flare of 9.5 in a width of 200 gives a body from 10, 180 wide.
    const int flare = static_cast<int>(std::ceil(m_flareRadius));
    // The body, plus the rows of the margins the flared corners are drawn in.
    QRegion region(flare, 0, std::max(width() - 2 * flare, 0), height());
    region += QRect(0, 0, width(), std::min(flare, height()));
    return region;
}

void NotchHostingView::setOutline(std::function<QPainterPath()> outline)
{
    m_outline = std::move(outline);
    updateWindowMask();
}

void NotchHostingView::outlineChanged()
{
    // Unshaped, the mask does not depend on the outline, so there is nothing to recompute.
    if (m_shapedToOutline) {
        updateWindowMask();
    }
}

void NotchHostingView::setShapedToOutline(bool shaped)
{
    if (m_shapedToOutline == shaped) {
        return;
    }
    m_shapedToOutline = shaped;
    updateWindowMask();
}

QRegion NotchHostingView::windowMask() const
{
    const QRegion input = inputRegion();
    if (!m_shapedToOutline || !m_outline || width() <= 0 || height() <= 0) {
        return input;
    }
    // A pixel belongs to the shape when its centre lies inside the outline,
    // as the surface is filled without antialiasing.
    QImage filled(size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which would otherwise leak into the mask.
    filled.fill(Qt::transparent);
    QPainter painter(&filled);
    painter.fillPath(m_outline(), Qt::black);
    painter.end();
    const QRegion shape(QBitmap::fromImage(filled.createAlphaMask()));
    // An empty input region means no restriction; intersecting with it would wrongly leave nothing
    // of the shape.
    return input.isEmpty() ? shape : shape.intersected(input);
}

void NotchHostingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_content->setGeometry(rect());
    updateWindowMask();
}

void NotchHostingView::updateWindowMask()
{
    QWidget* panel = window();
    // Until the view is placed inside a panel it is its own window, and there is no panel to mask.
    if (panel == this) {
        return;
    }
    const QRegion region = windowMask();
    if (region.isEmpty()) {
        panel->clearMask();
    } else {
        panel->setMask(region);
    }
}

}  // namespace lirva
