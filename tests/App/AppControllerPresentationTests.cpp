// What the notch shows, its sizes, and how hover opens and closes it.

#include "App/AppController.hpp"

#include "ControllerFixture.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace lirva;
using test::spin;
using test::waitUntil;

namespace {

// These tests put the controller into a state through focus, capture, meeting and pointer calls,
// then compare notchPresentation() with what the recording panel was handed. Several states can
// hold at once, and the presentation is the one that ranks highest. Hover works with real but very
// short delays: waitUntil() is used where a change must come, and spin() outlasts the delay where
// none may come. start() has to run first, because the controller and the panel pointer are null
// until then.
class PresentationTest : public ::testing::Test, protected test::ControllerFixture {
protected:
    std::unique_ptr<ObjectStore> store = openStore();
    std::unique_ptr<AppController> controller;
    test::RecordingNotchPanel* panel = nullptr;

    void start(AppController::Delays delays = {0.03, 0.06, 2.0, 0.05})
    {
        controller = makeController(delays);
        controller->configure(store->mainContext());
        controller->start();
        // The pointer is borrowed from panels, which keeps ownership. It stays null if starting
        // created no panel.
        panel = panels.empty() ? nullptr : panels.front().get();
    }
};

TEST_F(PresentationTest, TheFirstRuleThatHoldsWins)
{
    start();
    meetings->setRecordingNow(true);
    controller->startFocus(now);
    // The session is running too, so this shows that a recording ranks above focus.
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::compactRecording);

    meetings->setRecordingNow(false);
    controller->pauseFocus(now.addSecs(5));
    // A paused session still occupies the notch. Only completing or ending it gives the place up.
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::compactFocus);

    controller->resumeFocus(now.addSecs(6));
    now = now.addSecs(3600);
    // The session was paused for one second, so it ends 1501 seconds after its start. The clock is
    // now well past that, and the refresh completes it.
    controller->refreshFocusState(now);
    EXPECT_EQ(controller->focusTimer().state(), TimerState::completed);
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::idleTarget);

    meetings->setPrompt(CallApp{"us.zoom.xos", "Zoom", 7});
    controller->selectExpandedTab(ExpandedNotchTab::home, false);
    // The call prompt is already set but stays hidden behind the open tabs. Collapsing them below
    // brings it out.
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::expandedTabs);
    controller->collapseNotch();
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::callPrompt);
    // Showing the prompt also schedules its dismissal, so that it does not stay up for good.
    EXPECT_GT(meetings->promptDismissalsScheduled, 0);

    // A confirmation in the notch beats tabs, capture and prompt.
    controller->showQuickCapture();
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::expandedCapture);
    controller->inbox().setDraft("hello");
    ASSERT_TRUE(controller->submitQuickCapture(now));
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::captureSaved);
}

TEST_F(PresentationTest, EveryRefreshIsHandedToThePanel)
{
    start();
    const auto before = panel->presented.size();
    controller->refreshNotchPresentation();
    controller->refreshNotchPresentation();
    // Nothing changed between the two refreshes, yet both are handed on. The panel has to cope
    // with being given the same presentation again.
    EXPECT_EQ(panel->presented.size(), before + 2);
    EXPECT_EQ(panel->presented.back(), NotchPresentation::idleTarget);
}

TEST_F(PresentationTest, ContentSizesTakeOnlyCurrentWholeMeasurements)
{
    start();
    // These are the sizes used before anything was measured. Only the height is replaced by a
    // measurement, the width stays.
    EXPECT_EQ(controller->notchContentSize(NotchPresentation::expandedTabs), QSizeF(400, 250));
    EXPECT_EQ(controller->notchContentSize(NotchPresentation::callPrompt), QSizeF(300, 76));
    EXPECT_EQ(controller->notchContentSize(NotchPresentation::compactMedia), QSizeF(300, 40));

    controller->expandNotch(false);
    ASSERT_EQ(controller->notchPresentation(), NotchPresentation::expandedTabs);
    const auto before = panel->presented.size();
    // Heights are rounded up to whole points, 180.2 to 181, so the content is not cut off. A
    // changed height is presented again once.
    controller->recordMeasuredNotchHeight(180.2, NotchPresentation::expandedTabs);
    EXPECT_EQ(controller->notchContentSize(NotchPresentation::expandedTabs), QSizeF(400, 181));
    EXPECT_EQ(panel->presented.size(), before + 1);

    // 180.9 also rounds up to 181 and so changes nothing. Zero, negative, infinite and NaN heights
    // are not usable sizes and are dropped.
    for (qreal ignored : {180.9, 0.0, -1.0, std::numeric_limits<qreal>::infinity(), std::nan("")}) {
        controller->recordMeasuredNotchHeight(ignored, NotchPresentation::expandedTabs);
    }
    // The tabs are showing, so a measurement for the capture view is out of date and its height
    // stays at 76.
    controller->recordMeasuredNotchHeight(90, NotchPresentation::expandedCapture);
    EXPECT_EQ(controller->notchContentSize(NotchPresentation::expandedTabs), QSizeF(400, 181));
    EXPECT_EQ(controller->notchContentSize(NotchPresentation::expandedCapture), QSizeF(300, 76));
    EXPECT_EQ(panel->presented.size(), before + 1);
}

TEST_F(PresentationTest, WingWidthsFollowTheirLabels)
{
    start();
    EXPECT_EQ(controller->notchWingWidth(NotchPresentation::compactMedia), 40);
    EXPECT_EQ(controller->notchWingWidth(NotchPresentation::idleTarget), 125);
    EXPECT_EQ(controller->notchWingWidth(NotchPresentation::expandedTabs), 125);
    // "25:00" measures 5 × 7 + 16 = 51 with the fixture's measure.
    EXPECT_EQ(controller->notchWingWidth(NotchPresentation::compactFocus), 51);
    EXPECT_EQ(controller->notchWingWidth(NotchPresentation::compactRecording), 65);
}

TEST_F(PresentationTest, RemainingTimeTextNeverWrapsMinutes)
{
    start();
    // The first value is a length in seconds, divided by 60 below to get the minutes typed. 5400
    // gives 90 and must read 90:00, not an hour and a half.
    const std::pair<qint64, const char*> cases[] = {{0, "00:00"}, {1500, "25:00"}, {5400, "90:00"}, {86400, "1440:00"}};
    for (const auto& [minutesTimesSixty, text] : cases) {
        controller->focusTimer().setCustomMinutes(QString::number(minutesTimesSixty / 60));
        controller->focusTimer().selectCustomDuration();
        EXPECT_EQ(controller->remainingFocusTimeText(), QString::fromLatin1(text));
    }
}

TEST_F(PresentationTest, HoverExpandsOnlyWhenThePointerStays)
{
    start();
    controller->pointerEnteredNotch();
    // Leaving at once must cancel the pending expansion. The spin() after it lasts longer than the
    // hover delay, so a leftover expansion would show.
    controller->pointerExitedNotch();
    spin(80);
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::idleTarget);

    controller->startFocus(now);
    controller->pointerEnteredNotch();
    ASSERT_TRUE(waitUntil([&] { return controller->notchPresentation() == NotchPresentation::expandedTabs; }));
    // With a session running, hovering opens the focus tab.
    EXPECT_EQ(controller->selectedExpandedTab(), ExpandedNotchTab::focus);
    // Hovering must not take the keyboard from the application in use, so there is no key request
    // and nothing to activate again.
    EXPECT_EQ(panel->keyRequests, 0);
    EXPECT_TRUE(workspace->activated.empty());
}

TEST_F(PresentationTest, LeavingTheTabsCollapsesThemUnlessTextEntryHoldsThem)
{
    start();
    controller->expandNotch(false);
    controller->pointerEnteredNotch();
    controller->pointerExitedNotch();
    ASSERT_TRUE(waitUntil([&] { return controller->notchPresentation() == NotchPresentation::idleTarget; }));

    // Back in before the wait ends: no collapse.
    controller->expandNotch(false);
    controller->pointerExitedNotch();
    // Coming back has to cancel the collapse begun by the exit. The wait that follows is longer
    // than the collapse delay.
    controller->pointerEnteredNotch();
    spin(120);
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::expandedTabs);

    // A text field holds the notch open; losing the keyboard on the focus
    // tab lets it close.
    controller->selectExpandedTab(ExpandedNotchTab::focus, false);
    controller->setTextEntryActive(true);
    controller->pointerExitedNotch();
    spin(120);
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::expandedTabs);
    // The pointer left earlier and no new exit follows, so giving up text entry must itself start
    // the collapse.
    controller->setTextEntryActive(false);
    ASSERT_TRUE(waitUntil([&] { return controller->notchPresentation() == NotchPresentation::idleTarget; }));

    // On the home tab losing the keyboard schedules nothing.
    controller->selectExpandedTab(ExpandedNotchTab::home, false);
    controller->setTextEntryActive(true);
    // The pointer is still outside, as on the focus tab above, but here the end of text entry must
    // not close anything.
    controller->setTextEntryActive(false);
    spin(120);
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::expandedTabs);
}

TEST_F(PresentationTest, APanelWorkedFromTheKeyboardStaysOpenAndOneWorkedByThePointerCloses)
{
    start();
    const auto collapsed = [&] { return controller->notchPresentation() == NotchPresentation::idleTarget; };

    // A click on a tab gave the panel the keyboard, but nobody works it from
    // the keyboard: leaving closes it.
    controller->pointerEnteredNotch();
    controller->selectExpandedTab(ExpandedNotchTab::media, true);
    // The panel did ask for the keyboard. Holding it is not enough to stay open; only the flag set
    // further down does that.
    ASSERT_EQ(panel->keyRequests, 1);
    controller->pointerExitedNotch();
    ASSERT_TRUE(waitUntil(collapsed));

    // Worked from the keyboard, it stays open wherever the pointer goes.
    controller->selectExpandedTab(ExpandedNotchTab::home, true);
    controller->setNotchWorkedFromKeyboard(true);
    controller->pointerEnteredNotch();
    controller->pointerExitedNotch();
    spin(120);
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::expandedTabs);

    // Once it no longer is, the pointer's absence closes it.
    controller->setNotchWorkedFromKeyboard(false);
    EXPECT_TRUE(waitUntil(collapsed));
}

TEST_F(PresentationTest, TheConfirmationIsNotCollapsedByLeaving)
{
    // Compared with the defaults, the second delay is shorter and the last one longer. A collapse
    // caused by leaving would then fall due within the spin() below, while the confirmation is
    // still up.
    start({0.03, 0.03, 2.0, 0.2});
    controller->showQuickCapture();
    controller->inbox().setDraft("a thought");
    ASSERT_TRUE(controller->submitQuickCapture(now));
    ASSERT_EQ(controller->notchPresentation(), NotchPresentation::captureSaved);
    controller->pointerEnteredNotch();
    controller->pointerExitedNotch();
    spin(80);
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::captureSaved);
    // The confirmation does go away, but by its own delay and not because the pointer left.
    ASSERT_TRUE(waitUntil([&] { return controller->notchPresentation() == NotchPresentation::idleTarget; }));
}

TEST_F(PresentationTest, HidingAndRevealingTheApplication)
{
    start();
    controller->expandNotch(true);
    controller->hideLirva();
    // Hiding also closes the open tabs, so revealing does not bring back an old page.
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::idleTarget);
    EXPECT_EQ(panel->hiddenCalls.back(), true);
    EXPECT_EQ(workspace->hides, 1);
    controller->revealIfHidden();
    EXPECT_EQ(panel->hiddenCalls.back(), false);
    EXPECT_EQ(workspace->unhides, 1);
}

TEST_F(PresentationTest, ExpandingWithTheKeyboardRemembersTheApplicationInFront)
{
    start();
    controller->expandNotch(true);
    EXPECT_EQ(panel->keyRequests, 1);
    // The application in front is noted when the panel takes the keyboard, because collapsing has
    // to give it back to that one.
    EXPECT_EQ(controller->previouslyActiveApplication(), workspace->frontmost);
    controller->collapseNotch();
    ASSERT_EQ(workspace->activated.size(), 1u);
    EXPECT_EQ(workspace->activated[0].processIdentifier, 4242);
    // Forgotten once it has been activated. Otherwise the second collapse below would pull that
    // application forward again.
    EXPECT_FALSE(controller->previouslyActiveApplication().has_value());

    // A plain collapse with nothing open and no flag leaves things alone.
    workspace->activated.clear();
    controller->collapseNotch();
    EXPECT_TRUE(workspace->activated.empty());
}

TEST_F(PresentationTest, StartingMeetingNotesWithoutTheFeatureOpensTheMeetingsPage)
{
    start();
    int presented = 0;
    // Counts the request in place of opening a real window.
    controller->presentMainWindow = [&] { ++presented; };
    controller->startMeetingNotes();
    // The request for the meetings page, the main window and the activation of the application
    // must come together, once each, or the page would open unseen.
    EXPECT_EQ(meetings->meetingReviewRequest(), 1);
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(workspace->selfActivations, 1);
}

}  // namespace
