#include "App/Views/ApplicationWorkspace.hpp"

#include <QApplication>

namespace lirva {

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
        if (window->isVisible() && window->isWindow()) {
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
        if (window->isVisible() && !(window->windowFlags() & Qt::Tool) && window->windowType() == Qt::Window) {
            window->raise();
            window->activateWindow();
            return;
        }
    }
}

}  // namespace lirva
