// The pointer's moves on a real X server (Xvfb), moved through XTest by
// xdotool, as the notch panel follows them.

#include "Workspace/X11PointerMotion.hpp"

#include "ControllerFixture.hpp"
#include "XvfbServer.hpp"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QThread>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace lirva;
using namespace lirva::test;

namespace {

/// The server's own view of the pointer, over a connection of the test's.
class PointerProbe {
public:
    explicit PointerProbe(const QString& display)
        : m_connection(xcb_connect(display.toLocal8Bit().constData(), nullptr))
    {
    }
    ~PointerProbe() { xcb_disconnect(m_connection); }

    std::optional<QPoint> position() const
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_query_pointer_reply_t* reply =
            xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, root), nullptr);
        if (!reply) {
            return std::nullopt;
        }
        const QPoint position(reply->root_x, reply->root_y);
        std::free(reply);
        return position;
    }

private:
    xcb_connection_t* m_connection;
};

class X11PointerMotionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server.isRunning()) {
            GTEST_SKIP() << server.errorString().toStdString();
        }
        probe = std::make_unique<PointerProbe>(server.displayName());
        ASSERT_TRUE(move({"mousemove", "100", "100"}));
        ASSERT_TRUE(arrivesAt({100, 100}));
    }

    bool move(const QStringList& arguments)
    {
        if (!server.xdotool(arguments)) {
            ADD_FAILURE() << server.errorString().toStdString();
            return false;
        }
        return true;
    }
    /// Waits, without reading any events, until the server has put the
    /// pointer at `target`: every move on the way has then been sent out.
    bool arrivesAt(QPoint target)
    {
        QDeadlineTimer deadline(3000);
        while (probe->position() != target) {
            if (deadline.hasExpired()) {
                return false;
            }
            QThread::msleep(1);
        }
        return true;
    }

    XvfbServer server;
    std::unique_ptr<PointerProbe> probe;
};

TEST_F(X11PointerMotionTest, ReportsDeviceMovesOnlyWhileWatching)
{
    X11PointerMotion motion(server.displayName());
    ASSERT_TRUE(motion.isAvailable()) << "Xvfb speaks XInput 2";
    QSignalSpy moves(&motion, &PointerMotionWatching::pointerMoved);

    // Not watching: nothing comes.
    ASSERT_TRUE(move({"mousemove_relative", "5", "5"}));
    ASSERT_TRUE(arrivesAt({105, 105}));
    spin(100);
    EXPECT_EQ(moves.count(), 0);

    // Watching: a burst of three moves that arrives together is one report.
    motion.setWatching(true);
    EXPECT_TRUE(motion.isWatching());
    ASSERT_TRUE(move({"mousemove_relative", "1", "0", "mousemove_relative", "1", "0", "mousemove_relative", "1", "0"}));
    ASSERT_TRUE(arrivesAt({108, 105}));
    ASSERT_TRUE(waitUntil([&] { return moves.count() > 0; }));
    spin(50);
    EXPECT_EQ(moves.count(), 1);

    // A still pointer costs nothing.
    spin(150);
    EXPECT_EQ(moves.count(), 1);

    // A warp moves no device and is not reported.
    ASSERT_TRUE(move({"mousemove", "300", "200"}));
    ASSERT_TRUE(arrivesAt({300, 200}));
    spin(100);
    EXPECT_EQ(moves.count(), 1);

    ASSERT_TRUE(move({"mousemove_relative", "--", "-4", "-4"}));
    ASSERT_TRUE(waitUntil([&] { return moves.count() == 2; }));

    // Stopped again: nothing comes, also of moves made just before.
    ASSERT_TRUE(move({"mousemove_relative", "2", "2"}));
    motion.setWatching(false);
    ASSERT_TRUE(arrivesAt({298, 198}));
    spin(100);
    EXPECT_EQ(moves.count(), 2);
}

TEST(X11PointerMotionUnreachableTest, WithoutADisplayNothingIsAvailable)
{
    X11PointerMotion motion(QStringLiteral(":65000"));
    EXPECT_FALSE(motion.isAvailable());
    motion.setWatching(true);
    EXPECT_FALSE(motion.isWatching());
}

}  // namespace
