#include "App/LirvaAppDelegate.hpp"

#include "App/AppController.hpp"
#include "App/LirvaApp.hpp"
#include "App/SharedModelContainer.hpp"
#include "Window/MainWindowRequests.hpp"
#include "Window/Views/MainWindowController.hpp"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QWidget>

#include <cstdio>

namespace lirva {

LirvaAppDelegate::LirvaAppDelegate(QStringList arguments, QAction* settingsAction, QObject* parent)
    : QObject(parent)
    , m_arguments(std::move(arguments))
    , m_settingsAction(settingsAction)
{
}

bool LirvaAppDelegate::applicationDidFinishLaunching()
{
    // 1. Under the test harness nothing starts.
    if (qEnvironmentVariableIsSet("XCTestConfigurationFilePath")) {
        return true;
    }

    // 2. Notifications are shown as banners by the desktop's notification
    //    service whether or not Lirva is in front; there is nothing to hook.

    // 3. The shared controller (the tray label may have made it already).
    AppController& controller = sharedAppController();

    // 4. The shared store.
    auto store = sharedModelContainer();
    if (!store) {
        std::fprintf(stderr, "Unable to configure Lirva's local data store: %s\n",
                     qPrintable(store.error().description()));
        return false;
    }

    // 5. Attach the store.
    controller.configure((*store)->mainContext());

    // 6. The main window, once.
    if (!controller.mainWindowController) {
        auto window = std::make_shared<MainWindowController>(controller, **store);
        if (m_settingsAction && window->window()) {
            window->window()->addAction(m_settingsAction);
        }
        controller.mainWindowController = window;
        controller.presentMainWindow = [window] { window->showWindow(); };
    }

    // 7. Start.
    controller.start();

    // 8. "--show" brings the window forward.
    if (m_arguments.contains(QStringLiteral("--show"))) {
        bringMainWindowForward(controller);
    }
    return true;
}

bool LirvaAppDelegate::applicationShouldHandleReopen(bool) const
{
    return false;
}

}  // namespace lirva
