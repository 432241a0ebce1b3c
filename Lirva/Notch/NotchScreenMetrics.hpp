#pragma once

#include "Notch/NotchScreen.hpp"

#include <QRectF>

#include <optional>

namespace lirva {

/// The camera notch of one screen, in screen coordinates (origin lower left,
/// y up).
struct PhysicalNotchGeometry {
    /// The strip along the top edge that holds the menu bar and the notch,
    /// the full width of the screen.
    QRectF topBand;
    /// The part of the top band covered by the camera housing.
    QRectF notchRect;
    /// The usable parts of the top band left and right of the notch.
    QRectF leftArea;
    QRectF rightArea;

    bool operator==(const PhysicalNotchGeometry&) const = default;

    /// The notch described by a screen's frames, its top safe-area inset and
    /// the auxiliary areas beside its camera housing; none unless the
    /// housing leaves a gap between two areas at least 72 points wide.
    static std::optional<PhysicalNotchGeometry> from(const QRectF& frame, const QRectF& visibleFrame,
                                                     qreal safeAreaTop, const std::optional<QRectF>& leftArea,
                                                     const std::optional<QRectF>& rightArea);
};

/// What the panel measures from a screen each time it lays itself out.
struct NotchScreenMetrics {
    std::optional<quint32> displayID;
    QRectF frame;
    QRectF visibleFrame;
    qreal safeAreaTop = 0;
    qreal backingScale = 1;
    /// The largest of 1, the status bar's thickness and the height the
    /// visible frame leaves free at the top.
    qreal menuBarHeight = 1;
    std::optional<PhysicalNotchGeometry> physicalNotch;

    bool operator==(const NotchScreenMetrics&) const = default;

    static NotchScreenMetrics measure(const NotchScreen& screen);
};

// Edges of a rectangle in screen coordinates, where y grows upwards (QRectF's
// top() and bottom() name them the other way round).
inline qreal minX(const QRectF& rect) { return rect.x(); }
inline qreal maxX(const QRectF& rect) { return rect.x() + rect.width(); }
inline qreal minY(const QRectF& rect) { return rect.y(); }
inline qreal maxY(const QRectF& rect) { return rect.y() + rect.height(); }
inline qreal midX(const QRectF& rect) { return rect.x() + rect.width() / 2; }

}  // namespace lirva
