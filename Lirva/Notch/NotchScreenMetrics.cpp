/*
 * Turns one screen's frames, top inset and auxiliary areas into the values the panel lays out
 * with. measure() copies the screen's own values, works out a menu bar height and passes the same
 * frames to PhysicalNotchGeometry::from(). That clips the two side areas to a band along the top
 * edge and takes the gap between them as the notch. If a check fails there is simply no notch; the
 * other metrics are still filled in.
 */
#include "Notch/NotchScreenMetrics.hpp"

#include <algorithm>

namespace lirva {
namespace {

constexpr qreal minimumAreaWidth = 72;

}  // namespace

std::optional<PhysicalNotchGeometry> PhysicalNotchGeometry::from(const QRectF& frame, const QRectF& visibleFrame,
                                                                 qreal safeAreaTop,
                                                                 const std::optional<QRectF>& leftArea,
                                                                 const std::optional<QRectF>& rightArea)
{
    // The negated comparison also turns away a NaN inset, which "safeAreaTop <= 0" would let
    // through.
    if (!(safeAreaTop > 0) || !leftArea || !rightArea) {
        return std::nullopt;
    }
    // With a frame whose top is at 1000, a visible frame ending at 962 and an inset of 32, the
    // band is 38 high and runs from 962 to 1000.
    const qreal bandHeight = std::max(safeAreaTop, std::max<qreal>(maxY(frame) - maxY(visibleFrame), 0));
    const QRectF topBand(minX(frame), maxY(frame) - bandHeight, frame.width(), bandHeight);

    const QRectF left = leftArea->intersected(topBand);
    const QRectF right = rightArea->intersected(topBand);
    if (left.isEmpty() || right.isEmpty()) {
        return std::nullopt;
    }
    // Areas that touch, overlap or come in swapped order leave no gap to call a notch.
    if (!(minX(right) > maxX(left))) {
        return std::nullopt;
    }
    const QRectF notch(maxX(left), minY(topBand), minX(right) - maxX(left), topBand.height());
    if (!(notch.width() > 0) || left.width() < minimumAreaWidth || right.width() < minimumAreaWidth) {
        return std::nullopt;
    }
    return PhysicalNotchGeometry{topBand, notch, left, right};
}

NotchScreenMetrics NotchScreenMetrics::measure(const NotchScreen& screen)
{
    NotchScreenMetrics metrics;
    // An ID of 0 stands for no display and becomes an empty optional.
    metrics.displayID = screen.displayID != 0 ? std::optional(screen.displayID) : std::nullopt;
    metrics.frame = screen.frame;
    metrics.visibleFrame = screen.visibleFrame;
    metrics.safeAreaTop = screen.safeAreaTopInset;
    metrics.backingScale = screen.backingScaleFactor;
    const qreal freeAtTop = std::max<qreal>(maxY(screen.frame) - maxY(screen.visibleFrame), 0);
    metrics.menuBarHeight = std::max({qreal(1), screen.statusBarThickness, freeAtTop});
    metrics.physicalNotch = PhysicalNotchGeometry::from(screen.frame, screen.visibleFrame, screen.safeAreaTopInset,
                                                        screen.auxiliaryTopLeftArea, screen.auxiliaryTopRightArea);
    return metrics;
}

}  // namespace lirva
