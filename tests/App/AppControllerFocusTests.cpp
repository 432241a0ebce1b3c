// Focus actions, the tick, and the completion notification.

#include "App/AppController.hpp"

#include "ControllerFixture.hpp"

#include <gtest/gtest.h>

using namespace lirva;
using test::spin;
using test::waitUntil;

namespace {

// These tests drive an AppController over the fixture's fakes and check that focus commands, the
// pending completion notification and the focus tick agree with each other. Each test calls
// start() first, which stores the setting, builds the controller, attaches the store and waits for
// the permission check. Times are passed in explicitly or read from the fixture's now, so moving
// now stands in for waiting. The notifier answers a scheduling later, and spin() lets that answer
// arrive; leaving spin() out between two commands is how a test makes them overlap.
class FocusActionsTest : public ::testing::Test, protected test::ControllerFixture {
protected:
    std::unique_ptr<ObjectStore> store = openStore();
    std::unique_ptr<AppController> controller;

    void start(bool notifications = true)
    {
        // The setting is stored before the controller is built, so the first permission check
        // already works from it.
        defaults->set("completionNotificationsEnabled", notifications);
        controller = makeController();
        controller->configure(store->mainContext());
        controller->start();
        // The check answers asynchronously. Without this wait a test could still see the checking
        // state, and a later answer would change it midway.
        ASSERT_TRUE(waitUntil([&] {
            return controller->completionNotificationState() != CompletionNotificationState::checking;
        }));
    }
};

TEST_F(FocusActionsTest, StartPauseAndResumeKeepOneNotificationInStep)
{
    start();
    EXPECT_EQ(controller->completionNotificationState(), CompletionNotificationState::enabled);
    controller->startFocus(now);
    EXPECT_EQ(notifier->scheduled, 1);
    // No duration was chosen, so the session has the 25 minute default, 1500 seconds.
    EXPECT_EQ(notifier->pendingEnd, now.addSecs(1500));
    EXPECT_TRUE(controller->isFocusTickRunning());

    spin(20);
    controller->pauseFocus(now.addSecs(60));
    EXPECT_FALSE(controller->isFocusTickRunning());
    // A paused session has no known end, so its notification must be gone, not merely late.
    EXPECT_FALSE(notifier->pendingEnd.has_value());

    controller->resumeFocus(now.addSecs(120));
    EXPECT_EQ(notifier->scheduled, 2);
    // 60 of the 1500 seconds ran before the pause, so 1440 remain. They count from the resume at
    // 120, which puts the end 1560 seconds after the start.
    EXPECT_EQ(notifier->pendingEnd, now.addSecs(120 + 1440));
    // Lets the second scheduling's answer arrive, to show that it does not take the notification
    // down again.
    spin(20);
    EXPECT_TRUE(notifier->pendingEnd.has_value());

    controller->endFocus();
    EXPECT_FALSE(notifier->pendingEnd.has_value());
    EXPECT_FALSE(controller->isFocusTickRunning());
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::idleTarget);
}

TEST_F(FocusActionsTest, ANotificationScheduledWhileTheSessionStopsIsWithdrawn)
{
    start();
    // Pause before the scheduling has answered.
    controller->startFocus(now);
    // There is no spin() since startFocus(), so the scheduling is still unanswered when the
    // session stops.
    controller->pauseFocus(now.addSecs(1));
    spin(20);
    EXPECT_FALSE(notifier->pendingEnd.has_value());

    // End before it answered.
    controller->resumeFocus(now.addSecs(2));
    controller->endFocus();
    spin(20);
    EXPECT_FALSE(notifier->pendingEnd.has_value());

    // The setting switched off before it answered.
    controller->startFocus(now.addSecs(3));
    controller->setCompletionNotificationsEnabled(false);
    spin(20);
    EXPECT_FALSE(notifier->pendingEnd.has_value());
    EXPECT_EQ(controller->completionNotificationState(), CompletionNotificationState::disabled);
}

TEST_F(FocusActionsTest, ALateAnswerDoesNotUndoANewerScheduling)
{
    start();
    controller->startFocus(now);
    // "+5 min" before the first answer: the newer scheduling decides.
    controller->addFocusTime(300, now.addSecs(1));
    EXPECT_EQ(notifier->scheduled, 2);
    spin(20);
    // The extension moves the original end, 1500 + 300 = 1800 seconds after the start. The one
    // second that passed before it is not added.
    EXPECT_EQ(notifier->pendingEnd, now.addSecs(1800));
    // The newer scheduling replaces the pending end without a cancel, and the late first answer
    // must not cause one either, since it would remove the newer notification.
    EXPECT_EQ(notifier->cancelled, 0);
}

TEST_F(FocusActionsTest, AFailedSchedulingMarksTheStateOnlyForAFutureEnd)
{
    start();
    notifier->acceptsSchedule = false;
    controller->startFocus(now);
    // The end passed while scheduling: no permission problem.
    now = now.addSecs(2000);
    spin(20);
    EXPECT_EQ(controller->completionNotificationState(), CompletionNotificationState::enabled);

    // With the clock set back the end lies ahead again, so a refusal now does turn the state to
    // unavailable.
    now = now.addSecs(-2000);
    controller->resumeFocus(now);
    controller->pauseFocus(now.addSecs(1));
    controller->resumeFocus(now.addSecs(2));
    spin(20);
    EXPECT_EQ(controller->completionNotificationState(), CompletionNotificationState::unavailable);
}

TEST_F(FocusActionsTest, DeniedPermissionSchedulesNothing)
{
    // Set before start(), because the permission check made there reads it.
    notifier->authorization = CompletionNotificationState::denied;
    start();
    EXPECT_EQ(controller->completionNotificationState(), CompletionNotificationState::denied);
    controller->startFocus(now);
    EXPECT_EQ(notifier->scheduled, 0);
}

TEST_F(FocusActionsTest, SwitchingTheSettingOffDuringTheCheckLeavesItDisabled)
{
    start(false);
    EXPECT_EQ(controller->completionNotificationState(), CompletionNotificationState::disabled);
    controller->setCompletionNotificationsEnabled(true);
    EXPECT_EQ(controller->completionNotificationState(), CompletionNotificationState::checking);
    // The check begun by switching on is still open here. Its answer must not overwrite the
    // disabled state.
    controller->setCompletionNotificationsEnabled(false);
    spin(20);
    EXPECT_EQ(controller->completionNotificationState(), CompletionNotificationState::disabled);
}

TEST_F(FocusActionsTest, TheTickCompletesTheSessionOnTheWallClock)
{
    start(false);
    controller->focusTimer().setCustomMinutes("1");
    controller->focusTimer().selectCustomDuration();
    controller->startFocus(now);
    // The custom session lasts 60 seconds, so the clock is now one second past its end. Nothing
    // below refreshes the timer, which leaves completion to the tick.
    now = now.addSecs(61);
    ASSERT_TRUE(waitUntil([&] { return controller->focusTimer().state() == TimerState::completed; }, 3000));
    EXPECT_FALSE(controller->isFocusTickRunning());
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::idleTarget);
}

TEST_F(FocusActionsTest, WakingCompletesASessionThatEndedDuringSleep)
{
    start(false);
    controller->startFocus(now);
    now = now.addSecs(4000);
    // The checks follow without a spin(), so the session must be completed while the event is
    // being handled.
    systemEvents->send(SystemEventsObserving::Event::didWake);
    EXPECT_EQ(controller->focusTimer().state(), TimerState::completed);
    // The completion date is the moment of waking, 4000 seconds after the start, not the planned
    // end at 1500.
    EXPECT_EQ(controller->focusTimer().completionDate(), now);
    EXPECT_FALSE(controller->isFocusTickRunning());
}

TEST_F(FocusActionsTest, AFailedDeleteShowsItsMessageUntilOneSucceeds)
{
    start(false);
    controller->startFocus(now);
    controller->endFocus();
    auto sessions = store->mainContext().fetch<FocusSession>().value();
    ASSERT_EQ(sessions.size(), 1u);
    // Only the next save fails. The session must survive that first delete in the store, so that
    // the same object can be deleted again below.
    store->mainContext().failNextSave();
    controller->deleteFocusSession(sessions[0]);
    EXPECT_EQ(controller->focusHistoryErrorMessage(), QStringLiteral("Lirva could not delete that session. Try again."));
    EXPECT_EQ(store->mainContext().fetchCount<FocusSession>().value(), 1);
    controller->deleteFocusSession(sessions[0]);
    EXPECT_FALSE(controller->focusHistoryErrorMessage().has_value());
    EXPECT_EQ(store->mainContext().fetchCount<FocusSession>().value(), 0);
}

TEST_F(FocusActionsTest, StartingHandsTheKeyboardBack)
{
    start(false);
    controller->showFocusTab();
    EXPECT_TRUE(controller->isTextEntryActive());
    EXPECT_TRUE(controller->shouldAutofocusFocusSetup());
    controller->startFocus(now);
    EXPECT_FALSE(controller->selectedExpandedTab().has_value());
    // Opening the tab took the keyboard from the application in front. Starting closes the tab and
    // activates that application once.
    EXPECT_EQ(workspace->activated.size(), 1u);
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::compactFocus);
}

}  // namespace
