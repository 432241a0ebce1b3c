#pragma once

#include "Workspace/WorkspaceControlling.hpp"
#include "Workspace/X11ActiveWindow.hpp"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace lirva {

/// This application's windows on the desktop, and the other applications as
/// far as the X11 window manager tells (nothing under other window systems).
class ApplicationWorkspace : public WorkspaceControlling {
public:
    ApplicationWorkspace();

    std::optional<RunningApplication> frontmostApplication() const override;
    void activate(const RunningApplication& application) override;
    void hideApplication() override;
    void unhideApplication() override;
    void activateApplication() override;

    /// True for Lirva's own windows: every top-level widget but the window
    /// that holds the tray icon, which stays in the tray while Lirva hides.
    static bool isApplicationWindow(const QWidget* widget);

private:
    bool m_isX11;
    X11ActiveWindow m_activeWindow;
    QList<QPointer<QWidget>> m_hiddenWindows;
};

}  // namespace lirva
