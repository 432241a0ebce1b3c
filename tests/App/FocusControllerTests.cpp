// The focus actions: what each asks of the notch and the poll loop, the
// tick on the wall clock, the completion notification and the session
// store.

#include "App/FocusController.hpp"

#include "App/AppPreferences.hpp"
#include "Focus/FocusSession.hpp"
#include "Focus/FocusSessionStore.hpp"
#include "Focus/FocusTimerModel.hpp"

#include "ControllerFixture.hpp"

#include <QStringList>

#include <gtest/gtest.h>

using namespace lirva;
using test::waitUntil;

namespace {

// The base fixture supplies the clock value, the settings storage, the fake notifier and the
// store. The controller's other partners are replaced by callbacks that write their names into one
// list, so a test can check both which were called and in what order.
class FocusControllerTest : public ::testing::Test, protected test::ControllerFixture {
protected:
    FocusControllerTest() { timer.configure(preferences.defaultFocusMinutes(), preferences.focusPresetMinutes()); }

    /// Notifications on, and the permission read.
    void allowNotifications()
    {
        // The permission is answered later, so the helper waits for it; its assertion leaves only
        // the helper, not the calling test.
        preferences.setCompletionNotificationsEnabled(true);
        focus.refreshCompletionNotificationState();
        ASSERT_TRUE(waitUntil(
            [&] { return focus.completionNotificationState() == CompletionNotificationState::enabled; }));
    }

    // Hands out the calls since the last look and forgets them, so each expectation covers just
    // the step before it. A test calls it without using the result to discard the calls of its
    // setup.
    std::string asked()
    {
        const std::string text = calls.join(", ").toStdString();
        calls.clear();
        return text;
    }

    FocusTimerModel timer;
    AppPreferences preferences{defaults};
    /// What the focus actions asked of the others, in order.
    QStringList calls;
    // Declared last because it refers to the timer, the preferences and the call list: it is built
    // after them and destroyed before them.
    FocusController focus{FocusController::Collaborators{
        .timer = timer,
        .preferences = preferences,
        .completionNotifier = *notifier,
        .now = [this] { return now; },
        .closeNotchTabs = [this] { calls << "close tabs"; },
        .endTextEntry = [this] { calls << "end text entry"; },
        .updateAppleMusicPolling =
            [this](bool refreshNow) { calls << QStringLiteral("poll(%1)").arg(refreshNow ? "now" : "later"); },
        .refreshNotchPresentation = [this] { calls << "notch"; },
        .giveKeyboardBack = [this] { calls << "keyboard back"; },
    }};
};

TEST_F(FocusControllerTest, StartingAndEndingCloseTheNotchEachTheirWay)
{
    focus.start(now);
    EXPECT_TRUE(focus.isActive());
    EXPECT_TRUE(focus.isTickRunning());
    // Starting also ends text entry and gives the keyboard back, which ending, further down, must
    // not do.
    EXPECT_EQ(asked(), "close tabs, end text entry, poll(later), notch, keyboard back");

    focus.pause(now.addSecs(10));
    EXPECT_TRUE(focus.isActive());
    EXPECT_FALSE(focus.isTickRunning());
    focus.resume(now.addSecs(20));
    EXPECT_TRUE(focus.isTickRunning());
    focus.addTime(300, now.addSecs(30));
    // Pausing, resuming and adding time each refresh the notch once and touch nothing else.
    EXPECT_EQ(asked(), "notch, notch, notch");

    // Ending leaves a text field of the notch alone, and reads Apple Music at once.
    focus.end();
    EXPECT_FALSE(focus.isActive());
    EXPECT_FALSE(focus.isTickRunning());
    EXPECT_EQ(asked(), "close tabs, poll(now), notch");
}

TEST_F(FocusControllerTest, TheTickFollowsTheWallClockAndAnEndedSessionReadsAppleMusicAtOnce)
{
    focus.start(now);
    asked();
    focus.tick(now.addSecs(100));
    // 1500 seconds less the 100 that passed leave 1400, which is 23 minutes and 20 seconds.
    EXPECT_EQ(timer.remainingSeconds(), 1400);
    EXPECT_EQ(FocusController::remainingTimeText(timer), QStringLiteral("23:20"));
    EXPECT_EQ(asked(), "poll(later), notch");

    // The end passed while the computer slept.
    now = now.addSecs(4000);
    // One late look is enough: 4000 seconds exceed the 1500 of the session, so it completes at
    // once and the time stops at zero instead of going negative.
    focus.refreshState(now);
    EXPECT_EQ(timer.state(), TimerState::completed);
    EXPECT_FALSE(focus.isTickRunning());
    EXPECT_EQ(FocusController::remainingTimeText(timer), QStringLiteral("00:00"));
    EXPECT_EQ(asked(), "poll(now), notch, poll(now)");
}

TEST_F(FocusControllerTest, TheNotificationFollowsTheSettingAndTheSession)
{
    focus.refreshCompletionNotificationState();
    EXPECT_EQ(focus.completionNotificationState(), CompletionNotificationState::disabled);
    focus.start(now);
    // With the setting off, a session starts without the notifier being asked to schedule
    // anything.
    EXPECT_EQ(notifier->scheduled, 0);
    focus.end();

    allowNotifications();
    focus.start(now);
    EXPECT_EQ(notifier->pendingEnd, now.addSecs(1500));
    focus.pause(now.addSecs(60));
    EXPECT_FALSE(notifier->pendingEnd);
    focus.resume(now.addSecs(120));
    // The pause lasted from second 60 to second 120, so the end moves by those 60 seconds, from
    // 1500 to 1560.
    EXPECT_EQ(notifier->pendingEnd, now.addSecs(1560));

    // Denied on the way: the state says so once the answer comes.
    notifier->authorization = CompletionNotificationState::denied;
    focus.setCompletionNotificationsEnabled(false);
    EXPECT_FALSE(notifier->pendingEnd);
    EXPECT_FALSE(preferences.completionNotificationsEnabled());
    focus.setCompletionNotificationsEnabled(true);
    // Checking is the state between the request and the answer, and must be visible as soon as the
    // call returns.
    EXPECT_EQ(focus.completionNotificationState(), CompletionNotificationState::checking);
    ASSERT_TRUE(waitUntil(
        [&] { return focus.completionNotificationState() == CompletionNotificationState::denied; }));
    // The session is still running, but a refused permission must leave nothing scheduled for it.
    EXPECT_FALSE(notifier->pendingEnd);
}

TEST_F(FocusControllerTest, DeletionsGoThroughTheAttachedStore)
{
    auto store = openStore();
    focus.deleteSession(std::make_shared<FocusSession>());
    EXPECT_FALSE(focus.historyErrorMessage()) << "nothing to delete from before a store";

    focus.attachStore(store->mainContext());
    ASSERT_NE(focus.sessionStore(), nullptr);
    // Controller and timer must share one session store, so that the sessions the timer saves are
    // those the controller deletes.
    EXPECT_EQ(timer.sessionStore(), focus.sessionStore());
    focus.start(now);
    focus.end();
    auto sessions = store->mainContext().fetch<FocusSession>().value();
    ASSERT_EQ(sessions.size(), 1u);

    // Makes just one save fail. The second deletion below uses the same object, so a failed
    // attempt must leave the session in place and still deletable.
    store->mainContext().failNextSave();
    focus.deleteSession(sessions[0]);
    EXPECT_EQ(focus.historyErrorMessage(), QStringLiteral("Lirva could not delete that session. Try again."));
    focus.clearHistoryErrorMessage();
    EXPECT_FALSE(focus.historyErrorMessage());
    focus.deleteSession(sessions[0]);
    EXPECT_FALSE(focus.historyErrorMessage());
    EXPECT_EQ(store->mainContext().fetchCount<FocusSession>().value(), 0);
}

TEST_F(FocusControllerTest, APresetTheDefaultEqualledTakesTheDefaultAlong)
{
    // The default is 25 and matches the preset at index 0, so changing index 1 leaves it alone.
    focus.updatePreset(45, 1);
    EXPECT_EQ(timer.presetMinutes(), (QList<qint64>{25, 45, 90}));
    EXPECT_EQ(preferences.defaultFocusMinutes(), 25);
    focus.updatePreset(30, 0);
    EXPECT_EQ(preferences.defaultFocusMinutes(), 30) << "the default of 25 went with its preset";

    // No session is running, so the new default shows in the timer at once, as 2700 seconds.
    focus.setDefaultMinutes(45);
    EXPECT_EQ(timer.remainingSeconds(), 45 * 60);
}

}  // namespace
