/*
 * Converts rectangles and points between y-up layout coordinates and y-down window coordinates by
 * mirroring them about the primary screen's bottom edge.
 */
#include "Notch/Views/NotchScreenSource.hpp"

#include <cmath>

namespace lirva {
namespace {

qreal primaryBottom(const QRectF& primary) { return primary.y() + primary.height(); }

}  // namespace

// With a primary screen of 1440 by 900 at the origin, a rectangle at y 0 and 100 high lands at 900
// - 0 - 100 = 800.
QRectF NotchScreenCoordinates::toWindowSystem(const QRectF& rect) const
{
    return QRectF(rect.x() + primaryGeometry.x(), primaryBottom(primaryGeometry) - rect.y() - rect.height(),
                  rect.width(), rect.height());
}

QRectF NotchScreenCoordinates::fromWindowSystem(const QRectF& rect) const
{
    return QRectF(rect.x() - primaryGeometry.x(), primaryBottom(primaryGeometry) - rect.y() - rect.height(),
                  rect.width(), rect.height());
}

QPointF NotchScreenCoordinates::pointFromWindowSystem(const QPoint& point) const
{
    return QPointF(point.x() + 0.5 - primaryGeometry.x(), primaryBottom(primaryGeometry) - point.y() - 0.5);
}

QRect NotchScreenCoordinates::windowGeometry(const QRectF& rect) const
{
    const QRectF converted = toWindowSystem(rect);
    const int left = static_cast<int>(std::lround(converted.x()));
    const int top = static_cast<int>(std::lround(converted.y()));
    const int right = static_cast<int>(std::lround(converted.x() + converted.width()));
    const int bottom = static_cast<int>(std::lround(converted.y() + converted.height()));
    return QRect(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
}

}  // namespace lirva
