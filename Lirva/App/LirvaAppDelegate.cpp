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
        m_launchFailure = QStringLiteral("Unable to configure Lirva's local data store: ") + store.error().description();
        return false;
    }
    // A new store on a full disk: each save says so where it is made.
    if ((*store)->waitsForRoom()) {
        std::fprintf(stderr,
                     "Lirva: the disk is full. The data store %s is created once there is room; until then nothing "
                     "can be saved.\n",
                     qPrintable((*store)->configuration().path));
    }

    // 5. Attach the store.
    controller.configure((*store)->mainContext());

    // 6. The main window, made the first time it is shown: a launch that
    //    never opens it reads nothing for it.
    if (!controller.presentMainWindow) {
        ObjectStore* objectStore = *store;
        QPointer<QAction> settingsAction = m_settingsAction;
        controller.presentMainWindow = [&controller, objectStore, settingsAction] {
            if (!controller.mainWindowController) {
                auto window = std::make_shared<MainWindowController>(controller, *objectStore);
                if (settingsAction && window->window()) {
                    window->window()->addAction(settingsAction);
                }
                controller.mainWindowController = window;
            }
            controller.mainWindowController->showWindow();
        };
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
