#pragma once

class QWidget;

namespace lirva {

/// Keeps the scroll wheel from changing a value by accident: a stepper or
/// picker guarded here takes the focus from a click or the keyboard only,
/// and a wheel turned over it while it lacks the focus scrolls the page
/// around it instead.
namespace ScrollWheelGuard {

void install(QWidget* control);

}  // namespace ScrollWheelGuard

}  // namespace lirva
