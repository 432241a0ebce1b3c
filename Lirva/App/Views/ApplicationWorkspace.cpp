#include "App/Views/ApplicationWorkspace.hpp"

#include <QApplication>

namespace lirva {
namespace {

/// The tray icon's own window: Qt makes one when it docks the icon in an
/// embedding tray. It belongs to the desktop's tray, not to Lirva's windows:
/// hiding it would take the icon out of the tray for good.
bool isTrayIconWindow(const QWidget* window)
{
    return window->objectName() == QLatin1String("QSystemTrayIconSys") || window->inherits("QSystemTrayIconSys");
}

}  // namespace

bool ApplicationWorkspace::isApplicationWindow(const QWidget* widget)
{
    return widget->isWindow() && !isTrayIconWindow(widget);
}

ApplicationWorkspace::ApplicationWorkspace()
    : m_isX11(QGuiApplication::platformName() == QLatin1String("xcb"))
{
}

std::optional<RunningApplication> ApplicationWorkspace::frontmostApplication() const
{
    return m_isX11 ? m_activeWindow.activeApplication() : std::nullopt;
}

void ApplicationWorkspace::activate(const RunningApplication& application)
{
    if (m_isX11) {
        m_activeWindow.activate(application);
    }
}

void ApplicationWorkspace::hideApplication()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && isApplicationWindow(window)) {
            m_hiddenWindows.append(window);
            window->hide();
        }
    }
}

void ApplicationWorkspace::unhideApplication()
{
    const auto hidden = std::exchange(m_hiddenWindows, {});
    for (const QPointer<QWidget>& window : hidden) {
        if (window) {
            window->show();
        }
    }
}

void ApplicationWorkspace::activateApplication()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && isApplicationWindow(window) && !(window->windowFlags() & Qt::Tool)
            && window->windowType() == Qt::Window) {
            window->raise();
            window->activateWindow();
            return;
        }
    }
}

}  // namespace lirva
