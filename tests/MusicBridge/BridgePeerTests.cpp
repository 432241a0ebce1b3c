/*
 * Drives the connection object that arrives with the connected event, calling its methods from the
 * test's thread while the server's loop runs on another. Effects are therefore awaited, through
 * the recorder or a ping round trip, before they are checked. The timeout tests move a manual
 * clock and then sleep briefly in real time, so that the heartbeat checks, one millisecond apart,
 * get to see the new time.
 */
#include "BridgePeer.hpp"
#include "BridgeTestClient.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

using namespace lirva;
using namespace lirva::test;
using Kind = BridgeEvent::Kind;

namespace {

class BridgePeerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(client.upgrade());
        // Null if the event does not come in time, hence the assertion before any test uses it.
        connection = running.recorder->waitFor(Kind::connected);
        ASSERT_TRUE(connection);
    }

    // Looks at the events so far without waiting, so a false result means something only after the
    // server has had time to act.
    bool isDisconnected() const
    {
        const auto kinds = running.recorder->kinds();
        return std::find(kinds.begin(), kinds.end(), Kind::disconnected) != kinds.end();
    }

    ManualClock clock;
    RunningServer running{fastTiming(&clock)};
    RawClient client{running.port};
    std::shared_ptr<BridgeConnection> connection;
};

}  // namespace

TEST_F(BridgePeerTest, EveryConnectionHasItsOwnUUID)
{
    RawClient second(running.port);
    ASSERT_TRUE(second.upgrade());
    // The fixture's connection was recorded during set-up, so the second connected event belongs
    // to the new client.
    const auto other = running.recorder->waitFor(Kind::connected, 2);
    // The fixed 4 is the UUID version and [89AB] the variant; lowercase digits do not match.
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(connection->id(), uuid)) << connection->id();
    EXPECT_TRUE(std::regex_match(other->id(), uuid)) << other->id();
    EXPECT_NE(connection->id(), other->id());
}

TEST_F(BridgePeerTest, SendWrites65536BytesAsOneFrame)
{
    const std::string text(65536, 't');
    connection->send(text);
    const auto frame = client.readFrame();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->final);
    EXPECT_EQ(frame->opcode, WebSocketOpcode::text);
    EXPECT_FALSE(frame->maskingKey);
    EXPECT_EQ(std::string(frame->payload.begin(), frame->payload.end()), text);
}

TEST_F(BridgePeerTest, SendOfMoreThan65536BytesClosesAndSendsNothing)
{
    // One byte over the limit. Any truncated or partial frame would reach the client as bytes and
    // fail the silent close.
    connection->send(std::string(65537, 't'));
    EXPECT_TRUE(client.isClosedSilently());
    ASSERT_TRUE(running.recorder->waitFor(Kind::disconnected));
}

TEST_F(BridgePeerTest, SendClosesAConnectionWhoseOutputIsNotDraining)
{
    // The client reads nothing; once the socket buffers are full, the output
    // waiting in the server passes the high water mark and the next send closes.
    RawClient stalled(running.port, "127.0.0.1", 4096);
    ASSERT_TRUE(stalled.upgrade());
    const auto peer = running.recorder->waitFor(Kind::connected, 2);
    const std::string text(65536, 's');
    // The zero timeout only peeks at the newest event. The bound keeps the test finite if the
    // close never comes.
    for (int i = 0; i < 2000 && !running.recorder->waitUntil(
                                    [](const auto& events) { return events.back().kind == Kind::disconnected; },
                                    0ms);
         ++i) {
        peer->send(text);
        // The round trip uses the fixture's connection because the stalled one is never read. With
        // the clock standing still, these pings share one window of sixty frames, so pinging more
        // often uses it up sooner.
        if (i % 16 == 15) {
            ASSERT_TRUE(client.pingPong());  // lets the loop catch up
        }
    }
    ASSERT_TRUE(running.recorder->waitFor(Kind::disconnected));
    EXPECT_TRUE(client.pingPong()) << "the other connection stays";
}

TEST_F(BridgePeerTest, CloseFromAnotherThreadIsReportedOnce)
{
    std::thread([connection = connection] { connection->close(); }).join();
    EXPECT_TRUE(client.isClosedSilently());
    ASSERT_TRUE(running.recorder->waitFor(Kind::disconnected));
    // Calls on a connection already reported as closed must add no events, and neither must the
    // stop.
    connection->close();
    connection->send("after the close");
    running.server.stop();
    EXPECT_EQ(running.recorder->kinds(), (std::vector<Kind>{Kind::connected, Kind::disconnected}));
}

TEST_F(BridgePeerTest, AnUntouchedConnectionIsClosedOnceTheClockPassesFiveSeconds)
{
    clock.advance(5s);
    std::this_thread::sleep_for(20ms);  // many heartbeat checks
    // At exactly five seconds it is still open. This ping does not extend the deadline, since one
    // more millisecond closes it.
    ASSERT_TRUE(client.pingPong());
    EXPECT_FALSE(isDisconnected());

    clock.advance(1ms);
    EXPECT_TRUE(client.isClosedSilently());
    ASSERT_TRUE(running.recorder->waitFor(Kind::disconnected));
}

TEST_F(BridgePeerTest, TouchedWithinFiveSecondsThenEveryFortyStaysOpen)
{
    // Just inside the five seconds allowed before the first touch. Afterwards 45 seconds apply, so
    // the 40-second steps below pass.
    clock.advance(4900ms);
    connection->touch();
    ASSERT_TRUE(client.pingPong());
    for (int i = 0; i < 3; ++i) {
        clock.advance(40s);
        std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(client.pingPong()) << "touch " << i;
        connection->touch();
        // The touch is posted to the loop; a round trip behind it makes sure
        // it has run before the clock moves again, so a heartbeat check
        // cannot see the clock ahead of it.
        ASSERT_TRUE(client.pingPong());
    }
    ASSERT_TRUE(client.pingPong());
    EXPECT_FALSE(isDisconnected());

    // Forty-five seconds after the last touch it is closed.
    clock.advance(45s);
    // Lets checks run at exactly 45 seconds, which is still in time; the extra millisecond is what
    // closes it.
    std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(client.pingPong());
    clock.advance(1ms);
    EXPECT_TRUE(client.isClosedSilently());
}

TEST(BridgePeerTests, AConnectionOutlivingItsServerDoesNothing)
{
    auto running = std::make_unique<RunningServer>();
    RawClient client(running->port);
    ASSERT_TRUE(client.upgrade());
    const auto connection = running->recorder->waitFor(Kind::connected);
    ASSERT_TRUE(connection);
    // Shared ownership keeps the events readable after the server is gone.
    const auto recorder = running->recorder;
    // Destroying the server must itself report the disconnect, as the events are compared below
    // without waiting.
    running.reset();

    connection->send("late");
    connection->touch();
    connection->close();
    EXPECT_EQ(recorder->kinds(), (std::vector<Kind>{Kind::connected, Kind::disconnected}));
}
