#pragma once

#include "Notch/NotchPresentation.hpp"

#include <QEasingCurve>

#include <array>
#include <chrono>

namespace lirva {

/// The class of a change of the panel's frame, which sets its duration and
/// timing curve.
enum class PanelTransitionKind {
    /// From the idle strip to anything, or from a resting presentation to an
    /// expanded one.
    expand,
    /// From an expanded presentation to a resting one, and hiding into the notch.
    collapse,
    /// Every other change.
    withinClass,
};

/// The class of the change from `from` to `to`.
PanelTransitionKind panelTransitionKind(NotchPresentation from, NotchPresentation to);

std::chrono::milliseconds panelTransitionDuration(PanelTransitionKind kind);

/// The cubic timing curve's control points x1, y1, x2, y2.
std::array<float, 4> panelTransitionControlPoints(PanelTransitionKind kind);

/// The timing curve as an easing curve (a cubic Bézier from (0,0) to (1,1)).
QEasingCurve panelTransitionEasingCurve(PanelTransitionKind kind);

QString panelTransitionKindName(PanelTransitionKind kind);

}  // namespace lirva
