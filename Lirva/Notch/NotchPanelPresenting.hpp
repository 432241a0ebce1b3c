#pragma once

#include "Notch/NotchPresentation.hpp"
#include "Notch/NotchScreen.hpp"

#include <optional>

namespace lirva {

/// What drives the notch panel. The application controller holds its panel
/// only through this role.
class NotchPanelPresenting {
public:
    virtual ~NotchPanelPresenting() = default;

    /// The screen the panel belongs on now; none when no screen is usable.
    virtual std::optional<NotchScreen> targetScreen() const = 0;
    /// Remembers the presentation and shows it; called after every
    /// recomputation, also when the value did not change.
    virtual void present(NotchPresentation presentation) = 0;
    /// True keeps the panel off screen until set false again.
    virtual void setExplicitlyHidden(bool hidden) = 0;
    /// When the panel is not explicitly hidden and shows an expanded
    /// presentation: lets it take the keyboard, activates the application and
    /// makes the panel key and frontmost. Otherwise does nothing.
    virtual void makePanelKey() = 0;
};

}  // namespace lirva
