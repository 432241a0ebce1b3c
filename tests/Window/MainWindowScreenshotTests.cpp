// Renders the main window's pages, dialogs and menus, with a little data, to
// PNG files for a look by eye, in the light and the dark appearance. Each
// test runs on a private X server (Xvfb) of the size of a laptop screen, with
// the application font installed as Lirva installs it. The files go to
// $LIRVA_SCREENSHOT_DIR, or to "screenshots" beside the test folder of the
// build.

#include "WindowFixture.hpp"
#include "WindowScreenshots.hpp"
#include "XServerTestRun.hpp"

#include "Focus/Views/EndFocusButton.hpp"
#include "Focus/Views/MainWindowFocusView.hpp"
#include "Focus/Views/RecentSessionRow.hpp"
#include "Inbox/Views/InboxItemRow.hpp"
#include "Inbox/Views/InboxView.hpp"
#include "Window/Views/ConfirmationDialog.hpp"

#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>

using namespace lirva;

namespace {

using Appearance = ColorPalette::Appearance;

class MainWindowScreenshotTest : public ::testing::Test, protected test::WindowFixture {
protected:
    /// Fills the store and shows the window in `appearance`.
    void open(Appearance appearance)
    {
        m_appearance = appearance;
        m_windowAppearance.emplace(appearance);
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
        ASSERT_TRUE(test::waitUntil([&] { return window->window()->windowHandle()->isExposed(); }));
    }

    /// Renders `shown` (the window unless given) at twice its size and
    /// writes `name`.png, the appearance's suffix added.
    void capture(const QString& name, QWidget* shown = nullptr)
    {
        test::settleLayouts();
        test::saveWidgetScreenshot(shown ? shown : window->window(), name, m_appearance);
    }

    /// Grabs what the screen shows in `area`: a popup over the window, say.
    void captureScreen(const QString& name, const QRect& area)
    {
        test::spin(120);
        test::saveScreenshot(
            QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()),
            name + test::appearanceSuffix(m_appearance));
    }

    MainWindowFocusView* focusPage() const { return content().focusPage(); }

    Appearance m_appearance = Appearance::light;
    /// Made by `open`; ends with the test, before the fixture's window.
    std::optional<test::WindowAppearanceGuard> m_windowAppearance;
};

class MainWindowScreenshotInAppearanceTest : public MainWindowScreenshotTest,
                                             public ::testing::WithParamInterface<Appearance> {};

TEST_P(MainWindowScreenshotInAppearanceTest, FocusPage)
{
    if (!test::isOnXServer()) {
        return test::rerunOnXServer();
    }
    open(GetParam());
    content().setSelectedDestination(MainWindowDestination::focus);
    controller->focusTimer().setSessionName(QStringLiteral("Write portfolio case study"));
    capture(QStringLiteral("focus-idle"));

    // A value that is no length yet.
    auto* custom = test::find<QLineEdit>(focusPage(), QStringLiteral("mainCustomMinutesField"));
    custom->setFocus();
    QTest::keyClicks(custom, QStringLiteral("abc"));
    capture(QStringLiteral("focus-idle-no-length"));

    // A row's menu, over the window.
    custom->selectAll();
    QTest::keyClicks(custom, QStringLiteral("30"));
    auto rows = focusPage()->findChildren<RecentSessionRow*>(QStringLiteral("mainRecentSessionRow"));
    ASSERT_FALSE(rows.isEmpty());
    QMenu* menu = rows.front()->actionsMenu();
    menu->popup(rows.front()->mapToGlobal(QPoint(rows.front()->width() - 160, rows.front()->height())));
    ASSERT_TRUE(test::waitUntil([&] { return menu->isVisible() && menu->windowHandle()->isExposed(); }));
    menu->setActiveAction(menu->actions().at(1));
    captureScreen(QStringLiteral("focus-row-menu"), window->window()->geometry().united(menu->geometry()));
    menu->setActiveAction(nullptr);
    captureScreen(QStringLiteral("focus-row-menu-unhighlighted"), menu->geometry().adjusted(-8, -8, 8, 8));
    menu->hide();

    focusPage()->setHistoryPresented(true);
    capture(QStringLiteral("focus-session-history"), focusPage()->historySheet());
    focusPage()->setHistoryPresented(false);

    // Running, with the custom length typed and a long name.
    controller->focusTimer().setSessionName(
        QStringLiteral("Write the portfolio case study for the onboarding redesign and send it to Dana"));
    controller->startFocus(now);
    now = now.addSecs(7 * 60 + 23);
    controller->focusTimer().tick(now);
    capture(QStringLiteral("focus-running"));

    auto* end = test::find<EndFocusButton>(focusPage(), QStringLiteral("endFocusSessionButton"));
    test::click(end);
    ASSERT_NE(end->confirmation(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return end->confirmation()->windowHandle()->isExposed(); }));
    capture(QStringLiteral("focus-end-session-dialog"), end->confirmation());
    end->confirmation()->reject();

    now = now.addSecs(60 * 60);
    controller->focusTimer().tick(now);
    capture(QStringLiteral("focus-completed"));
}

TEST_P(MainWindowScreenshotInAppearanceTest, InboxPage)
{
    if (!test::isOnXServer()) {
        return test::rerunOnXServer();
    }
    open(GetParam());
    content().setSelectedDestination(MainWindowDestination::inbox);
    controller->inbox().setDraft(QStringLiteral("idea: a calmer sound for the end of a session"));
    capture(QStringLiteral("inbox"));

    InboxItemRow* row = content().inboxPage()->rows().front();
    QMenu* menu = row->actionsMenu();
    menu->popup(row->mapToGlobal(QPoint(row->width() - 160, row->height())));
    ASSERT_TRUE(test::waitUntil([&] { return menu->isVisible() && menu->windowHandle()->isExposed(); }));
    captureScreen(QStringLiteral("inbox-row-menu"), menu->geometry().adjusted(-8, -8, 8, 8));
    menu->hide();

    controller->inbox().setDraft(QString());
    controller->inbox().setFilter(InboxFilter::todo);
    capture(QStringLiteral("inbox-todo"));
}

INSTANTIATE_TEST_SUITE_P(Appearances, MainWindowScreenshotInAppearanceTest, test::bothAppearances(),
                         test::appearanceTestName);

TEST_F(MainWindowScreenshotTest, EmptyInbox)
{
    if (!test::isOnXServer()) {
        return test::rerunOnXServer();
    }
    open(Appearance::light);
    const auto items = content().inboxPage()->items();
    for (const auto& item : items) {
        controller->inbox().remove(item);
    }
    content().setSelectedDestination(MainWindowDestination::inbox);
    capture(QStringLiteral("inbox-empty"));
}

}  // namespace
