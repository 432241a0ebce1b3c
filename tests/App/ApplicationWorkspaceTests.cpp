// Lirva's windows on a real X display with a tray of the embedded-icon
// kind: hiding and showing Lirva never takes the tray icon out of the tray.

#include "App/Views/ApplicationWorkspace.hpp"

#include "App/AppController.hpp"
#include "ControllerFixture.hpp"
#include "Window/Views/SymbolImage.hpp"
#include "XEmbedTrayHost.hpp"
#include "XServerTestRun.hpp"

#include <QApplication>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

/// Counts the Hide events of the widgets it watches.
class HideCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) {
            ++count;
        }
        return QObject::eventFilter(watched, event);
    }
};

TEST(ApplicationWorkspaceOnX11Test, HidingLirvaLeavesTheTrayIconInTheTray)
{
    if (!test::isOnXServer()) {
        return test::rerunOnXServer();
    }
    test::XEmbedTrayHost tray(qEnvironmentVariable("DISPLAY"), QRect(1300, 0, 200, 24));
    ASSERT_TRUE(tray.isRunning()) << tray.errorString().toStdString();
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    QSystemTrayIcon statusItem;
    statusItem.setIcon(SymbolImage::icon(QStringLiteral("timer"), Qt::black));
    statusItem.show();
    // The tray's announcement may make Qt dock the icon afresh: let it settle.
    test::spin(300);
    // The icon's own window, which Qt made to dock it.
    QPointer<QWidget> iconWindow;
    ASSERT_TRUE(test::waitUntil([&] {
        for (QWidget* candidate : QApplication::topLevelWidgets()) {
            if (!ApplicationWorkspace::isApplicationWindow(candidate)) {
                iconWindow = candidate;
            }
        }
        return iconWindow && tray.dockedIcons().contains(iconWindow->winId());
    }));
    const auto icon = static_cast<std::uint32_t>(iconWindow->winId());
    ASSERT_TRUE(test::waitUntil([&] { return tray.isShown(icon); }));

    QWidget window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.windowHandle()->isExposed(); }));

    test::ControllerFixture fixture;
    AppController::Collaborators collaborators;
    collaborators.defaults = fixture.defaults;
    collaborators.workspace = std::make_shared<ApplicationWorkspace>();
    // No meeting engine: the live one would reach the audio server.
    collaborators.makeMeetingNotesEngine = [] { return nullptr; };
    AppController controller(std::move(collaborators), {});

    // It is never hidden.
    ASSERT_TRUE(iconWindow);
    HideCounter hides;
    iconWindow->installEventFilter(&hides);

    controller.hideLirva();
    EXPECT_FALSE(window.isVisible());
    test::spin(100);
    EXPECT_TRUE(tray.isShown(icon)) << "the icon left the tray while Lirva hid";

    controller.revealIfHidden();
    EXPECT_TRUE(window.isVisible());
    test::spin(100);
    EXPECT_TRUE(tray.isShown(icon)) << "the icon is not back in the tray";
    EXPECT_EQ(tray.dockedIcons().size(), 1);
    EXPECT_EQ(hides.count, 0);
}

}  // namespace
