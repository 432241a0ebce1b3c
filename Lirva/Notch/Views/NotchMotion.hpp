#pragma once

#include <QObject>

#include <functional>

namespace lirva {

class AppController;

/// Whether things in the notch may move on their own (a title scrolling, the
/// level meter's bars): while the animations setting is on and the desktop's
/// Reduce Motion setting is off.
namespace NotchMotion {

bool isAllowed(AppController& appController);

/// Calls `changed` on `receiver`'s thread whenever either setting changes,
/// for as long as `receiver` lives.
void observe(AppController& appController, QObject* receiver, std::function<void()> changed);

}  // namespace NotchMotion

}  // namespace lirva
