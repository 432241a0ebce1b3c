/*
 * Builds the surface's outline inside a rectangle, shrinking the corner radii along with the inset
 * so that an inset outline stays parallel to the outer one. An empty rectangle gives an empty
 * path.
 */
#include "Notch/Views/NotchSurfaceShape.hpp"

#include <algorithm>

namespace lirva {

NotchSurfaceShape NotchSurfaceShape::inset(qreal amount) const
{
    NotchSurfaceShape copy = *this;
    copy.insetAmount += amount;
    return copy;
}

QPainterPath NotchSurfaceShape::path(const QRectF& rect) const
{
    const QRectF inner = rect.adjusted(insetAmount, insetAmount, -insetAmount, -insetAmount);
    QPainterPath path;
    if (inner.width() <= 0 || inner.height() <= 0) {
        return path;
    }
    // A radius of 22 inset by 2 becomes 20, and in an area 30 high it is cut to 15 so that
    // opposite corners cannot overlap.
    const qreal bottom =
        std::min({std::max<qreal>(bottomRadius - insetAmount, 0), inner.width() / 2, inner.height() / 2});
    if (renderStyle.isFloatingCard()) {
        path.addRoundedRect(inner, bottom, bottom);
        return path;
    }
    const qreal flare = std::min({std::max<qreal>(topFlareRadius - insetAmount, 0), inner.width() / 2, inner.height()});
    const qreal minX = inner.left();
    const qreal maxX = inner.right();
    const qreal minY = inner.top();
    const qreal maxY = inner.bottom();
    const qreal left = minX + flare;
    const qreal right = maxX - flare;
    // Runs clockwise from the top left. The top edge spans the full width, and the sides lie one
    // flare further in.
    path.moveTo(minX, minY);
    path.lineTo(maxX, minY);
    path.quadTo(QPointF(right, minY), QPointF(right, minY + flare));
    path.lineTo(right, maxY - bottom);
    path.quadTo(QPointF(right, maxY), QPointF(right - bottom, maxY));
    path.lineTo(left + bottom, maxY);
    path.quadTo(QPointF(left, maxY), QPointF(left, maxY - bottom));
    path.lineTo(left, minY + flare);
    path.quadTo(QPointF(left, minY), QPointF(minX, minY));
    path.closeSubpath();
    return path;
}

}  // namespace lirva
