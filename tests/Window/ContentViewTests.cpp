// The main window's content: sidebar, badge, shortcuts, and the page chosen
// for each request of the rest of the application.

#include "Window/Views/ContentView.hpp"

#include "Inbox/Views/InboxItemRow.hpp"
#include "Inbox/Views/InboxView.hpp"
#include "Meetings/Views/MeetingsView.hpp"
#include "Meetings/Views/MeetingRow.hpp"
#include "Meetings/Views/MeetingListView.hpp"
#include "Focus/Views/MainWindowFocusView.hpp"
#include "Meetings/Views/MeetingDetailView.hpp"
#include "Window/Views/ChipToggle.hpp"
#include "Window/Views/MainWindowSettingsPage.hpp"
#include "Window/Views/SectionHeading.hpp"
#include "Window/Views/SettingsSwitch.hpp"
#include "Window/Views/SettingsView.hpp"
#include "Window/Views/SymbolMenuButton.hpp"
#include "Window/Views/SidebarItem.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"
#include "FakeMeetingServices.hpp"
#include "FocusRingProbe.hpp"
#include "MeetingsOverFakeServices.hpp"
#include "WindowFixture.hpp"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace lirva;

namespace {

// The order of setup matters in these tests: what the controller is built from comes first, then
// makeController(), stored data and pending requests, then makeWindow(), and showWindow() where
// visibility or the keyboard counts. A test that needs nothing in place beforehand calls
// makeWindow() alone and still finds a controller.
class ContentViewTest : public ::testing::Test, protected test::WindowFixture {
protected:
    /// A window whose pages all have something to show: meeting notes on
    /// with two meetings, a stored session and an inbox item.
    void makeFilledWindow()
    {
        // Set ahead of makeController() so that the controller is built over the fake services;
        // without this the window has no Meetings row in its sidebar.
        makeMeetings = test::meetingsOverFakeServices(*this, services);
        makeController();
        controller->meetings().preferences().setEnabled(true);
        // Both meetings start at the same moment, an hour before now, so their order relative to
        // each other is not fixed by the start time. Tests that compare list order have to leave
        // these two out.
        for (const char* title : {"Weekly planning", "Design review"}) {
            context().insert(Meeting::make(QUuid::createUuid(), QString::fromLatin1(title), std::nullopt, std::nullopt,
                                           now.addSecs(-3600), MeetingState::ready, false));
        }
        ASSERT_TRUE(context().save().has_value());
        addSession(QStringLiteral("Deep work"), 50, 60);
        addItem(QStringLiteral("Call the dentist"), InboxItemType::todo);
        makeWindow();
        showWindow();
        // Keyboard tests depend on this: hasFocus() is false for a widget in a window that is not
        // active, whatever the window remembers as its focus widget.
        ASSERT_TRUE(test::waitUntil([&] { return window->window()->isActiveWindow(); }));
    }

    /// Every widget Tab visits in the window, once round from `start`.
    static QList<QWidget*> tabCycle(QWidget* start)
    {
        QList<QWidget*> stops{start};
        start->setFocus(Qt::TabFocusReason);
        QWidget* focused = start;
        // The walk ends at the first widget already seen, not just at the start, so a control that
        // keeps Tab for itself ends it too. The limit of 300 bounds the run if new widgets keep
        // turning up.
        for (int step = 0; step < 300; ++step) {
            QTest::keyClick(focused, Qt::Key_Tab);
            // Asks the window rather than the application, so the answer is the window's own
            // remembered focus widget even when another window is active.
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

    /// Whether `widget` shows whole inside the scroll area it lies in (true
    /// outside any); `where` says where it lies otherwise.
    static bool liesInView(QWidget* widget, std::string* where = nullptr)
    {
        // Climbs from the parent outwards and lets the nearest enclosing scroll area decide.
        // Testing against the viewport leaves out the area's own parts, such as its scroll bars,
        // which do not scroll.
        for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(parent);
            if (area && area->viewport()->isAncestorOf(widget)) {
                // In viewport coordinates the place already includes the scroll offset. In a
                // viewport 400 high, a widget 30 high at y 380 would end at 410 and does not count
                // as in view; neither does one at y -10.
                const QRect place(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
                // Written on success as well, so a caller that polls ends up with the latest
                // place. Outside any scroll area the string is left as it was.
                if (where) {
                    *where = QStringLiteral("(%1, %2) %3x%4 in a viewport of %5x%6")
                                 .arg(place.x())
                                 .arg(place.y())
                                 .arg(place.width())
                                 .arg(place.height())
                                 .arg(area->viewport()->width())
                                 .arg(area->viewport()->height())
                                 .toStdString();
                }
                return area->viewport()->rect().contains(place);
            }
        }
        return true;
    }

    /// A ready meeting, started `hoursAgo`, with a transcript long enough to
    /// scroll its detail.
    std::shared_ptr<Meeting> addLongMeeting(const QString& title, int hoursAgo)
    {
        // With `hoursAgo` 0 the meeting starts at now, later than the filled window's two, which
        // puts it at the front of the list, where the tests click the first row.
        auto meeting = Meeting::make(QUuid::createUuid(), title, std::nullopt, std::nullopt,
                                     now.addSecs(-3600LL * hoursAgo), MeetingState::ready, false);
        std::vector<TranscriptSegment> segments;
        for (int index = 0; index < 60; ++index) {
            // Speakers alternate, beginning with them. Segment 3, for instance, is spoken by me
            // from 30 to 38, leaving a gap of 2 before segment 4 starts at 40.
            segments.push_back({index % 2 ? MeetingSpeaker::me : MeetingSpeaker::them, index * 10.0, index * 10.0 + 8,
                                QStringLiteral("Line %1 of a long conversation about the launch.").arg(index)});
        }
        meeting->setSegments(segments);
        context().insert(meeting);
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and so cannot be
        // used in a function that returns something.
        EXPECT_TRUE(context().save().has_value());
        return meeting;
    }

    // Null until Settings has been selected, because the page does not exist before that and is
    // replaced on a later visit. Callers select Settings first and do not hold the pointer across
    // a change of page.
    SettingsView* settingsView() const
    {
        return content().settingsPage() ? content().settingsPage()->findChild<SettingsView*>() : nullptr;
    }

    /// Puts the keyboard on the Settings page's first control, as after a
    /// click, and presses Ctrl+`key`.
    void settingsAndShortcut(int key)
    {
        content().setSelectedDestination(MainWindowDestination::settings);
        // Starting from the Settings row in the sidebar, the first stop listed for the page is the
        // control that Tab would reach from there.
        const QList<QWidget*> stops = test::tabStops(content().sidebarItem(MainWindowDestination::settings),
                                                     content().page(MainWindowDestination::settings));
        // A failure here returns from this helper alone and the calling test goes on, so callers
        // check the focus widget themselves afterwards.
        ASSERT_FALSE(stops.isEmpty());
        stops.front()->setFocus(Qt::MouseFocusReason);
        // Takes away the window's mark that the keyboard moved the focus, so a focus ring seen
        // afterwards has to come from the shortcut and not from an earlier Tab.
        window->window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
        // The digit keys have consecutive codes, so adding the digit to Key_0 gives its key: 3
        // becomes Key_3. This holds for 0 to 9.
        QTest::keyClick(stops.front(), static_cast<Qt::Key>(Qt::Key_0 + key), Qt::ControlModifier);
    }

    test::FakeMeetingServices services;

    // Looked up by object name at each call, inside the inbox page, so it can be used before or
    // after that page is the one shown.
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
    // The starting size lies between the two limits below, so neither of them changes it.
    EXPECT_EQ(shown->size(), QSize(720, 640));
    EXPECT_EQ(shown->minimumSize(), QSize(640, 560));
    EXPECT_EQ(shown->maximumSize(), QSize(900, 780));
}

TEST_F(ContentViewTest, WithoutAnEngineTheSidebarListsFocusAndInboxWithSettingsBelow)
{
    // No meetings factory is set here, which is what leaves the window without an engine.
    makeWindow();
    EXPECT_EQ(content().sidebarDestinations(),
              (std::vector<MainWindowDestination>{MainWindowDestination::focus, MainWindowDestination::inbox}));
    for (const char* name : {"mainSidebarFocusItem", "mainSidebarInboxItem", "mainSidebarSettingsItem"}) {
        EXPECT_NE(test::find<SidebarItem>(&content(), name), nullptr);
    }
    EXPECT_TRUE(content().findChildren<SidebarItem*>("mainSidebarMeetingsItem").isEmpty());

    // Ctrl+3 opens Settings, and there is no fourth shortcut.
    const auto& shortcuts = content().shortcutActions();
    // One shortcut for each of the two listed pages and one for Settings after them. The numbers
    // follow the sidebar: in the filled window, which has a Meetings row, Ctrl+3 opens Meetings
    // instead.
    ASSERT_EQ(shortcuts.size(), 3u);
    EXPECT_EQ(shortcuts[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_3));
    // Triggering the actions directly needs no shown or active window, which a key press would.
    shortcuts[2]->trigger();
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::settings);
    shortcuts[1]->trigger();
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::inbox);
    // Both rows are checked because selecting one must also release the other; Settings was
    // selected in between, so the state has changed twice.
    EXPECT_TRUE(test::find<SidebarItem>(&content(), "mainSidebarInboxItem")->isSelected());
    EXPECT_FALSE(test::find<SidebarItem>(&content(), "mainSidebarFocusItem")->isSelected());
}

TEST_F(ContentViewTest, ClickingASidebarRowSelectsItsPage)
{
    makeWindow();
    showWindow();
    // A real click on the shown row, so this covers the way from the mouse to the page and not
    // just the selection setter.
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
        // The rows are buttons underneath, and a checkable state would be announced as a check box
        // or toggle beside the tab role. Being the shown page is told through the selected state
        // below.
        EXPECT_FALSE(element->state().checkable);
        EXPECT_EQ(element->state().selected, row->objectName() == "mainSidebarFocusItem")
            << row->objectName().toStdString();
    }
    // Goes through the accessibility action with no mouse or key event, so it fails if page
    // changes hang on the click event itself.
    QAccessible::queryAccessibleInterface(test::find<SidebarItem>(&content(), "mainSidebarInboxItem"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::inbox);
}

TEST_F(ContentViewTest, TheInboxBadgeCountsOpenItemsLive)
{
    makeController();
    // A completed item stored before the window exists: the first badge must come out empty, not
    // as "0" and not as "1".
    addItem("done", InboxItemType::todo, 0, true);
    makeWindow();
    auto* inbox = test::find<SidebarItem>(&content(), "mainSidebarInboxItem");
    EXPECT_EQ(inbox->badgeText(), "");
    for (int index = 0; index < 3; ++index) {
        addItem(QStringLiteral("open %1").arg(index), std::nullopt);
    }
    // There are now five items, two of them done, so a badge of 3 shows that completed ones are
    // left out while the window is up as well.
    addItem("done too", InboxItemType::note, 0, true);
    // Gives updates queued by the inserts their turn before the badge is read.
    QApplication::processEvents();
    EXPECT_EQ(content().sidebarBadgeCount(), 3);
    EXPECT_EQ(inbox->badgeText(), "3");
}

TEST_F(ContentViewTest, SettingsRequestsAreServedAndResetEvenOnTheSettingsPage)
{
    makeWindow();
    showWindow();
    // The first round arrives from another page, the second with Settings already selected, where
    // no change of page happens that could carry the work. The request must still drop back to 0,
    // or the next increment would not start from a clean count.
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
    // Drops the focus first, so that finding it on the field at the end proves the request put it
    // there.
    captureField()->clearFocus();
    controller->inbox().setCaptureErrorMessage(QStringLiteral("Something failed."));
    controller->setInboxReviewRequest(controller->inboxReviewRequest() + 1);
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::inbox);
    // The page was already Inbox, so clearing the error has to hang on the request and not on a
    // change of selection.
    EXPECT_FALSE(controller->inbox().captureErrorMessage().has_value());
    // Waits, since the focus may arrive in a later turn of the event loop than the request.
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
             // The Meetings page is made anew on selection; the event loop runs first so that its
             // list has rows before the first one is clicked.
             QApplication::processEvents();
             content().meetingsPage()->list()->rows().front()->click();
         }},
    };
    for (const auto& [name, show] : views) {
        show();
        QApplication::processEvents();
        const QList<QWidget*> stops = tabCycle(content().sidebarItem(MainWindowDestination::focus));
        // The filled window has four sidebar rows, so more than four stops means the walk also
        // reached something outside the sidebar. Without this a page that Tab skips would pass
        // with nothing to check.
        EXPECT_GT(stops.size(), 4) << name << "\n" << describe(stops);
        QList<QWidget*> unnamed;
        for (QWidget* stop : stops) {
            // A name made of spaces counts as none.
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
    // The digits match the filled window, where Meetings takes the third place and Settings moves
    // behind it.
    for (const Case& c : {Case{1, MainWindowDestination::focus}, Case{2, MainWindowDestination::inbox},
                          Case{3, MainWindowDestination::meetings}}) {
        // The keyboard on a control of the Settings page.
        content().setSelectedDestination(MainWindowDestination::settings);
        // Fetched again in each round, because every return to Settings builds a new page and the
        // controls of the last one are gone.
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
        // The window's remembered focus widget is enough here; the test is about where the
        // shortcut puts the keyboard within the window.
        QWidget* focused = window->window()->focusWidget();
        ASSERT_NE(focused, nullptr) << c.key;
        EXPECT_TRUE(content().page(c.destination)->isAncestorOf(focused)) << c.key << " " << describe({focused});
        EXPECT_FALSE(test::stopNames({focused}).front().isEmpty()) << c.key << " " << describe({focused});
        // The landing place must not take text input, or the next plain key the user presses would
        // be typed into a field they did not choose.
        EXPECT_FALSE(focused->testAttribute(Qt::WA_InputMethodEnabled)) << c.key << " " << describe({focused});
        // The mark of a keyboard focus change was cleared just before the key press, so the ring
        // can show here only if the shortcut itself counts as moving the focus by keyboard.
        EXPECT_TRUE(WindowStyle::showsFocusRing(focused)) << c.key << " " << describe({focused});
    }

    // From the sidebar the keyboard stays there, on the row of the page
    // shown, which shows the ring.
    SidebarItem* inbox = content().sidebarItem(MainWindowDestination::inbox);
    SidebarItem* focus = content().sidebarItem(MainWindowDestination::focus);
    // The keyboard starts on the Inbox row while the shortcut asks for Focus, so staying in the
    // sidebar still means moving from one row to another.
    inbox->setFocus(Qt::TabFocusReason);
    QTest::keyClick(inbox, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::focus);
    EXPECT_EQ(window->window()->focusWidget(), focus);
    EXPECT_TRUE(WindowStyle::showsFocusRing(focus));
    // The ring has to leave the old row too; two rings would make it unclear where the keyboard
    // is.
    EXPECT_FALSE(WindowStyle::showsFocusRing(inbox));

    // After Ctrl+3 the keyboard is on a meeting, not on the list around them.
    settingsAndShortcut(3);
    // The list widget lies inside the page as well, so being within the page is not enough here:
    // the focus has to be on a row.
    QWidget* focused = window->window()->focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_NE(qobject_cast<MeetingRow*>(focused), nullptr) << describe({focused});
}

TEST_F(ContentViewTest, APageShortcutOnACompletedSessionLandsWhereOneKeyDiscardsNothing)
{
    makeFilledWindow();
    // The name is the thing that could be lost: the clear button beside it would wipe it with one
    // press.
    controller->focusTimer().setSessionName(QStringLiteral("Write the report"));
    controller->startFocus(now);
    // The fixture's clock is a plain value. Moving it on by 26 minutes and refreshing with it ends
    // the session without waiting; the ASSERT below confirms that 26 minutes were enough.
    now = now.addSecs(26 * 60);
    controller->refreshFocusState(now);
    ASSERT_EQ(controller->focusTimer().state(), TimerState::completed);
    auto* clear = test::find<WindowButton>(content().focusPage(), "mainFocusNameClearButton");
    // Makes sure the risky control is really there, as otherwise avoiding it would prove nothing.
    // isVisibleTo() asks relative to the page, so it does not matter whether the page itself is on
    // screen.
    ASSERT_TRUE(clear->isVisibleTo(content().focusPage()));

    // Passes through Settings and comes back, so the Focus page gets the keyboard from a page
    // change with the completed session already in place.
    settingsAndShortcut(1);
    QWidget* focused = window->window()->focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(content().focusPage()->isAncestorOf(focused)) << describe({focused});
    EXPECT_NE(focused, clear);
    // Tab still reaches the clear button.
    EXPECT_TRUE(test::tabStops(content().sidebarItem(MainWindowDestination::settings), content().focusPage())
                    .contains(clear));
    // Space presses whichever button has the focus, so this tries the harm directly: whatever
    // control was chosen, one key must leave the name alone.
    QTest::keyClick(focused, Qt::Key_Space);
    EXPECT_EQ(controller->focusTimer().sessionName(), "Write the report");
}

TEST_F(ContentViewTest, MeetingRequestsSelectTheirPages)
{
    makeWindow();
    showWindow();
    // A review without a particular meeting, in a window whose sidebar has no Meetings row. The
    // page is still reachable by request and explains itself with the unsupported message.
    controller->meetings().reviewMeeting(std::nullopt);
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::meetings);
    EXPECT_TRUE(test::find<QWidget>(&content(), "meetingsUnsupportedMessage")->isVisible());

    // A rise from 0 to 1 is the request; the selection follows at once, with no event loop in
    // between.
    controller->setMeetingNotesSettingsRequest(1);
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::settings);
    // Going back to 0 selects nothing.
    content().setSelectedDestination(MainWindowDestination::focus);
    // Clearing the request is a change of the same value, so a handler reacting to any change
    // would pull the user back to Settings here.
    controller->setMeetingNotesSettingsRequest(0);
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::focus);
}

TEST_F(ContentViewTest, EachSelectionOfMeetingsOrSettingsMakesANewPage)
{
    makeWindow();
    showWindow();
    // These two pages are made on selection, unlike a page that exists from the start, so code
    // that asks for them must expect null.
    EXPECT_EQ(content().page(MainWindowDestination::meetings), nullptr);
    EXPECT_EQ(content().page(MainWindowDestination::settings), nullptr);
    for (const MainWindowDestination destination : {MainWindowDestination::meetings, MainWindowDestination::settings}) {
        content().setSelectedDestination(destination);
        // A QPointer turns null when its object is destroyed, which lets the test watch the old
        // page without keeping it alive.
        QPointer<QWidget> first = content().page(destination);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isVisible());
        // Selecting it again while it shows keeps it.
        content().setSelectedDestination(destination);
        // Rebuilding a page that is already showing would throw away its scroll position and
        // keyboard focus.
        EXPECT_EQ(content().page(destination), first.data());

        content().setSelectedDestination(MainWindowDestination::focus);
        // The page is out of reach as soon as another is selected, even though the widget itself
        // is still waiting to be deleted.
        EXPECT_EQ(content().page(destination), nullptr);
        content().setSelectedDestination(destination);
        QWidget* second = content().page(destination);
        ASSERT_NE(second, nullptr);
        // Comparing the addresses means something because the first page has not been freed yet,
        // so the new one cannot have been given its memory.
        EXPECT_NE(second, first.data());
        EXPECT_TRUE(second->isVisible());
        // The page left behind goes once the event loop runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Null here proves that the page was destroyed and not just hidden or detached; otherwise
        // each visit would leave another page behind.
        EXPECT_TRUE(first.isNull());
    }
}

TEST_F(ContentViewTest, AQuickCaptureInTheWindowShowsTheInbox)
{
    // Set before the controller is made. With no capture panel to show, the quick capture has to
    // fall back to the main window.
    providesPanel = false;
    makeController();
    makeWindow();
    controller->start();
    // Nothing has shown the window up to this point, so its being visible below is the work of
    // this call.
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
    // The cases climb one step at a time: a session gives way to an inbox review, that to a
    // meeting review, and that to meeting-notes settings. Each later case sets the new request
    // together with a weaker one, so a wrong order shows up as the weaker one's page.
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
        // A fixture of its own for each case, so that no request or running session carries over
        // into the next.
        test::WindowFixture fixture;
        fixture.makeController();
        // Runs between making the controller and making the window, so the requests are already
        // pending when the window comes on screen and no live change announces them.
        c.arrange(fixture);
        fixture.makeWindow();
        // Starts on Meetings, so the first case can tell keeping the selection from falling back
        // to a default. The meeting-review case still tells something, since a winning inbox
        // review would have left this page.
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
    // The page alone cannot show which request won, because the meeting-notes one leads to
    // Settings too. The count back at 0 shows that this one was served.
    EXPECT_EQ(controller->settingsRequest(), 0);
}

TEST_F(ContentViewTest, ComingOnScreenCompletesASessionWhoseEndPassed)
{
    makeController();
    controller->startFocus(now);
    // The clock passes the end of the session while there is no window. Nothing here calls
    // refreshFocusState(), so the change to completed has to come from showing the window.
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
    // Closing must hide the window and not destroy it: the same window and content are used again
    // below, with their selection.
    window->window()->close();
    EXPECT_FALSE(window->window()->isVisible());
    controller->presentMainWindow();
    EXPECT_TRUE(window->window()->isVisible());
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::settings);
}

TEST_F(ContentViewTest, TheWindowFollowsTheDesktopAppearance)
{
    makeWindow();
    // The application palette is shared by the whole test process, so it is kept here and put back
    // at the end.
    const QPalette original = QApplication::palette();
    QApplication::setPalette(WindowStyle::windowPalette(ColorPalette::Appearance::dark));
    QApplication::processEvents();
    auto* title = test::find<QLabel>(&content(), "mainFocusPageTitle");
    EXPECT_EQ(ColorPalette::appearance(window->window()->palette()), ColorPalette::Appearance::dark);
    // The title is checked as well as the window, since a label holding colours of its own would
    // stay dark on dark.
    EXPECT_EQ(title->palette().color(QPalette::WindowText),
              WindowStyle::windowPalette(ColorPalette::Appearance::dark).color(QPalette::WindowText));
    QApplication::setPalette(original);
    QApplication::processEvents();
    // Going back is tested too: a window that had fixed its palette on the first change would not
    // follow the second. The appearances are compared because the window uses its own palette, not
    // the desktop's.
    EXPECT_EQ(ColorPalette::appearance(window->window()->palette()), ColorPalette::appearance(original));
}

TEST_F(ContentViewTest, AControlTakingTheKeyboardOnAScrolledPageIsScrolledIntoView)
{
    makeFilledWindow();
    // Starts at now and so comes first in the list, which is the row that `showDetailAtEnd`
    // clicks.
    addLongMeeting(QStringLiteral("Long review"), 0);
    addSession(QStringLiteral("Planning"), 25, 400);
    addSession(QStringLiteral("Reading"), 25, 500);
    // A window lower than its usual least height, as a larger type would
    // make it for the pages: every page scrolls.
    content().setMinimumHeight(420);
    // Both minimums have to come down before the resize, which would otherwise be held at the
    // window's usual least height of 560.
    window->window()->setMinimumHeight(420);
    window->window()->resize(640, 420);
    QApplication::processEvents();

    // The scroll position is set on each call because selecting Settings after another page builds
    // a new one. The event loop runs first, so that the scroll bar has its range before it is
    // used.
    const auto showSettingsAt = [this](bool atEnd) {
        content().setSelectedDestination(MainWindowDestination::settings);
        QApplication::processEvents();
        QScrollBar* bar = settingsView()->verticalScrollBar();
        // A page that fits has a maximum of 0, and then no control could be out of view and the
        // case would pass without testing anything.
        ASSERT_GT(bar->maximum(), 0);
        bar->setValue(atEnd ? bar->maximum() : 0);
    };
    const auto showDetailAtEnd = [this] {
        content().setSelectedDestination(MainWindowDestination::meetings);
        QApplication::processEvents();
        content().meetingsPage()->list()->rows().front()->click();
        QApplication::processEvents();
        ASSERT_NE(content().meetingsPage()->detail(), nullptr);
        auto* area = test::find<QScrollArea>(content().meetingsPage()->detail(), "meetingDetailScrollArea");
        QScrollBar* bar = area->verticalScrollBar();
        // The range depends on the long transcript; the detail of a meeting without one might fit
        // and leave nothing to scroll.
        ASSERT_GT(bar->maximum(), 0);
        bar->setValue(bar->maximum());
    };
    SidebarItem* focusRow = content().sidebarItem(MainWindowDestination::focus);
    SidebarItem* settingsRow = content().sidebarItem(MainWindowDestination::settings);

    struct Case {
        const char* name;
        std::function<void()> arrange;
        /// Moves the keyboard; returns where it should be, when that is known.
        std::function<QWidget*()> act;
    };
    // Each case first scrolls the page so that the control about to get the keyboard is likely out
    // of view, at the far end, then moves the keyboard there in a different way.
    const std::vector<Case> cases{
        {"Tab from the sidebar onto Settings scrolled to its end", [&] { showSettingsAt(true); },
         [&]() -> QWidget* {
             // Settings is the last sidebar row, so one Tab from it enters the page at its first
             // control, which lies above the part in view.
             settingsRow->setFocus(Qt::TabFocusReason);
             QTest::keyClick(settingsRow, Qt::Key_Tab);
             return nullptr;
         }},
        {"Shift+Tab from the sidebar onto Settings at its top", [&] { showSettingsAt(false); },
         [&]() -> QWidget* {
             // Focus is the first sidebar row, so going backwards wraps round to the end of the
             // page, where the hide button is, below the part in view.
             focusRow->setFocus(Qt::TabFocusReason);
             QTest::keyClick(focusRow, Qt::Key_Backtab, Qt::ShiftModifier);
             return settingsView()->hideButton();
         }},
        {"assistive technology focusing Hide Lirva with Settings at its top", [&] { showSettingsAt(false); },
         [&]() -> QWidget* {
             // This sets the focus without a Tab key press, so scrolling that was tied to key
             // handling alone would miss it.
             QAccessible::queryAccessibleInterface(settingsView()->hideButton())
                 ->actionInterface()
                 ->doAction(QAccessibleActionInterface::setFocusAction());
             return settingsView()->hideButton();
         }},
        {"Tab from the sidebar onto a meeting's detail scrolled to its end", showDetailAtEnd,
         [&]() -> QWidget* {
             settingsRow->setFocus(Qt::TabFocusReason);
             QTest::keyClick(settingsRow, Qt::Key_Tab);
             return nullptr;
         }},
        {"Shift+Tab from the sidebar onto a meeting's detail at its end", showDetailAtEnd,
         [&]() -> QWidget* {
             focusRow->setFocus(Qt::TabFocusReason);
             QTest::keyClick(focusRow, Qt::Key_Backtab, Qt::ShiftModifier);
             return nullptr;
         }},
        {"Ctrl+1 onto the Focus page scrolled to its end",
         [&] {
             content().setSelectedDestination(MainWindowDestination::focus);
             QApplication::processEvents();
             QScrollBar* bar = content().focusPage()->verticalScrollBar();
             ASSERT_GT(bar->maximum(), 0);
             bar->setValue(bar->maximum());
         },
         [&]() -> QWidget* {
             // The helper goes to Settings and comes back by shortcut, so the keyboard enters the
             // scrolled page from another page and not from the sidebar.
             settingsAndShortcut(1);
             return nullptr;
         }},
    };
    for (const Case& c : cases) {
        c.arrange();
        QApplication::processEvents();
        QWidget* expected = c.act();
        QWidget* focused = window->window()->focusWidget();
        ASSERT_NE(focused, nullptr) << c.name;
        EXPECT_TRUE(content().page(content().selectedDestination())->isAncestorOf(focused))
            << c.name << ": " << describe({focused});
        // Null means that the case does not fix the control; being inside the page and in view is
        // then all that is asked.
        if (expected) {
            EXPECT_EQ(focused, expected) << c.name << ": " << describe({focused});
        }
        std::string where;
        // Polled because the scroll may follow the focus change in a later turn of the event loop.
        // On failure `where` holds the last place seen.
        EXPECT_TRUE(test::waitUntil([&] { return liesInView(focused, &where); }))
            << c.name << ": " << describe({focused}) << " at " << where;
        // Leaves for Inbox so that the next case selects its page afresh instead of finding it
        // still open.
        content().setSelectedDestination(MainWindowDestination::inbox);
    }
}

TEST_F(ContentViewTest, AScrolledPageStaysWhereTheReaderLeftItWhenTheKeyboardComesBack)
{
    makeFilledWindow();
    addLongMeeting(QStringLiteral("Long review"), 0);
    window->window()->resize(640, 560);
    QApplication::processEvents();
    SidebarItem* settingsRow = content().sidebarItem(MainWindowDestination::settings);
    /// Runs the event loop until the area has held its place through many
    /// rounds of posted events and zero timers.
    const auto rest = [](QAbstractScrollArea* area) {
        // The result is the settled position, so the function serves both to wait and to read.
        // Comparing it before and after shows a late scroll that a single read would miss.
        QScrollBar* bar = area->verticalScrollBar();
        int value = bar->value();
        // Twenty unchanged rounds in a row count as rest, and any move starts the count again: a
        // move seen in round 5 means that the loop ends after round 25 at the earliest. The limit
        // of 2000 ends it if the bar never settles.
        for (int still = 0, round = 0; still < 20 && round < 2000; ++round) {
            QApplication::processEvents();
            still = bar->value() == value ? still + 1 : 0;
            value = bar->value();
        }
        return value;
    };
    const auto comeBack = [&] {
        // The offscreen platform gives the window back nothing by itself.
        window->window()->activateWindow();
        ASSERT_TRUE(test::waitUntil([&] { return window->window()->isActiveWindow(); }));
    };

    struct Page {
        const char* name;
        /// Shows the page, puts the keyboard on a control at the top of its
        /// scrolling area and returns the area.
        std::function<QAbstractScrollArea*()> show;
    };
    // Both entries leave the keyboard on a control inside the scrolling area, because the fault to
    // catch is the page jumping back to that control when the window regains the keyboard.
    const std::vector<Page> pages{
        {"Settings",
         [&]() -> QAbstractScrollArea* {
             content().setSelectedDestination(MainWindowDestination::settings);
             QApplication::processEvents();
             settingsRow->setFocus(Qt::TabFocusReason);
             QTest::keyClick(settingsRow, Qt::Key_Tab);
             return settingsView();
         }},
        {"a meeting's detail",
         [&]() -> QAbstractScrollArea* {
             content().setSelectedDestination(MainWindowDestination::meetings);
             QApplication::processEvents();
             content().meetingsPage()->list()->rows().front()->click();
             QApplication::processEvents();
             auto* area = test::find<QScrollArea>(content().meetingsPage()->detail(), "meetingDetailScrollArea");
             // Tab on into the detail's scrolling area.
             settingsRow->setFocus(Qt::TabFocusReason);
             // The detail may have stops ahead of its scrolling area, so the number of Tabs is not
             // fixed. The first look finds the sidebar row, so at least one Tab is sent; 20 is the
             // limit, and the caller checks that the keyboard arrived.
             for (int step = 0; step < 20; ++step) {
                 QWidget* focused = window->window()->focusWidget();
                 if (focused && area->viewport()->isAncestorOf(focused)) {
                     break;
                 }
                 QTest::keyClick(focused, Qt::Key_Tab);
             }
             return area;
         }},
    };
    struct Return {
        const char* name;
        std::function<void()> takeAndGiveBack;
    };
    const std::vector<Return> returns{
        {"another window",
         [&] {
             // Lives on the stack of this step and is closed before the window is activated again,
             // so that nothing competes for the keyboard on the way back.
             QWidget other;
             auto* field = new QLineEdit(&other);
             other.show();
             other.activateWindow();
             field->setFocus();
             // The keyboard has to have truly left the main window; otherwise coming back would be
             // no event at all and the test would pass for nothing.
             ASSERT_TRUE(test::waitUntil([&] { return other.isActiveWindow(); }));
             other.close();
             comeBack();
         }},
        {"a dialog of the window",
         [&] {
             QDialog dialog(window->window());
             WindowStyle::styleDialog(&dialog, window->window());
             auto* done = new QPushButton(QStringLiteral("Done"), &dialog);
             dialog.open();
             dialog.activateWindow();
             done->setFocus();
             ASSERT_TRUE(test::waitUntil([&] { return dialog.isActiveWindow(); }));
             // Escape rejects a QDialog, which hides it during the key press, so the next check
             // needs no wait.
             QTest::keyClick(done, Qt::Key_Escape);
             ASSERT_FALSE(dialog.isVisible());
             comeBack();
         }},
    };
    // Two pages and two ways of losing the keyboard give four runs, each on a newly selected page.
    for (const Page& page : pages) {
        for (const Return& back : returns) {
            const std::string name = std::string(page.name) + " and " + back.name;
            QAbstractScrollArea* area = page.show();
            ASSERT_NE(area, nullptr) << name;
            QWidget* control = window->window()->focusWidget();
            ASSERT_TRUE(control && area->viewport()->isAncestorOf(control)) << name << ": " << describe({control});
            // Lets the scrolling caused by Tab finish first, so that it cannot mix with the
            // wheel's.
            rest(area);
            QScrollBar* bar = area->verticalScrollBar();
            ASSERT_GT(bar->maximum(), 0) << name;
            // The wheel moves the page on, the keyboard stays.
            for (int notch = 0; notch < 6 && bar->value() < bar->maximum() / 2; ++notch) {
                // An angle of -120 is one wheel notch downwards. Sending stops after six notches
                // or once the bar has passed half its range, so with a maximum of 1000 it stops at
                // 500 or beyond.
                QWheelEvent wheel(QPointF(area->viewport()->rect().center()),
                                  QPointF(area->viewport()->mapToGlobal(area->viewport()->rect().center())), QPoint(),
                                  QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(area->viewport(), &wheel);
            }
            const int scrolled = rest(area);
            // A position of 0 would be the same as a jump back to the top, where the control is,
            // and the comparison below could not tell them apart.
            ASSERT_GT(scrolled, 0) << name;
            back.takeAndGiveBack();
            EXPECT_TRUE(test::waitUntil([&] { return control->hasFocus(); })) << name;
            // Settling again before comparing catches a jump that comes some turns after the focus
            // has returned.
            EXPECT_EQ(rest(area), scrolled) << name;
            // Leaving the page makes the next run start on a new one at its top, not at the place
            // the wheel left.
            content().setSelectedDestination(MainWindowDestination::inbox);
            QApplication::processEvents();
        }
    }
}

TEST_F(ContentViewTest, TabWalksTheMeetingsInListOrderBeyondTheRowsInView)
{
    makeFilledWindow();
    QStringList titles;
    // Each meeting starts a minute before the last: Meeting 0 one minute ago, Meeting 23
    // twenty-four minutes ago. The titles are therefore collected newest first, the order expected
    // of the list.
    for (int index = 0; index < 24; ++index) {
        const QString title = QStringLiteral("Meeting %1").arg(index);
        context().insert(Meeting::make(QUuid::createUuid(), title, std::nullopt, std::nullopt,
                                       now.addSecs(-60LL * (index + 1)), MeetingState::ready, false));
        titles << title;
    }
    ASSERT_TRUE(context().save().has_value());
    // The two meetings of the filled window started an hour ago.
    titles << QStringLiteral("Weekly planning") << QStringLiteral("Design review");
    content().setSelectedDestination(MainWindowDestination::meetings);
    QApplication::processEvents();
    MeetingListView* list = content().meetingsPage()->list();
    // The list has rows for just a part of its 26 meetings. That is the point of the test: Tab has
    // to go on where no row widget exists yet.
    ASSERT_LT(list->rows().size(), static_cast<std::size_t>(titles.size())) << "the list should scroll";

    // The list itself is no stop: from the sidebar the first meeting is.
    SidebarItem* settingsRow = content().sidebarItem(MainWindowDestination::settings);
    settingsRow->setFocus(Qt::TabFocusReason);
    QTest::keyClick(settingsRow, Qt::Key_Tab);
    QStringList visited;
    // The walk ends when the focus leaves the rows; 60 is well above the 26 meetings and bounds it
    // if Tab goes round within the list.
    for (int step = 0; step < 60; ++step) {
        auto* row = qobject_cast<MeetingRow*>(window->window()->focusWidget());
        if (!row) {
            break;
        }
        // Titles are noted and not widgets, because a row can be given another meeting as the list
        // scrolls.
        visited << row->meeting()->title.get();
        std::string where;
        EXPECT_TRUE(test::waitUntil([&] { return liesInView(row, &where); })) << visited.back().toStdString() << where;
        EXPECT_TRUE(WindowStyle::showsFocusRing(row));
        QTest::keyClick(row, Qt::Key_Tab);
    }
    // The two filled-window meetings share a start: their order is the store's.
    EXPECT_EQ(visited.mid(0, 24), titles.mid(0, 24));
    // The count covers the last two meetings as well, whose order is left open, and would also
    // show a meeting visited twice.
    EXPECT_EQ(visited.size(), titles.size());

    // The arrow keys walk back up, and Shift+Tab before the first meeting
    // leaves the list.
    auto* last = qobject_cast<MeetingRow*>(list->rows().back());
    last->setFocus(Qt::TabFocusReason);
    const QString lastTitle = last->meeting()->title.get();
    // The check compares places in `titles`, so one step up must be the meeting directly before
    // this one, whichever row shows it.
    QTest::keyClick(last, Qt::Key_Up);
    auto* above = qobject_cast<MeetingRow*>(window->window()->focusWidget());
    ASSERT_NE(above, nullptr);
    EXPECT_EQ(titles.indexOf(above->meeting()->title.get()), titles.indexOf(lastTitle) - 1);

    // Back at the top, the front row is the first meeting; after the walk the front row was some
    // later one.
    list->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    MeetingRow* first = list->rows().front();
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(qobject_cast<MeetingRow*>(window->window()->focusWidget()), nullptr)
        << describe({window->window()->focusWidget()});

    // Scrolled away, the meeting with the keyboard hands it to one in view.
    first->setFocus(Qt::TabFocusReason);
    // Takes the list to its other end while the first row has the keyboard, so that row's meeting
    // is no longer in view.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QApplication::processEvents();
    auto* kept = qobject_cast<MeetingRow*>(window->window()->focusWidget());
    // Hiding or reusing the row without passing the focus on would leave the keyboard on nothing
    // or outside the list.
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->isVisible());
}

TEST_F(ContentViewTest, ReturnActivatesTheFocusedButtonOrRowAsSpaceDoes)
{
    makeFilledWindow();
    struct Case {
        const char* name;
        /// Shows the control and returns it.
        std::function<QAbstractButton*()> control;
        Qt::Key key;
        std::function<bool()> acted;
    };
    // The order matters, as later cases use what earlier ones opened: the meeting row opens the
    // detail that the back button then leaves, and the history button opens the sheet that Done
    // closes.
    const std::vector<Case> cases{
        {"a sidebar row", [&] { return content().sidebarItem(MainWindowDestination::inbox); }, Qt::Key_Return,
         [&] { return content().selectedDestination() == MainWindowDestination::inbox; }},
        {"a sidebar row by the keypad's Enter", [&] { return content().sidebarItem(MainWindowDestination::settings); },
         Qt::Key_Enter, [&] { return content().selectedDestination() == MainWindowDestination::settings; }},
        {"a filter chip",
         [&] {
             content().setSelectedDestination(MainWindowDestination::inbox);
             return test::find<ChipToggle>(content().inboxPage(), "inboxFilterTodo");
         },
         Qt::Key_Return, [&] { return controller->inbox().filter() == InboxFilter::todo; }},
        {"a meeting row",
         [&] {
             content().setSelectedDestination(MainWindowDestination::meetings);
             QApplication::processEvents();
             return static_cast<QAbstractButton*>(content().meetingsPage()->list()->rows().front());
         },
         Qt::Key_Return, [&] { return content().meetingsPage()->detail() != nullptr; }},
        {"a window button: back to the list",
         [&]() -> QAbstractButton* {
             QWidget* detail = content().meetingsPage()->detail();
             // Null if the case before did not open the detail; the ASSERT in the loop then names
             // this case instead of the search running on nothing.
             return detail ? test::find<QAbstractButton>(detail, "meetingBackButton") : nullptr;
         },
         Qt::Key_Return, [&] { return content().meetingsPage()->isShowingList(); }},
        {"a button opening the history sheet",
         [&] {
             content().setSelectedDestination(MainWindowDestination::focus);
             return test::find<SectionHeading>(content().focusPage(), "mainSessionHistoryButton")->actionButton();
         },
         Qt::Key_Return, [&] { return content().focusPage()->isHistoryPresented(); }},
        {"the sheet's Done",
         [&]() -> QAbstractButton* {
             QWidget* sheet = content().focusPage()->historySheet();
             // As with the back button, a sheet that failed to open is reported as a missing
             // control.
             return sheet ? test::find<QAbstractButton>(sheet, "mainSessionHistoryDoneButton") : nullptr;
         },
         Qt::Key_Return, [&] { return !content().focusPage()->isHistoryPresented(); }},
    };
    for (const Case& c : cases) {
        QApplication::processEvents();
        // Fetched just before use, since the call itself may change the page and the control may
        // not have existed earlier.
        QAbstractButton* control = c.control();
        ASSERT_NE(control, nullptr) << c.name;
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(test::waitUntil([&] { return control->hasFocus(); })) << c.name;
        // Enter on the keypad arrives with its own key code and the keypad modifier, so a button
        // that handles Return alone would miss it.
        QTest::keyClick(control, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // Polled, as the effect may need further turns of the event loop, for example to open or
        // close the sheet.
        EXPECT_TRUE(test::waitUntil(c.acted)) << c.name;
    }

    // A switch is left to Space: Return flips no setting. The sheet took
    // the window's keyboard with it: the window gets it back first, so the
    // keys reach the switch.
    content().setSelectedDestination(MainWindowDestination::settings);
    QApplication::processEvents();
    window->window()->activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return window->window()->isActiveWindow(); }));
    const auto switches = settingsView()->findChildren<SettingsSwitch*>();
    // A disabled switch can take neither the focus nor the keys, and would make the Return check
    // pass without meaning.
    const auto enabled =
        std::find_if(switches.begin(), switches.end(), [](SettingsSwitch* candidate) { return candidate->isEnabled(); });
    ASSERT_NE(enabled, switches.end());
    SettingsSwitch* toggle = *enabled;
    toggle->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return toggle->hasFocus(); }));
    // hasFocus() and the application's focus widget are both checked, so that a silent Return
    // below cannot be put down to the key going elsewhere.
    ASSERT_EQ(QApplication::focusWidget(), toggle);
    // Counts requests and not the shown value, so the test does not depend on whether the setting
    // is then accepted.
    QSignalSpy requests(toggle, &SettingsSwitch::valueRequested);
    QTest::keyClick(toggle, Qt::Key_Return);
    EXPECT_EQ(requests.count(), 0);
    QTest::keyClick(toggle, Qt::Key_Space);
    // The spy has counted since before Return, so exactly 1 also says that the Space press and
    // release together ask once.
    EXPECT_EQ(requests.count(), 1);
}

TEST_F(ContentViewTest, FocusRingsStandOutThreeToOneFromWhatTheyCover)
{
    makeFilledWindow();
    content().setSelectedDestination(MainWindowDestination::inbox);
    QApplication::processEvents();
    // Kept for the end of the test, because the loop changes the palette of the whole application.
    const QPalette original = QApplication::palette();
    for (const auto appearance : {ColorPalette::Appearance::light, ColorPalette::Appearance::dark}) {
        QApplication::setPalette(WindowStyle::windowPalette(appearance));
        QApplication::processEvents();
        // Read from the window after the change, so the contrast is measured against the
        // background of the appearance being tested.
        const QColor backdrop = window->window()->palette().color(QPalette::Window);
        // Fetched again for each appearance, so the test does not rely on the rows outliving the
        // palette change.
        InboxItemRow* row = content().inboxPage()->rows().front();
        const std::vector<std::pair<const char*, QWidget*>> controls{
            {"a sidebar row", content().sidebarItem(MainWindowDestination::focus)},
            {"a row's completion button", static_cast<QWidget*>(row->completionButton())},
            {"a row's More actions", static_cast<QWidget*>(row->actionsButton())},
            {"a filter chip", test::find<ChipToggle>(content().inboxPage(), QStringLiteral("inboxFilterIdea"))},
        };
        for (const auto& [name, control] : controls) {
            // As a Tab key press leaves it.
            control->setFocus(Qt::TabFocusReason);
            // setFocus() with a Tab reason does not mark the window as driven by keyboard; the key
            // press would do that. Without the mark the ring would not show.
            window->window()->setAttribute(Qt::WA_KeyboardFocusChange);
            ASSERT_TRUE(WindowStyle::showsFocusRing(control)) << name;
            // Asks for at least as many pixels of 3 to 1 contrast as the control is wide: 200 for
            // a row of 200. A ring running round the control has more than that, while a few stray
            // pixels do not reach it.
            EXPECT_GE(test::pixelsContrastingByFocus(control, 3.0, backdrop), control->width())
                << name << (appearance == ColorPalette::Appearance::dark ? " (dark)" : " (light)");
        }
    }
    // Put back so that tests running later in this process see the desktop's own colours.
    QApplication::setPalette(original);
    QApplication::processEvents();
}

}  // namespace
