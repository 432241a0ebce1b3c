/*
 * Combines the animations preference and the desktop's Reduce Motion state into one answer, and
 * lets a receiver hear when either changes.
 */
#include "Notch/Views/NotchMotion.hpp"

#include "App/AppController.hpp"

namespace lirva::NotchMotion {

bool isAllowed(AppController& appController)
{
    return appController.preferences().animationsEnabled() && !appController.reduceMotion().reducesMotion();
}

void observe(AppController& appController, QObject* receiver, std::function<void()> changed)
{
    // The callback is copied here because the second connection moves it.
    QObject::connect(&appController.preferences(), &AppPreferences::animationsEnabledChanged, receiver, changed);
    QObject::connect(&appController.reduceMotion(), &ReduceMotionObserving::reduceMotionChanged, receiver,
                     std::move(changed));
}

}  // namespace lirva::NotchMotion
