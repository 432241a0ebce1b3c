#pragma once

#include "Notch/NotchScreen.hpp"

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <optional>
#include <vector>

namespace lirva {

/// Converts between the notch layout's screen coordinates (origin at the
/// lower left of the primary screen, y up) and the window system's (origin at
/// the top left, y down).
struct NotchScreenCoordinates {
    /// The primary screen's geometry in window-system coordinates.
    QRectF primaryGeometry;

    QRectF toWindowSystem(const QRectF& rect) const;
    QRectF fromWindowSystem(const QRectF& rect) const;
    /// The centre of the window-system pixel at `point`.
    QPointF pointFromWindowSystem(const QPoint& point) const;
    /// `rect` in window-system coordinates with each edge rounded to a whole
    /// unit, as widget geometry takes it.
    QRect windowGeometry(const QRectF& rect) const;
};

/// The screens the notch panel can live on, described in layout coordinates,
/// and the pointer's position among them.
class NotchScreenSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    /// Every screen, in the system's order.
    virtual std::vector<NotchScreen> screens() const = 0;
    /// The display with the menu bar (the primary screen), when it has a number.
    virtual std::optional<quint32> mainDisplayID() const = 0;
    /// The screen of the application's key window, if there is one.
    virtual std::optional<NotchScreen> keyWindowScreen() const = 0;
    /// The pointer's position in layout coordinates.
    virtual QPointF pointerLocation() const = 0;
    virtual NotchScreenCoordinates coordinates() const = 0;

signals:
    /// A screen came or went, or changed its geometry or scale.
    void screensChanged();
};

}  // namespace lirva
