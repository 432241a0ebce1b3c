// When Apple Music is read, and the poll loop.

#include "App/AppController.hpp"

#include "ControllerFixture.hpp"

#include <gtest/gtest.h>

using namespace lirva;
using test::spin;
using test::waitUntil;

namespace {

// Checks when the controller reads the music player, by counting requests on the fixture's music
// client and asking the controller whether its poll loop is running. Each test builds its
// controller with make() and, except where the idle state is the point, calls start() itself.
// Progress of the loop is awaited with waitUntil, while reactions that must happen within a call
// are checked right after it, before the event loop can run.
class AppleMusicPollingTest : public ::testing::Test, protected test::ControllerFixture {
protected:
    std::unique_ptr<ObjectStore> store = openStore();
    std::unique_ptr<AppController> controller;

    void make()
    {
        defaults->set("appleMusicEnabled", true);
        controller = makeController({0.12, 0.4, 0.04, 1.2});
        controller->configure(store->mainContext());
    }
};

TEST_F(AppleMusicPollingTest, NothingPollsBeforeStart)
{
    make();
    controller->refreshNotchPresentation();
    spin(100);
    EXPECT_EQ(musicClient->requests, 0);
    EXPECT_FALSE(controller->isAppleMusicPolling());
}

TEST_F(AppleMusicPollingTest, PollsEveryIntervalWhileTheRulesHold)
{
    make();
    controller->start();
    ASSERT_TRUE(waitUntil([&] { return controller->isAppleMusicPolling(); }));
    ASSERT_TRUE(waitUntil([&] { return musicClient->requests >= 4; }));

    // A focus session stops the loop; the media tab brings it back at once.
    controller->startFocus(now);
    // Checked without waiting, so the loop has to be stopped by the time startFocus returns.
    EXPECT_FALSE(controller->isAppleMusicPolling());
    const int before = musicClient->requests;
    controller->selectExpandedTab(ExpandedNotchTab::media, false);
    // Exactly one more request right after the call shows that the tab change itself reads; the
    // loop may come back a little later, hence the wait below.
    EXPECT_EQ(musicClient->requests, before + 1);
    ASSERT_TRUE(waitUntil([&] { return controller->isAppleMusicPolling(); }));
}

TEST_F(AppleMusicPollingTest, ACaptureStopsPollingAndItsEndReadsAtOnce)
{
    make();
    controller->start();
    ASSERT_TRUE(waitUntil([&] { return controller->isAppleMusicPolling(); }));
    controller->showQuickCapture();
    EXPECT_FALSE(controller->isAppleMusicPolling());
    const int before = musicClient->requests;
    // Gives a loop that was still alive time to send another request, which the unchanged count
    // then rules out.
    spin(100);
    EXPECT_EQ(musicClient->requests, before);
    controller->cancelQuickCapture();
    EXPECT_EQ(musicClient->requests, before + 1);
}

TEST_F(AppleMusicPollingTest, TheMusicApplicationQuittingEndsTheLoop)
{
    make();
    controller->start();
    ASSERT_TRUE(waitUntil([&] { return controller->isAppleMusicPolling(); }));
    // The flag changes before the callback fires, so whatever the callback runs already finds the
    // player gone.
    musicClient->running = false;
    musicClient->terminated();
    EXPECT_FALSE(controller->isAppleMusicPolling());
    EXPECT_EQ(controller->appleMusic().state().kind, AppleMusicPresentationState::Kind::notRunning);
    const int before = musicClient->requests;
    spin(100);
    EXPECT_EQ(musicClient->requests, before);
    EXPECT_FALSE(controller->isAppleMusicPolling());

    musicClient->running = true;
    musicClient->launched();
    EXPECT_EQ(musicClient->requests, before + 1);
    ASSERT_TRUE(waitUntil([&] { return controller->isAppleMusicPolling(); }));
}

TEST_F(AppleMusicPollingTest, StatesThatCannotBeReadGoOnBeingReadWhileThePlayerRuns)
{
    // Set before make(), so even the first reading fails; reaching three requests shows that a
    // failure does not end the loop.
    musicClient->answer = tl::make_unexpected(AppleMusicAutomationFailure::permissionDenied());
    make();
    controller->start();
    ASSERT_TRUE(waitUntil([&] { return musicClient->requests >= 3; }));
    EXPECT_TRUE(controller->isAppleMusicPolling());
    EXPECT_EQ(controller->appleMusic().state().kind, AppleMusicPresentationState::Kind::permissionDenied);

    // The player answers again: its track shows at the next reading.
    AppleMusicSnapshot playing;
    playing.playbackState = AppleMusicPlaybackState::playing;
    playing.title = QStringLiteral("Song");
    musicClient->answer = playing;
    // No launch or quit is signalled here, so only a further poll can pick up the new answer.
    ASSERT_TRUE(waitUntil([&] { return controller->appleMusic().state().hasSnapshot(); }));
}

}  // namespace
