// Lirva's windows on a real X display with a tray of the embedded-icon
// kind: hiding and showing Lirva never takes the tray icon out of the tray.

#include "App/Views/ApplicationWorkspace.hpp"

#include "App/AppController.hpp"
#include "ControllerFixture.hpp"
#include "Window/Views/SymbolImage.hpp"
#include "XEmbedTrayHost.hpp"
#include "XServerTestRun.hpp"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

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

/// Sees the tray's announcement (the MANAGER message on the root window)
/// arrive at Lirva's own X connection. Qt takes the icon out of the tray and
/// docks it afresh when it handles that message, so a test waits for it
/// before it shows its icon.
class TrayAnnouncementWatcher : public QAbstractNativeEventFilter {
public:
    TrayAnnouncementWatcher()
    {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
        if (connection != nullptr) {
            const char* name = "MANAGER";
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                nullptr);
            m_manager = reply != nullptr ? reply->atom : 0;
            std::free(reply);
        }
        qApp->installNativeEventFilter(this);
    }
    ~TrayAnnouncementWatcher() override { qApp->removeNativeEventFilter(this); }

    bool seen = false;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (eventType == "xcb_generic_event_t" && m_manager != 0 && (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE
            && reinterpret_cast<const xcb_client_message_event_t*>(event)->type == m_manager) {
            // Qt handles the message right after this returns, within the same dispatch.
            seen = true;
        }
        return false;
    }

private:
    xcb_atom_t m_manager = 0;
};

TEST(ApplicationWorkspaceOnX11Test, HidingLirvaLeavesTheTrayIconInTheTray)
{
    if (!test::isOnXServer()) {
        return test::rerunOnXServer();
    }
    TrayAnnouncementWatcher announcement;
    test::XEmbedTrayHost tray(qEnvironmentVariable("DISPLAY"), QRect(1300, 0, 200, 24));
    ASSERT_TRUE(tray.isRunning()) << tray.errorString().toStdString();
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    // Handled after the icon shows, the announcement would dock it afresh.
    ASSERT_TRUE(test::waitUntil([&] { return announcement.seen; }, 10000));
    QSystemTrayIcon statusItem;
    statusItem.setIcon(SymbolImage::icon(QStringLiteral("timer"), Qt::black));
    statusItem.show();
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
