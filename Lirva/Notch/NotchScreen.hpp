#pragma once

#include <QRectF>
#include <QString>

#include <optional>

namespace lirva {

/// A screen as the notch layout sees it, in screen coordinates with the
/// origin at the lower left and y growing upwards (points).
struct NotchScreen {
    /// The display's number; 0 when it has none.
    quint32 displayID = 0;
    QString name;
    QRectF frame;
    QRectF visibleFrame;
    /// Height at the top edge kept free of content (a camera housing), 0 if none.
    qreal safeAreaTopInset = 0;
    /// The usable strips left and right of a camera housing, when the screen has one.
    std::optional<QRectF> auxiliaryTopLeftArea;
    std::optional<QRectF> auxiliaryTopRightArea;
    qreal backingScaleFactor = 1;
    /// Thickness of the system's status bar (the menu bar's band), 0 if none.
    qreal statusBarThickness = 0;

    bool operator==(const NotchScreen&) const = default;
};

}  // namespace lirva
