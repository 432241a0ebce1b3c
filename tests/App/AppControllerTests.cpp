#include "App/AppController.hpp"
#include "Inbox/InboxItem.hpp"

#include "ControllerFixture.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

// GoogleTest makes each test body a class derived from this one, so protected inheritance is
// enough for the bodies to reach makeController, hotKey, panels and now. Each test gets a new
// object, which is why counters such as registrations can be compared with exact numbers.
class AppControllerTest : public ::testing::Test, protected test::ControllerFixture {};

TEST_F(AppControllerTest, AFreshControllerStartsAtRest)
{
    auto controller = makeController();
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::idleTarget);
    EXPECT_FALSE(controller->selectedExpandedTab().has_value());
    EXPECT_FALSE(controller->quickCaptureDestination().has_value());
    EXPECT_TRUE(controller->captureTargetsMeeting());
    EXPECT_EQ(controller->captureSavedMessage(), QStringLiteral("Saved to Inbox"));
    EXPECT_FALSE(controller->isCaptureSaved());
    EXPECT_TRUE(controller->shortcutStatus().isInactive());
    EXPECT_EQ(controller->shortcutStatusText(), QStringLiteral("Capture anytime: Ctrl+Alt+Super+C"));
    EXPECT_EQ(controller->completionNotificationState(), CompletionNotificationState::disabled);
    EXPECT_EQ(controller->settingsRequest(), 0);
    EXPECT_EQ(controller->inboxReviewRequest(), 0);
    EXPECT_EQ(controller->meetingNotesSettingsRequest(), 0);
    EXPECT_EQ(controller->notchPanelController(), nullptr);
    // Creating the controller must not touch the shortcut; the registration belongs to start.
    EXPECT_EQ(hotKey->registrations, 0);
    // The focus timer follows the settings from the start.
    EXPECT_EQ(controller->focusTimer().presetMinutes(), (QList<qint64>{25, 50, 90}));
    // The first preset is 25 minutes, and 25 * 60 = 1500 seconds.
    EXPECT_EQ(controller->focusTimer().remainingSeconds(), 1500);
    // Without a meeting engine the meeting feature is absent.
    EXPECT_EQ(controller->meetings().engine(), nullptr);
}

// Seconds become an unsigned count of nanoseconds, so 0.12 gives 120000000. Negative values and
// NaN count as no delay, and 1e-10 seconds, a tenth of a nanosecond, also ends as 0.
TEST_F(AppControllerTest, DelaysAreHeldAsWholeNanoseconds)
{
    struct Case {
        double seconds;
        std::uint64_t nanoseconds;
    };
    const Case cases[] = {
        {0.12, 120000000},
        {0.4, 400000000},
        {2.0, 2000000000},
        {-1, 0},
        {std::nan(""), 0},
        {1e-10, 0},
        {1.5, 1500000000},
    };
    for (const Case& c : cases) {
        // The same value goes into the first three delays, so one table covers all three getters;
        // the fourth stays at 1.2 and is not checked here.
        auto controller = makeController({c.seconds, c.seconds, c.seconds, 1.2});
        EXPECT_EQ(controller->hoverExpansionDelayNanoseconds(), c.nanoseconds) << c.seconds;
        EXPECT_EQ(controller->hoverCollapseDelayNanoseconds(), c.nanoseconds) << c.seconds;
        EXPECT_EQ(controller->appleMusicPollingDelayNanoseconds(), c.nanoseconds) << c.seconds;
    }
    // These cannot be held in 64 unsigned bits: 18446744074 seconds is 18446744074000000000
    // nanoseconds, just over the largest value, 18446744073709551615. Unlike negative values they
    // are refused with an exception, not turned into 0.
    for (double refused : {std::numeric_limits<double>::infinity(), 18446744074.0, 1e300}) {
        EXPECT_THROW(makeController({0.12, refused, 2.0, 1.2}), std::invalid_argument) << refused;
    }
}

TEST_F(AppControllerTest, ConfigureAndStartRunOnceEach)
{
    auto controller = makeController();
    auto store = openStore();
    ASSERT_TRUE(store);

    controller->configure(store->mainContext());
    FocusSessionStore* sessions = controller->focusSessionStore();
    ASSERT_NE(sessions, nullptr);
    EXPECT_EQ(controller->inbox().store()->modelContext().fetchCount<InboxItem>().value(), 0);
    EXPECT_EQ(controller->meetings().modelContext(), &store->mainContext());

    auto other = openStore();
    // A second configure with another context changes nothing: the session store and the meetings'
    // context stay those of the first call.
    controller->configure(other->mainContext());
    EXPECT_EQ(controller->focusSessionStore(), sessions);
    EXPECT_EQ(controller->meetings().modelContext(), &store->mainContext());

    controller->start();
    // The repeated call must not grab the shortcut again or make a second panel, so the counts
    // below stay at one.
    controller->start();
    EXPECT_EQ(hotKey->registrations, 1);
    EXPECT_EQ(hotKey->handlersInstalled, 1);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_TRUE(controller->shortcutStatus().isRegistered());
    EXPECT_EQ(panels[0]->hiddenCalls, std::vector<bool>{false});
    // Start hands the panel the current presentation.
    ASSERT_FALSE(panels[0]->presented.empty());
    EXPECT_EQ(panels[0]->presented.back(), NotchPresentation::idleTarget);
}

TEST_F(AppControllerTest, ARefusedGrabIsReportedAsUnavailable)
{
    // Set before start, because start is what asks for the grab. The same number must come back as
    // the status code.
    hotKey->refuseWith = 10;
    auto controller = makeController();
    controller->start();
    EXPECT_TRUE(controller->shortcutStatus().isUnavailable());
    EXPECT_EQ(controller->shortcutStatus().statusCode(), 10);
    EXPECT_EQ(controller->shortcutStatusText(),
              QStringLiteral("Shortcut unavailable \u00b7 Use Capture Thought in the tray menu."));
}

TEST_F(AppControllerTest, ConfigureRestoresTheRunningSession)
{
    {
        // This controller and its store are gone at the end of the block, so the second controller
        // can learn of the session just from what outlived them.
        auto controller = makeController();
        auto store = openStore();
        controller->configure(store->mainContext());
        controller->focusTimer().start(now);
    }
    // A minute passes between the two controllers: 1500 - 60 = 1440 seconds must remain, so the
    // time spent without a controller counts as focus time.
    now = now.addSecs(60);
    auto controller = makeController();
    auto store = openStore();
    controller->configure(store->mainContext());
    EXPECT_EQ(controller->focusTimer().state(), TimerState::running);
    EXPECT_EQ(controller->focusTimer().remainingSeconds(), 1440);
    EXPECT_TRUE(controller->isFocusActive());
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::compactFocus);
}

TEST_F(AppControllerTest, MeetingActionItemsBecomeInboxTodos)
{
    auto controller = makeController();
    // Before configure there is no store to write to, so the item is refused and the reason goes
    // to the inbox's error message.
    EXPECT_FALSE(controller->addMeetingActionItemToInbox(QStringLiteral("Send the notes")));
    EXPECT_EQ(controller->inbox().itemActionErrorMessage(), QStringLiteral("The inbox is still starting. Try again."));

    auto store = openStore();
    controller->configure(store->mainContext());
    ASSERT_TRUE(controller->meetings().addToInbox);
    // The controller installs this callback on the meetings. A successful add also clears the
    // error left by the refused attempt above.
    EXPECT_TRUE(controller->meetings().addToInbox(QStringLiteral("Send the notes")));
    EXPECT_FALSE(controller->inbox().itemActionErrorMessage().has_value());
    EXPECT_EQ(controller->inbox().openItemCount(), 1);
    auto items = store->mainContext().fetch<InboxItem>().value();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->typeRawValue, QStringLiteral("todo"));
    EXPECT_EQ(items[0]->createdAt, now);
}

TEST_F(AppControllerTest, CallbacksDoNotKeepTheControllerAlive)
{
    // The controller is put together by hand here so that the test keeps its own reference to the
    // meetings, which must outlive the controller.
    auto meetingsPreferences = std::make_shared<MeetingNotesPreferences>(defaults);
    auto meetings = std::make_shared<MeetingNotesController>(nullptr, meetingsPreferences);
    AppController::Collaborators collaborators;
    collaborators.defaults = defaults;
    collaborators.meetings = meetings;
    collaborators.completionNotifier = notifier;
    collaborators.hotKeyBackend = std::make_unique<test::FakeHotKeyGrab>(hotKey);
    auto controller = std::make_unique<AppController>(std::move(collaborators), AppController::Delays{});

    // Copied before the reset, because destroying the controller empties the callback on the
    // meetings, as the last line checks.
    auto addToInbox = meetings->addToInbox;
    auto onStateChange = meetings->onStateChange;
    ASSERT_TRUE(addToInbox);
    controller.reset();
    // The copies outlive the controller and do nothing.
    EXPECT_FALSE(addToInbox(QStringLiteral("x")));
    onStateChange();
    EXPECT_FALSE(meetings->addToInbox);
}

TEST_F(AppControllerTest, HidingKeepsThePanelAwayUntilRevealed)
{
    auto controller = makeController();
    // Hidden before start, while there is no panel yet. The state must be remembered, so that the
    // panel made by start is told true as its first call.
    controller->hideLirva();
    EXPECT_TRUE(controller->isLirvaHidden());
    controller->start();
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0]->hiddenCalls, std::vector<bool>{true});

    // The count is compared with an earlier one because the test fixes no number of presentations,
    // just that revealing hands the panel at least one more.
    const auto presentedBefore = panels[0]->presented.size();
    controller->revealIfHidden();
    EXPECT_FALSE(controller->isLirvaHidden());
    EXPECT_EQ(panels[0]->hiddenCalls, (std::vector<bool>{true, false}));
    EXPECT_GT(panels[0]->presented.size(), presentedBefore);

    // Revealing when not hidden does nothing.
    const auto presentedAfter = panels[0]->presented.size();
    controller->revealIfHidden();
    EXPECT_EQ(panels[0]->presented.size(), presentedAfter);
}

}  // namespace
