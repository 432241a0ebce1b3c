#pragma once

#include "Workspace/WorkspaceControlling.hpp"

#include <QString>

#include <optional>

namespace lirva {

/// The active window of an X11 desktop, read and set through the window
/// manager's EWMH properties (_NET_ACTIVE_WINDOW, _NET_WM_PID). Each call
/// opens a short connection of its own; without a display or a window
/// manager that keeps these properties, nothing is found and nothing happens.
class X11ActiveWindow {
public:
    /// Connects to `displayName`, or to $DISPLAY when it is empty.
    explicit X11ActiveWindow(QString displayName = {});

    std::optional<RunningApplication> activeApplication() const;
    /// Asks the window manager to activate the application's window, if it
    /// still exists.
    void activate(const RunningApplication& application) const;

private:
    QString m_displayName;
};

}  // namespace lirva
