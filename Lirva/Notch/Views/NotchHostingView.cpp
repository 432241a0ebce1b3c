#include "Notch/Views/NotchHostingView.hpp"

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
    updateInputRegion();
}

bool NotchHostingView::hitsSurface(const QPointF& point) const
{
    if (!QRectF(rect()).contains(point) || point.x() >= width() || point.y() >= height()) {
        return false;
    }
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
    const int flare = static_cast<int>(std::ceil(m_flareRadius));
    // The body, plus the rows of the margins the flared corners are drawn in.
    QRegion region(flare, 0, std::max(width() - 2 * flare, 0), height());
    region += QRect(0, 0, width(), std::min(flare, height()));
    return region;
}

void NotchHostingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_content->setGeometry(rect());
    updateInputRegion();
}

void NotchHostingView::updateInputRegion()
{
    QWidget* panel = window();
    if (panel == this) {
        return;
    }
    const QRegion region = inputRegion();
    if (region.isEmpty()) {
        panel->clearMask();
    } else {
        panel->setMask(region);
    }
}

}  // namespace lirva
