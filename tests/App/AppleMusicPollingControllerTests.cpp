// When Apple Music is read: the rules, the poll loop, the player starting
// and quitting, and Apple Music's switch.

#include "App/AppleMusicPollingController.hpp"

#include "App/AppPreferences.hpp"
#include "Media/AppleMusicController.hpp"

#include "ControllerFixture.hpp"

#include <gtest/gtest.h>

using namespace lirva;
using test::spin;
using test::waitUntil;

namespace {

// Wires a real polling controller and AppleMusicController to a fake client. The three flags stand
// for the rest of the app: the polling reads them through callbacks, so a test changes a rule by
// setting a flag. Members are built in the order they are declared, so the preferences, appleMusic
// and the flags must stay above polling, which uses them.
class AppleMusicPollingControllerTest : public ::testing::Test {
protected:
    // Runs after the members are built. Apple Music is off by default, and with it off none of the
    // polling rules could hold.
    AppleMusicPollingControllerTest() { preferences.setAppleMusicEnabled(true); }

    test::TemporaryXdgFolders folders;
    AppPreferences preferences{std::make_shared<DefaultsStore>(folders.preferencesFile())};
    std::shared_ptr<test::FakeAppleMusicClient> client = std::make_shared<test::FakeAppleMusicClient>();
    AppleMusicController appleMusic{client, preferences};
    bool captureOpen = false;
    bool focusActive = false;
    bool mediaTabShown = false;
    int notchRefreshes = 0;
    // The wait between readings is 20 million nanoseconds, or 20 ms, short enough for a test to
    // see several readings.
    AppleMusicPollingController polling{
        AppleMusicPollingController::Collaborators{
            .preferences = preferences,
            .appleMusic = appleMusic,
            .isCaptureOpen = [this] { return captureOpen; },
            .isFocusActive = [this] { return focusActive; },
            .isMediaTabShown = [this] { return mediaTabShown; },
            .refreshNotchPresentation = [this] { ++notchRefreshes; },
        },
        20'000'000};
};

// Observing needs the switch on, a running player and no open capture. A focus session also stops
// it, unless the media tab is shown; an open capture stops it even then.
TEST_F(AppleMusicPollingControllerTest, AppleMusicMattersOnlyWhileEveryRuleHolds)
{
    struct Case {
        const char* what;
        bool enabled;
        bool running;
        bool captureOpen;
        bool focusActive;
        bool mediaTabShown;
        bool observed;
    };
    const Case cases[] = {
        {"all clear", true, true, false, false, false, true},
        {"switched off", false, true, false, false, false, false},
        {"no player", true, false, false, false, false, false},
        {"a capture open", true, true, true, false, true, false},
        {"a focus session", true, true, false, true, false, false},
        {"a focus session beside the media tab", true, true, false, true, true, true},
    };
    // The same objects serve every case, so each one sets all five inputs and inherits nothing
    // from the case before.
    for (const Case& c : cases) {
        preferences.setAppleMusicEnabled(c.enabled);
        client->running = c.running;
        captureOpen = c.captureOpen;
        focusActive = c.focusActive;
        mediaTabShown = c.mediaTabShown;
        EXPECT_EQ(polling.shouldObserve(), c.observed) << c.what;
        EXPECT_EQ(polling.shouldPoll(), c.observed) << c.what;
    }
}

TEST_F(AppleMusicPollingControllerTest, TheLoopWaitsForTheStartAndEndsWhenARuleStopsHolding)
{
    // Before start an update that asks for a reading still makes one, but it does not begin the
    // loop.
    polling.update(true);
    EXPECT_EQ(client->requests, 1);
    EXPECT_FALSE(polling.isPolling());

    polling.start();
    polling.update(false);
    ASSERT_TRUE(polling.isPolling());
    // One request came from the update before start, so reaching four takes at least three from
    // the loop.
    ASSERT_TRUE(waitUntil([&] { return client->requests >= 4; }));

    // A capture opens: the wait under way ends without a reading.
    captureOpen = true;
    ASSERT_TRUE(waitUntil([&] { return !polling.isPolling(); }));
    const int requests = client->requests;
    // Three times the 20 ms wait, so a loop that was still running would have made another
    // request.
    spin(60);
    EXPECT_EQ(client->requests, requests);

    // Stopping holds until the next update.
    captureOpen = false;
    // The rule holds again, but the ended loop does not resume by itself; an update has to begin
    // it.
    polling.update(false);
    ASSERT_TRUE(polling.isPolling());
    polling.stop();
    spin(60);
    EXPECT_EQ(client->requests, requests);
}

TEST_F(AppleMusicPollingControllerTest, ThePlayerQuittingEndsTheLoopAndItsLaunchReadsAtOnce)
{
    polling.start();
    // The observers bring the client's reports of the player quitting and launching to the
    // polling, which the calls below rely on.
    polling.installWorkspaceObservers();
    polling.update(false);
    ASSERT_TRUE(polling.isPolling());

    client->running = false;
    // The loop must have ended by the time this call returns, without waiting for the delay to run
    // out.
    client->terminated();
    EXPECT_FALSE(polling.isPolling());
    EXPECT_EQ(appleMusic.state().kind, AppleMusicPresentationState::Kind::notRunning);
    EXPECT_EQ(notchRefreshes, 1);

    client->running = true;
    // Counted just before the launch, so the check shows exactly one immediate reading, not one
    // made by the loop after its first wait.
    const int requests = client->requests;
    client->launched();
    EXPECT_EQ(client->requests, requests + 1);
    EXPECT_TRUE(polling.isPolling());
    EXPECT_EQ(notchRefreshes, 2);
}

TEST_F(AppleMusicPollingControllerTest, TheSwitchReadsTheUsersWayOnAndForgetsOff)
{
    polling.start();
    polling.update(false);
    ASSERT_TRUE(polling.isPolling());

    // Switching off through the polling does more than store the setting: it ends the loop, drops
    // the player's state to notEnabled and refreshes the notch once.
    polling.setAppleMusicEnabled(false);
    EXPECT_FALSE(polling.isPolling());
    EXPECT_FALSE(preferences.isAppleMusicEnabled());
    EXPECT_EQ(appleMusic.state().kind, AppleMusicPresentationState::Kind::notEnabled);
    EXPECT_EQ(notchRefreshes, 1);

    const int requests = client->requests;
    // Switching on makes one reading at once and begins the loop again, with no separate update
    // call.
    polling.setAppleMusicEnabled(true);
    EXPECT_TRUE(preferences.isAppleMusicEnabled());
    EXPECT_EQ(client->requests, requests + 1);
    EXPECT_TRUE(appleMusic.isShowingRequestActivity()) << "a reading the user asked for";
    EXPECT_TRUE(polling.isPolling());
    EXPECT_EQ(notchRefreshes, 2);
}

}  // namespace
