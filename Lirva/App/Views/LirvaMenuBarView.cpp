#include "App/Views/LirvaMenuBarView.hpp"

#include "App/AppController.hpp"

#include <QCoreApplication>
#include <QGuiApplication>

namespace lirva {

LirvaMenuBarView::LirvaMenuBarView(AppController& appController, QWidget* parent)
    : QMenu(parent)
    , m_appController(appController)
{
    addAction(QStringLiteral("Show Lirva"), this, [this] {
        m_appController.revealIfHidden();
        if (m_appController.presentMainWindow) {
            m_appController.presentMainWindow();
        }
    });
    addAction(QStringLiteral("Settings\u2026"), this, &LirvaMenuBarView::settingsRequested);
    addSeparator();
    addAction(QStringLiteral("Quit Lirva"), this, [] { QCoreApplication::quit(); });
}

}  // namespace lirva
