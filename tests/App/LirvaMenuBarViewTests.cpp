// The tray menu: its rows, titles and enabled states, and what its rows do
// to the controller and the main window.

#include "App/Views/LirvaMenuBarView.hpp"

#include "Inbox/Views/InboxView.hpp"
#include "Window/Views/SymbolImage.hpp"
#include "FakeMeetingServices.hpp"
#include "WindowFixture.hpp"
#include "XEmbedTrayHost.hpp"
#include "XServerTestRun.hpp"

#include <QAction>
#include <QCursor>
#include <QLineEdit>
#include <QProcess>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

// Builds a fresh controller, with a menu on it, for each test. There is no main window until a
// test calls makeWindow(), so tests about pages or the notch do that before triggering a row. The
// menu is built on a reference to the controller. As a member of the derived class it is destroyed
// before the inherited fixture, so it goes first.
class MenuTest : public ::testing::Test, protected test::WindowFixture {
protected:
    void SetUp() override
    {
        makeController();
        menu = std::make_unique<LirvaMenuBarView>(*controller);
    }

    /// The visible rows, a separator as "-".
    QStringList rows() const
    {
        QStringList titles;
        for (QAction* action : menu->actions()) {
            if (action->isVisible()) {
                titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
            }
        }
        return titles;
    }

    // Matches the whole title, so a count or an ellipsis is part of the name: "Review Inbox · 0"
    // stops matching once an item is added. Hidden rows are passed over. A miss records a failure
    // without ending the test and yields null, while callers trigger the result directly.
    QAction* row(const QString& title) const
    {
        for (QAction* action : menu->actions()) {
            if (action->isVisible() && action->text() == title) {
                return action;
            }
        }
        ADD_FAILURE() << "no row " << title.toStdString();
        return nullptr;
    }

    std::unique_ptr<LirvaMenuBarView> menu;
};

TEST_F(MenuTest, WithoutAMeetingEngineTheMenuHasNoMeetingRows)
{
    // With no engine the separators around the meeting rows go too: two remain here, against four
    // in the menu with an engine.
    EXPECT_EQ(rows(), (QStringList{"Show Lirva", "Start Focus", "-", "Capture Thought", "Review Inbox \u00B7 0",
                                   "Settings\u2026", "Hide Lirva", "-", "Quit Lirva"}));
}

TEST_F(MenuTest, TheFocusRowFollowsTheTimer)
{
    // The pointer is taken once and read after every change, so the menu has to retitle this same
    // action instead of replacing it.
    QAction* focus = menu->focusAction();
    EXPECT_EQ(focus->text(), "Start Focus");
    focus->trigger();
    EXPECT_EQ(controller->focusTimer().state(), TimerState::running);
    EXPECT_EQ(focus->text(), "Pause Focus");
    focus->trigger();
    EXPECT_EQ(controller->focusTimer().state(), TimerState::paused);
    EXPECT_EQ(focus->text(), "Resume Focus");
    focus->trigger();
    EXPECT_EQ(controller->focusTimer().state(), TimerState::running);
    EXPECT_TRUE(controller->isFocusTickRunning());
    // Ended through the controller and not the row, so the title must follow changes made outside
    // the menu.
    controller->endFocus();
    EXPECT_EQ(focus->text(), "Start Focus");
}

TEST_F(MenuTest, StartFocusNeedsAUsableCustomLength)
{
    struct Case {
        QString custom;
        bool enabled;
    };
    // Only a whole number above zero counts once the spaces around it are dropped: " 45 " passes,
    // "0" and "-5" are numbers but too small, and "abc" and "" are not numbers at all.
    const Case cases[] = {{"abc", false}, {"0", false}, {"", false}, {"-5", false}, {"45", true}, {" 45 ", true}};
    FocusTimerModel& timer = controller->focusTimer();
    for (const Case& c : cases) {
        timer.setCustomMinutes(c.custom);
        timer.selectCustomDuration();
        EXPECT_EQ(menu->focusAction()->isEnabled(), c.enabled) << c.custom.toStdString();
    }
    // A running session can always be paused.
    timer.setCustomMinutes("45");
    // The session has to be running before the text turns bad, as "abc" disables the row while the
    // timer is idle.
    menu->focusAction()->trigger();
    timer.setCustomMinutes("abc");
    EXPECT_TRUE(menu->focusAction()->isEnabled());
}

TEST_F(MenuTest, TheInboxRowCountsOpenItemsAndCaptureShowsTheShortcutStatus)
{
    addItem("one", InboxItemType::todo);
    addItem("two", std::nullopt);
    // Done, so it is left out: three items give a count of 2. The one without a type still counts.
    addItem("done", InboxItemType::todo, 0, true);
    EXPECT_EQ(menu->inboxAction()->text(), "Review Inbox \u00B7 2");

    controller->setShortcutStatus(GlobalShortcutStatus::unavailable(-9878));
    EXPECT_EQ(menu->captureAction()->toolTip(), controller->shortcutStatusText());
    EXPECT_EQ(menu->captureAction()->toolTip(), "Shortcut unavailable \u00B7 Use Capture Thought in the tray menu.");
}

TEST_F(MenuTest, WithAMeetingEngineTheMeetingRowsAppear)
{
    // Kept in a variable because the collaborators are moved into the controller below, and the
    // test still has to switch recording and preferences afterwards.
    auto withEngine = std::make_shared<test::FakeMeetingNotesController>(
        test::FakeMeetingServices().engine(), std::make_shared<MeetingNotesPreferences>(defaults));
    AppController::Collaborators collaborators;
    collaborators.defaults = defaults;
    collaborators.meetings = withEngine;
    collaborators.workspace = workspace;
    AppController engineController(std::move(collaborators), {});
    LirvaMenuBarView engineMenu(engineController);

    // rows() reads the fixture's own menu, which has no engine, so the titles are gathered here
    // from the second one.
    QStringList titles;
    for (QAction* action : engineMenu.actions()) {
        if (action->isVisible()) {
            titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
    }
    EXPECT_EQ(titles, (QStringList{"Show Lirva", "Start Focus", "-", "Capture Thought", "Review Inbox \u00B7 0", "-",
                                   "Set Up Meeting Notes\u2026", "Review Meetings", "-", "Settings\u2026",
                                   "Hide Lirva", "-", "Quit Lirva"}));

    withEngine->preferences().setEnabled(true);
    EXPECT_EQ(engineMenu.meetingAction()->text(), "Start Meeting Notes");
    withEngine->setRecordingNow(true);
    EXPECT_EQ(engineMenu.meetingAction()->text(), "Stop Meeting Notes \u00B7 00:00");

    const qint64 before = engineController.meetingNotesSettingsRequest();
    // Recording and the preference both go off again, so the trigger meets the set-up row and asks
    // for settings instead of starting or stopping notes.
    withEngine->setRecordingNow(false);
    withEngine->preferences().setEnabled(false);
    engineMenu.meetingAction()->trigger();
    EXPECT_EQ(engineController.meetingNotesSettingsRequest(), before + 1);
}

TEST_F(MenuTest, HideAndShowLirva)
{
    makeWindow();
    controller->start();
    auto panel = panels.back();

    row("Hide Lirva")->trigger();
    EXPECT_TRUE(controller->isLirvaHidden());
    EXPECT_EQ(workspace->hides, 1);
    // Fatal, since back() on an empty list is undefined.
    ASSERT_FALSE(panel->hiddenCalls.empty());
    EXPECT_TRUE(panel->hiddenCalls.back());

    row("Show Lirva")->trigger();
    EXPECT_FALSE(controller->isLirvaHidden());
    EXPECT_FALSE(panel->hiddenCalls.back());
    // A lower bound is enough: showing may unhide or activate more than once.
    EXPECT_GE(workspace->unhides, 1);
    EXPECT_GE(workspace->selfActivations, 1);
    EXPECT_TRUE(window->window()->isVisible());
}

TEST_F(MenuTest, ReviewInboxOpensTheInboxWithItsComposerFocused)
{
    makeWindow();
    const qint64 before = controller->inboxReviewRequest();
    row("Review Inbox \u00B7 0")->trigger();
    EXPECT_EQ(controller->inboxReviewRequest(), before + 1);
    ASSERT_TRUE(window->window()->isVisible());
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::inbox);
    auto* field = test::find<QLineEdit>(content().inboxPage(), "mainInboxCaptureField");
    // Focus arrives through the event loop, so it is waited for.
    EXPECT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
}

TEST_F(MenuTest, SettingsOpensTheSettingsPageAndIsServedOnce)
{
    makeWindow();
    row("Settings\u2026")->trigger();
    ASSERT_TRUE(window->window()->isVisible());
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::settings);
    // Zero means no request is pending: the window has served it. The second round shows that a
    // served request does not block the next.
    EXPECT_EQ(controller->settingsRequest(), 0);

    content().setSelectedDestination(MainWindowDestination::focus);
    row("Settings\u2026")->trigger();
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::settings);
    EXPECT_EQ(controller->settingsRequest(), 0);
}

TEST_F(MenuTest, RowsThatOpenThePageCollapseTheNotchAndShowDoesNot)
{
    makeWindow();
    controller->start();
    controller->expandNotch(false);
    // Without an expanded notch to start from, the last check would pass without any collapse.
    ASSERT_EQ(controller->notchPresentation(), NotchPresentation::expandedTabs);
    row("Show Lirva")->trigger();
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::expandedTabs);
    row("Settings\u2026")->trigger();
    EXPECT_NE(controller->notchPresentation(), NotchPresentation::expandedTabs);
}

TEST_F(MenuTest, EitherClickOnTheTrayIconOpensTheMenuAtThePointer)
{
    if (!test::isOnXServer()) {
        return test::rerunOnXServer();
    }
    test::XEmbedTrayHost tray(qEnvironmentVariable("DISPLAY"), QRect(300, 0, 200, 24));
    ASSERT_TRUE(tray.isRunning()) << tray.errorString().toStdString();
    QSystemTrayIcon statusItem;
    statusItem.setIcon(SymbolImage::icon(QStringLiteral("timer"), Qt::black));
    menu->attach(&statusItem);
    statusItem.show();
    // Docking and being shown are separate steps, and the icon's centre is read only after both.
    ASSERT_TRUE(test::waitUntil([&] { return tray.dockedIcons().size() == 1; }));
    const auto icon = tray.dockedIcons().front();
    ASSERT_TRUE(test::waitUntil([&] { return tray.isShown(icon); }));
    const QPoint centre = tray.iconCentre(icon);

    // Blocks until the tool exits and returns its exit code, or a negative value if it cannot
    // start or crashes. This process handles no events meanwhile, so the effects are waited for
    // afterwards.
    const auto xdotool = [](const QStringList& arguments) {
        return QProcess::execute(QStringLiteral("xdotool"), arguments);
    };
    // The pointer rests on the icon before the first click.
    ASSERT_EQ(xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y())}), 0);
    ASSERT_TRUE(test::waitUntil([&] { return QCursor::pos() == centre; }));
    test::spin(100);

    struct Case {
        const char* button;
        const char* name;
    };
    for (const Case& c : {Case{"1", "left"}, Case{"3", "right"}}) {
        // A menu still open from the left click would make the right click's check pass by itself.
        ASSERT_FALSE(menu->isVisible());
        ASSERT_EQ(xdotool({"click", QString::fromLatin1(c.button)}), 0);
        EXPECT_TRUE(test::waitUntil([&] { return menu->isVisible(); })) << c.name;
        // At the pointer, as a menu-bar item's menu opens below it.
        EXPECT_LE((menu->pos() - centre).manhattanLength(), 2) << c.name;
        EXPECT_EQ(menu->actions().front()->text(), "Show Lirva");
        // Closed by hand, with time to settle, so the next click reaches the icon and not an open
        // popup.
        menu->hide();
        test::spin(50);
    }
}

}  // namespace
