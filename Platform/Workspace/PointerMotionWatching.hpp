#pragma once

#include <QObject>

namespace lirva {

/// Tells when the pointer moves anywhere on the desktop, so that its position
/// is read only then rather than on a timer.
class PointerMotionWatching : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    /// Whether moves are reported at all; where they are not, the pointer
    /// has to be polled.
    virtual bool isAvailable() const = 0;
    /// Moves are reported only while watching; a still pointer then costs
    /// nothing.
    virtual void setWatching(bool watching) = 0;
    virtual bool isWatching() const = 0;

signals:
    /// The pointer moved since the last report. A burst of moves that arrives
    /// together is one report.
    void pointerMoved();
};

}  // namespace lirva
