// Following a compositing manager on a real X server (Xvfb), played by a test
// client that takes and gives up the manager's selection.

#include "Workspace/X11CompositingManager.hpp"

#include "ControllerFixture.hpp"
#include "FakeCompositingManager.hpp"
#include "XvfbServer.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace lirva;
using namespace lirva::test;

namespace {

TEST(X11CompositingManagerTest, FollowsTheOwnerOfTheManagersSelection)
{
    XvfbServer server;
    if (!server.isRunning()) {
        GTEST_SKIP() << server.errorString().toStdString();
    }
    FakeCompositingManager manager(server.displayName());
    X11CompositingManager watch(server.displayName());
    ASSERT_TRUE(watch.isAvailable());
    EXPECT_EQ(watch.screenNumber(), 0);
    EXPECT_FALSE(watch.isRunning()) << "Xvfb starts without one";
    QSignalSpy changes(&watch, &X11CompositingManager::runningChanged);

    manager.start();
    ASSERT_TRUE(waitUntil([&] { return watch.isRunning(); }));
    manager.stop();
    ASSERT_TRUE(waitUntil([&] { return !watch.isRunning(); }));
    manager.start();
    ASSERT_TRUE(waitUntil([&] { return watch.isRunning(); }));
    manager.disconnect();
    ASSERT_TRUE(waitUntil([&] { return !watch.isRunning(); }));
    EXPECT_EQ(changes.count(), 4);

    // A manager already running when the watch begins.
    FakeCompositingManager earlier(server.displayName());
    earlier.start();
    X11CompositingManager late(server.displayName());
    EXPECT_TRUE(late.isRunning());
}

TEST(X11CompositingManagerTest, WithoutADisplayNoneRuns)
{
    X11CompositingManager watch(QStringLiteral(":65000"));
    EXPECT_FALSE(watch.isAvailable());
    EXPECT_FALSE(watch.isRunning());
    watch.watchScreenOf(1);
}

}  // namespace
