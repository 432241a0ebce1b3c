// The main window's content: sidebar, badge, shortcuts, and the page chosen
// for each request of the rest of the application.

#include "Window/Views/ContentView.hpp"

#include "Inbox/Views/InboxView.hpp"
#include "Meetings/Views/MeetingsView.hpp"
#include "Meetings/Views/MeetingRow.hpp"
#include "Meetings/Views/MeetingListView.hpp"
#include "Window/Views/SidebarItem.hpp"
#include "Window/Views/WindowStyle.hpp"
#include "FakeMeetingServices.hpp"
#include "MeetingsOverFakeServices.hpp"
#include "WindowFixture.hpp"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace lirva;

namespace {

class ContentViewTest : public ::testing::Test, protected test::WindowFixture {
protected:
    /// A window whose pages all have something to show: meeting notes on
    /// with two meetings, a stored session and an inbox item.
    void makeFilledWindow()
    {
        makeMeetings = test::meetingsOverFakeServices(*this, services);
        makeController();
        controller->meetings().preferences().setEnabled(true);
        for (const char* title : {"Weekly planning", "Design review"}) {
            context().insert(Meeting::make(QUuid::createUuid(), QString::fromLatin1(title), std::nullopt, std::nullopt,
                                           now.addSecs(-3600), MeetingState::ready, false));
        }
        ASSERT_TRUE(context().save().has_value());
        addSession(QStringLiteral("Deep work"), 50, 60);
        addItem(QStringLiteral("Call the dentist"), InboxItemType::todo);
        makeWindow();
        showWindow();
        ASSERT_TRUE(test::waitUntil([&] { return window->window()->isActiveWindow(); }));
    }

    /// Every widget Tab visits in the window, once round from `start`.
    static QList<QWidget*> tabCycle(QWidget* start)
    {
        QList<QWidget*> stops{start};
        start->setFocus(Qt::TabFocusReason);
        QWidget* focused = start;
        for (int step = 0; step < 300; ++step) {
            QTest::keyClick(focused, Qt::Key_Tab);
            focused = start->window()->focusWidget();
            if (!focused || stops.contains(focused)) {
                break;
            }
            stops << focused;
        }
        return stops;
    }

    static std::string describe(const QList<QWidget*>& stops)
    {
        QStringList lines;
        for (QWidget* stop : stops) {
            lines << QStringLiteral("%1 %2 \"%3\"")
                         .arg(QString::fromLatin1(stop->metaObject()->className()), stop->objectName(),
                              test::stopNames({stop}).front());
        }
        return lines.join(QStringLiteral("\n")).toStdString();
    }

    test::FakeMeetingServices services;

    QLineEdit* captureField() const
    {
        return test::find<QLineEdit>(content().inboxPage(), "mainInboxCaptureField");
    }
};

TEST_F(ContentViewTest, TheWindowKeepsItsGeometryLimitsAndIsNotShownWhenMade)
{
    makeWindow();
    QMainWindow* shown = window->window();
    EXPECT_FALSE(shown->isVisible());
    EXPECT_EQ(shown->windowTitle(), "Lirva");
    EXPECT_EQ(shown->size(), QSize(720, 640));
    EXPECT_EQ(shown->minimumSize(), QSize(640, 560));
    EXPECT_EQ(shown->maximumSize(), QSize(900, 780));
}

TEST_F(ContentViewTest, WithoutAnEngineTheSidebarListsFocusAndInboxWithSettingsBelow)
{
    makeWindow();
    EXPECT_EQ(content().sidebarDestinations(),
              (std::vector<MainWindowDestination>{MainWindowDestination::focus, MainWindowDestination::inbox}));
    for (const char* name : {"mainSidebarFocusItem", "mainSidebarInboxItem", "mainSidebarSettingsItem"}) {
        EXPECT_NE(test::find<SidebarItem>(&content(), name), nullptr);
    }
    EXPECT_TRUE(content().findChildren<SidebarItem*>("mainSidebarMeetingsItem").isEmpty());

    // Ctrl+3 opens Settings, and there is no fourth shortcut.
    const auto& shortcuts = content().shortcutActions();
    ASSERT_EQ(shortcuts.size(), 3u);
    EXPECT_EQ(shortcuts[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_3));
    shortcuts[2]->trigger();
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::settings);
    shortcuts[1]->trigger();
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::inbox);
    EXPECT_TRUE(test::find<SidebarItem>(&content(), "mainSidebarInboxItem")->isSelected());
    EXPECT_FALSE(test::find<SidebarItem>(&content(), "mainSidebarFocusItem")->isSelected());
}

TEST_F(ContentViewTest, ClickingASidebarRowSelectsItsPage)
{
    makeWindow();
    showWindow();
    test::click(test::find<SidebarItem>(&content(), "mainSidebarSettingsItem"));
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::settings);
    EXPECT_TRUE(test::find<QWidget>(&content(), "mainSettingsPageTitle")->isVisible());
    test::click(test::find<SidebarItem>(&content(), "mainSidebarFocusItem"));
    EXPECT_TRUE(test::find<QWidget>(&content(), "mainFocusPageTitle")->isVisible());

    // To assistive technology the rows are the window's tabs, the shown
    // page's selected; a press opens a page as the click does.
    for (SidebarItem* row : content().findChildren<SidebarItem*>()) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(row);
        ASSERT_TRUE(element);
        EXPECT_EQ(element->role(), QAccessible::PageTab) << row->objectName().toStdString();
        EXPECT_EQ(element->text(QAccessible::Name), row->title());
        EXPECT_FALSE(element->state().checkable);
        EXPECT_EQ(element->state().selected, row->objectName() == "mainSidebarFocusItem")
            << row->objectName().toStdString();
    }
    QAccessible::queryAccessibleInterface(test::find<SidebarItem>(&content(), "mainSidebarInboxItem"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::inbox);
}

TEST_F(ContentViewTest, TheInboxBadgeCountsOpenItemsLive)
{
    makeController();
    addItem("done", InboxItemType::todo, 0, true);
    makeWindow();
    auto* inbox = test::find<SidebarItem>(&content(), "mainSidebarInboxItem");
    EXPECT_EQ(inbox->badgeText(), "");
    for (int index = 0; index < 3; ++index) {
        addItem(QStringLiteral("open %1").arg(index), std::nullopt);
    }
    addItem("done too", InboxItemType::note, 0, true);
    QApplication::processEvents();
    EXPECT_EQ(content().sidebarBadgeCount(), 3);
    EXPECT_EQ(inbox->badgeText(), "3");
}

TEST_F(ContentViewTest, SettingsRequestsAreServedAndResetEvenOnTheSettingsPage)
{
    makeWindow();
    showWindow();
    for (int round = 0; round < 2; ++round) {
        controller->setSettingsRequest(controller->settingsRequest() + 1);
        EXPECT_EQ(content().selectedDestination(), MainWindowDestination::settings);
        EXPECT_EQ(controller->settingsRequest(), 0);
    }
}

TEST_F(ContentViewTest, AnInboxReviewOnTheInboxPageStillClearsTheErrorAndFocusesTheComposer)
{
    makeWindow();
    showWindow();
    content().setSelectedDestination(MainWindowDestination::inbox);
    captureField()->clearFocus();
    controller->inbox().setCaptureErrorMessage(QStringLiteral("Something failed."));
    controller->setInboxReviewRequest(controller->inboxReviewRequest() + 1);
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::inbox);
    EXPECT_FALSE(controller->inbox().captureErrorMessage().has_value());
    EXPECT_TRUE(test::waitUntil([&] { return captureField()->hasFocus(); }));
}

TEST_F(ContentViewTest, EveryTabStopOfEveryPageHasAName)
{
    makeFilledWindow();
    // Each page, then the states that bring other controls: a running
    // session and an open meeting.
    const std::vector<std::pair<std::string, std::function<void()>>> views{
        {"Focus", [&] { content().setSelectedDestination(MainWindowDestination::focus); }},
        {"Inbox", [&] { content().setSelectedDestination(MainWindowDestination::inbox); }},
        {"Meetings", [&] { content().setSelectedDestination(MainWindowDestination::meetings); }},
        {"Settings", [&] { content().setSelectedDestination(MainWindowDestination::settings); }},
        {"Focus, running",
         [&] {
             content().setSelectedDestination(MainWindowDestination::focus);
             controller->startFocus(now);
         }},
        {"Meeting detail",
         [&] {
             content().setSelectedDestination(MainWindowDestination::meetings);
             QApplication::processEvents();
             content().meetingsPage()->list()->rows().front()->click();
         }},
    };
    for (const auto& [name, show] : views) {
        show();
        QApplication::processEvents();
        const QList<QWidget*> stops = tabCycle(content().sidebarItem(MainWindowDestination::focus));
        EXPECT_GT(stops.size(), 4) << name << "\n" << describe(stops);
        QList<QWidget*> unnamed;
        for (QWidget* stop : stops) {
            if (test::stopNames({stop}).front().trimmed().isEmpty()) {
                unnamed << stop;
            }
        }
        EXPECT_TRUE(unnamed.isEmpty()) << name << ":\n" << describe(unnamed) << "\nall:\n" << describe(stops);
    }
}

TEST_F(ContentViewTest, APageShortcutTakesTheKeyboardToANamedControlOfTheNewPage)
{
    makeFilledWindow();
    struct Case {
        int key;
        MainWindowDestination destination;
    };
    for (const Case& c : {Case{1, MainWindowDestination::focus}, Case{2, MainWindowDestination::inbox},
                          Case{3, MainWindowDestination::meetings}}) {
        // The keyboard on a control of the Settings page.
        content().setSelectedDestination(MainWindowDestination::settings);
        const QList<QWidget*> settingsStops =
            test::tabStops(content().sidebarItem(MainWindowDestination::settings),
                           content().page(MainWindowDestination::settings));
        ASSERT_FALSE(settingsStops.isEmpty());
        QWidget* control = settingsStops.front();
        control->setFocus(Qt::MouseFocusReason);
        // As after a click: no focus ring shows until a key moves the focus.
        window->window()->setAttribute(Qt::WA_KeyboardFocusChange, false);

        QTest::keyClick(control, static_cast<Qt::Key>(Qt::Key_0 + c.key), Qt::ControlModifier);
        ASSERT_EQ(content().selectedDestination(), c.destination) << c.key;
        QWidget* focused = window->window()->focusWidget();
        ASSERT_NE(focused, nullptr) << c.key;
        EXPECT_TRUE(content().page(c.destination)->isAncestorOf(focused)) << c.key << " " << describe({focused});
        EXPECT_FALSE(test::stopNames({focused}).front().isEmpty()) << c.key << " " << describe({focused});
        EXPECT_FALSE(focused->testAttribute(Qt::WA_InputMethodEnabled)) << c.key << " " << describe({focused});
        EXPECT_TRUE(WindowStyle::showsFocusRing(focused)) << c.key << " " << describe({focused});
    }

    // From the sidebar the keyboard stays there.
    SidebarItem* inbox = content().sidebarItem(MainWindowDestination::inbox);
    inbox->setFocus(Qt::TabFocusReason);
    QTest::keyClick(inbox, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::focus);
    EXPECT_EQ(window->window()->focusWidget(), inbox);
}

TEST_F(ContentViewTest, MeetingRequestsSelectTheirPages)
{
    makeWindow();
    showWindow();
    controller->meetings().reviewMeeting(std::nullopt);
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::meetings);
    EXPECT_TRUE(test::find<QWidget>(&content(), "meetingsUnsupportedMessage")->isVisible());

    controller->setMeetingNotesSettingsRequest(1);
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::settings);
    // Going back to 0 selects nothing.
    content().setSelectedDestination(MainWindowDestination::focus);
    controller->setMeetingNotesSettingsRequest(0);
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::focus);
}

TEST_F(ContentViewTest, EachSelectionOfMeetingsOrSettingsMakesANewPage)
{
    makeWindow();
    showWindow();
    EXPECT_EQ(content().page(MainWindowDestination::meetings), nullptr);
    EXPECT_EQ(content().page(MainWindowDestination::settings), nullptr);
    for (const MainWindowDestination destination : {MainWindowDestination::meetings, MainWindowDestination::settings}) {
        content().setSelectedDestination(destination);
        QPointer<QWidget> first = content().page(destination);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isVisible());
        // Selecting it again while it shows keeps it.
        content().setSelectedDestination(destination);
        EXPECT_EQ(content().page(destination), first.data());

        content().setSelectedDestination(MainWindowDestination::focus);
        EXPECT_EQ(content().page(destination), nullptr);
        content().setSelectedDestination(destination);
        QWidget* second = content().page(destination);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first.data());
        EXPECT_TRUE(second->isVisible());
        // The page left behind goes once the event loop runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(first.isNull());
    }
}

TEST_F(ContentViewTest, AQuickCaptureInTheWindowShowsTheInbox)
{
    providesPanel = false;
    makeController();
    makeWindow();
    controller->start();
    controller->showQuickCapture();
    ASSERT_EQ(controller->quickCaptureDestination(), QuickCaptureDestination::mainWindow);
    EXPECT_TRUE(window->window()->isVisible());
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::inbox);
    EXPECT_TRUE(test::waitUntil([&] { return captureField()->hasFocus(); }));
}

TEST_F(ContentViewTest, ComingOnScreenPicksThePageByTheFirstPendingRequest)
{
    struct Case {
        const char* name;
        std::function<void(test::WindowFixture&)> arrange;
        MainWindowDestination expected;
    };
    const std::vector<Case> cases{
        {"nothing keeps the selection", [](auto&) {}, MainWindowDestination::meetings},
        {"a focus session", [](auto& f) { f.controller->startFocus(f.now); }, MainWindowDestination::focus},
        {"an inbox review over a session",
         [](auto& f) {
             f.controller->startFocus(f.now);
             f.controller->setInboxReviewRequest(2);
         },
         MainWindowDestination::inbox},
        {"a meeting review over an inbox review",
         [](auto& f) {
             f.controller->setInboxReviewRequest(1);
             f.controller->meetings().reviewMeeting(std::nullopt);
         },
         MainWindowDestination::meetings},
        {"meeting-notes settings over a meeting review",
         [](auto& f) {
             f.controller->meetings().reviewMeeting(std::nullopt);
             f.controller->setMeetingNotesSettingsRequest(1);
         },
         MainWindowDestination::settings},
    };
    for (const Case& c : cases) {
        test::WindowFixture fixture;
        fixture.makeController();
        c.arrange(fixture);
        fixture.makeWindow();
        fixture.content().setSelectedDestination(MainWindowDestination::meetings);
        fixture.showWindow();
        EXPECT_EQ(fixture.content().selectedDestination(), c.expected) << c.name;
    }
}

TEST_F(ContentViewTest, ASettingsRequestOutranksTheOthersAndIsConsumedOnArrival)
{
    makeController();
    controller->setInboxReviewRequest(1);
    controller->setMeetingNotesSettingsRequest(1);
    controller->setSettingsRequest(1);
    makeWindow();
    showWindow();
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::settings);
    EXPECT_EQ(controller->settingsRequest(), 0);
}

TEST_F(ContentViewTest, ComingOnScreenCompletesASessionWhoseEndPassed)
{
    makeController();
    controller->startFocus(now);
    now = now.addSecs(26 * 60);
    makeWindow();
    showWindow();
    EXPECT_EQ(controller->focusTimer().state(), TimerState::completed);
    EXPECT_TRUE(test::find<QWidget>(&content(), "completionMessage")->isVisible());
}

TEST_F(ContentViewTest, ClosingAndReopeningKeepsThePage)
{
    makeWindow();
    showWindow();
    content().setSelectedDestination(MainWindowDestination::settings);
    window->window()->close();
    EXPECT_FALSE(window->window()->isVisible());
    controller->presentMainWindow();
    EXPECT_TRUE(window->window()->isVisible());
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::settings);
}

TEST_F(ContentViewTest, TheWindowFollowsTheDesktopAppearance)
{
    makeWindow();
    const QPalette original = QApplication::palette();
    QApplication::setPalette(WindowStyle::windowPalette(ColorPalette::Appearance::dark));
    QApplication::processEvents();
    auto* title = test::find<QLabel>(&content(), "mainFocusPageTitle");
    EXPECT_EQ(ColorPalette::appearance(window->window()->palette()), ColorPalette::Appearance::dark);
    EXPECT_EQ(title->palette().color(QPalette::WindowText),
              WindowStyle::windowPalette(ColorPalette::Appearance::dark).color(QPalette::WindowText));
    QApplication::setPalette(original);
    QApplication::processEvents();
    EXPECT_EQ(ColorPalette::appearance(window->window()->palette()), ColorPalette::appearance(original));
}

}  // namespace
