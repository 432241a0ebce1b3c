#pragma once

namespace lirva {

/// A page of the desktop's own settings that Lirva can point the user to.
enum class DesktopSettingsPane {
    /// Input and output devices and their levels.
    sound,
    /// Which applications may show notifications.
    notifications,
};

/// Opens a page of the desktop's settings. Views ask first whether the page
/// can be opened and leave their button out when it cannot.
class DesktopSettingsOpening {
public:
    virtual ~DesktopSettingsOpening() = default;
    /// Whether a program that shows `pane` is installed.
    virtual bool canOpen(DesktopSettingsPane pane) const = 0;
    /// Starts that program; false when none is installed or it did not start.
    virtual bool open(DesktopSettingsPane pane) = 0;
};

}  // namespace lirva
