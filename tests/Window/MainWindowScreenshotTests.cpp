// Renders the Focus and Inbox pages, with a little data, to PNG files for a
// look by eye. The files go to $LIRVA_SCREENSHOT_DIR, or to "screenshots"
// beside the test folder of the build.

#include "WindowFixture.hpp"

#include "Focus/Views/MainWindowFocusView.hpp"
#include "Inbox/Views/InboxView.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdio>

using namespace lirva;

namespace {

QString screenshotFolder()
{
    const QString configured = qEnvironmentVariable("LIRVA_SCREENSHOT_DIR");
    const QString folder = configured.isEmpty()
                               ? QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../screenshots"))
                               : configured;
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}

class MainWindowScreenshotTest : public ::testing::Test, protected test::WindowFixture {
protected:
    void SetUp() override
    {
        makeController();
        addSession(QStringLiteral("Write portfolio case study"), 50, 40);
        addSession(QStringLiteral("Inbox zero"), 25, 180);
        addSession(QString(), 90, 60 * 26);
        addSession(QStringLiteral("Sketch onboarding flow"), 25, 60 * 50);

        addItem(QStringLiteral("Reply to Dana about the launch checklist"), InboxItemType::todo, 5);
        addItem(QStringLiteral("Pair the weekly review with a short walk"), InboxItemType::idea, 42);
        addItem(QStringLiteral("Design crit moved to Thursday, 3 PM — bring the new onboarding sketches"),
                InboxItemType::note, 120);
        addItem(QStringLiteral("Renew the domain before the 20th"), InboxItemType::todo, 60 * 20, true);
        addItem(QStringLiteral("Try a darker accent for the focus ring"), std::nullopt, 60 * 30);
        makeWindow();
        showWindow();
    }

    /// Renders `shown` (the window unless given) at twice its size and
    /// writes `name`.png.
    void capture(const QString& name, QWidget* shown = nullptr)
    {
        if (!shown) {
            shown = window->window();
        }
        // Layouts settle over a few turns of the event loop.
        test::spin(50);
        const qreal scale = 2.0;
        QPixmap image(shown->size() * scale);
        image.setDevicePixelRatio(scale);
        image.fill(shown->palette().color(QPalette::Window));
        shown->render(&image);
        const QString path = QDir(screenshotFolder()).filePath(name + QStringLiteral(".png"));
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        std::printf("screenshot: %s\n", qPrintable(path));
    }
};

TEST_F(MainWindowScreenshotTest, FocusPage)
{
    content().setSelectedDestination(MainWindowDestination::focus);
    controller->focusTimer().setSessionName(QStringLiteral("Write portfolio case study"));
    capture(QStringLiteral("focus-idle"));

    content().focusPage()->setHistoryPresented(true);
    capture(QStringLiteral("focus-session-history"), content().focusPage()->historySheet());
    content().focusPage()->setHistoryPresented(false);

    controller->startFocus(now);
    now = now.addSecs(7 * 60 + 23);
    controller->focusTimer().tick(now);
    capture(QStringLiteral("focus-running"));

    now = now.addSecs(60 * 60);
    controller->focusTimer().tick(now);
    capture(QStringLiteral("focus-completed"));
}

TEST_F(MainWindowScreenshotTest, InboxPage)
{
    content().setSelectedDestination(MainWindowDestination::inbox);
    controller->inbox().setDraft(QStringLiteral("idea: a calmer sound for the end of a session"));
    capture(QStringLiteral("inbox"));

    controller->inbox().setDraft(QString());
    controller->inbox().setFilter(InboxFilter::todo);
    capture(QStringLiteral("inbox-todo"));
}

TEST_F(MainWindowScreenshotTest, DarkAppearance)
{
    const QPalette original = QApplication::palette();
    QApplication::setPalette(WindowStyle::windowPalette(ColorPalette::Appearance::dark));
    content().setSelectedDestination(MainWindowDestination::inbox);
    capture(QStringLiteral("inbox-dark"));
    content().setSelectedDestination(MainWindowDestination::focus);
    capture(QStringLiteral("focus-dark"));
    QApplication::setPalette(original);
}

TEST_F(MainWindowScreenshotTest, EmptyInbox)
{
    const auto items = content().inboxPage()->items();
    for (const auto& item : items) {
        controller->inbox().remove(item);
    }
    content().setSelectedDestination(MainWindowDestination::inbox);
    capture(QStringLiteral("inbox-empty"));
}

}  // namespace
