/*
 * Feeds hand-built WebSocket frames through a real socket into a running server and checks both
 * ends: the bytes that come back and the events the recorder collects. The fixture finishes the
 * upgrade first, so each test begins with one connected event already recorded. Tests send a batch
 * of frames, wait for the resulting message, pong or close, and only then read the recorded
 * events, because the server works on its own thread. Time comes from a clock that moves only when
 * a test advances it, which makes the frame-rate window exact.
 */
#include "BridgeFrameHandler.hpp"
#include "BridgeTestClient.hpp"

#include <gtest/gtest.h>

using namespace lirva;
using namespace lirva::test;
using Kind = BridgeEvent::Kind;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The defaults give a well-formed browser frame, final and masked, so a call spells out only what
// it deviates in.
Bytes frame(std::uint8_t opcode, std::string_view payload, bool final = true, bool masked = true,
            std::uint8_t reservedBits = 0)
{
    return RawClient::frame(opcode, payload, final, masked, reservedBits);
}

// Joins frames into one buffer, so a single send carries the whole sequence.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// A server on a hand-moved clock with one upgraded raw connection.
class BridgeFrameHandlerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(client.upgrade());
        ASSERT_TRUE(running.recorder->waitFor(Kind::connected));
    }

    /// The connection closed without a message and without a close frame.
    void expectClosedWithoutMessage()
    {
        // Fails if even one byte arrives before the close, so a close frame is caught here and an
        // extra event by the comparison below.
        EXPECT_TRUE(client.isClosedSilently());
        ASSERT_TRUE(running.recorder->waitFor(Kind::disconnected));
        EXPECT_EQ(running.recorder->kinds(), (std::vector<Kind>{Kind::connected, Kind::disconnected}));
    }

    // Order matters: the server's timing calls into the clock, and the client needs the port of
    // the started server. Destruction runs in reverse, so the clock outlives the server that reads
    // it.
    ManualClock clock;
    RunningServer running{fastTiming(&clock)};
    RawClient client{running.port};
};

}  // namespace

struct ViolationCase {
    // Becomes the suffix of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    Bytes wire;
};

class BridgeFrameHandlerViolationTests : public BridgeFrameHandlerTest,
                                         public testing::WithParamInterface<ViolationCase> {};

TEST_P(BridgeFrameHandlerViolationTests, ClosesWithoutMessageOrCloseFrame)
{
    client.send(GetParam().wire);
    expectClosedWithoutMessage();
}

// Each case breaks one rule of the exchange or, for Close, ends it normally with code 1000 (03
// E8), which gets no close frame back either. Reserved bits 4, 2 and 1 set RSV1, RSV2 and RSV3. A
// control payload may hold 125 bytes, so 126 is the first length refused. Among the bad texts, C0
// AF is an overlong slash, ED A0 80 is U+D800 and F4 90 80 80 is U+110000, one past the last code
// point.
INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeFrameHandlerViolationTests,
    testing::Values(
        ViolationCase{"Unmasked", frame(WebSocketOpcode::text, "hello", true, false)},
        ViolationCase{"Reserved1", frame(WebSocketOpcode::text, "hello", true, true, 4)},
        ViolationCase{"Reserved2", frame(WebSocketOpcode::text, "hello", true, true, 2)},
        ViolationCase{"Reserved3", frame(WebSocketOpcode::text, "hello", true, true, 1)},
        ViolationCase{"Binary", frame(WebSocketOpcode::binary, "hello")},
        ViolationCase{"Close", frame(WebSocketOpcode::close, "\x03\xe8")},
        ViolationCase{"ReservedDataOpcode", frame(3, "hello")},
        ViolationCase{"ReservedControlOpcode", frame(11, "")},
        ViolationCase{"ContinuationWithNothingPending", frame(WebSocketOpcode::continuation, "lo")},
        ViolationCase{"TextWhileAMessageIsPending",
                      frame(WebSocketOpcode::text, "Hel", false) + frame(WebSocketOpcode::text, "lo")},
        ViolationCase{"PingOf126Bytes", frame(WebSocketOpcode::ping, std::string(126, 'p'))},
        ViolationCase{"NonFinalPing", frame(WebSocketOpcode::ping, "p", false)},
        ViolationCase{"PongOf126Bytes", frame(WebSocketOpcode::pong, std::string(126, 'p'))},
        ViolationCase{"NonFinalPong", frame(WebSocketOpcode::pong, "p", false)},
        ViolationCase{"OverlongUTF8", frame(WebSocketOpcode::text, "\xc0\xaf")},
        ViolationCase{"SurrogateUTF8", frame(WebSocketOpcode::text, "\xed\xa0\x80")},
        ViolationCase{"AboveUnicodeUTF8", frame(WebSocketOpcode::text, "\xf4\x90\x80\x80")},
        ViolationCase{"TruncatedUTF8", frame(WebSocketOpcode::text, "ok\xe2\x9c")},
        ViolationCase{"InvalidUTF8AcrossFragments",
                      frame(WebSocketOpcode::text, "\xe2", false) + frame(WebSocketOpcode::continuation, "\x28\xa1")}),
    [](const testing::TestParamInfo<ViolationCase>& info) { return std::string(info.param.name); });

TEST_F(BridgeFrameHandlerTest, ReassemblesAMessageOfUpTo65536Bytes)
{
    // 30000 + 30000 + 5536 = 65536, so each fragment is far below the limit and only the sum
    // reaches it.
    const std::string part1(30000, 'a');
    const std::string part2(30000, 'b');
    const std::string part3(5536, 'c');
    client.send(frame(WebSocketOpcode::text, part1, false) + frame(WebSocketOpcode::continuation, part2, false)
                + frame(WebSocketOpcode::continuation, part3));
    ASSERT_TRUE(running.recorder->waitFor(Kind::message));
    EXPECT_EQ(running.recorder->messages(), std::vector<std::string>{part1 + part2 + part3});

    // One byte more in the last frame is one byte too many.
    client.send(frame(WebSocketOpcode::text, part1, false) + frame(WebSocketOpcode::continuation, part2, false)
                + frame(WebSocketOpcode::continuation, part3 + "c"));
    EXPECT_TRUE(client.isClosedSilently());
    ASSERT_TRUE(running.recorder->waitFor(Kind::disconnected));
    // Still one: the message of 65537 bytes was dropped whole, not cut to the limit and reported.
    EXPECT_EQ(running.recorder->messages().size(), 1u);
}

TEST_F(BridgeFrameHandlerTest, ValidTextIncludingEmptyIsReported)
{
    // The last message is split inside the three-byte character E2 9C 93. Its first fragment is
    // not valid UTF-8 alone, so a check that demanded complete characters in each fragment would
    // wrongly close here.
    client.send(frame(WebSocketOpcode::text, "") + frame(WebSocketOpcode::text, "\xf0\x9f\x8e\xb5 caf\xc3\xa9")
                + frame(WebSocketOpcode::text, "\xe2", false) + frame(WebSocketOpcode::continuation, "\x9c\x93"));
    ASSERT_TRUE(running.recorder->waitFor(Kind::message, 3));
    EXPECT_EQ(running.recorder->messages(), (std::vector<std::string>{"", "\xf0\x9f\x8e\xb5 caf\xc3\xa9", "\xe2\x9c\x93"}));
}

TEST_F(BridgeFrameHandlerTest, PingIsAnsweredWithTheSameBytesAndPongIsIgnored)
{
    // The longest payload a control frame may carry.
    const std::string payload(125, 'p');
    // The pong goes first, so an answer to it would be the first frame read below and fail the
    // checks.
    client.send(frame(WebSocketOpcode::pong, "unasked") + frame(WebSocketOpcode::ping, payload));
    const auto pong = client.readFrame();
    ASSERT_TRUE(pong);
    EXPECT_TRUE(pong->final);
    EXPECT_EQ(pong->reservedBits, 0);
    EXPECT_EQ(pong->opcode, WebSocketOpcode::pong);
    // Frames from a server to a client must be unmasked.
    EXPECT_FALSE(pong->maskingKey);
    EXPECT_EQ(std::string(pong->payload.begin(), pong->payload.end()), payload);
    // Neither control frame shows up as an event.
    EXPECT_EQ(running.recorder->kinds(), std::vector<Kind>{Kind::connected});
}

TEST_F(BridgeFrameHandlerTest, ControlFramesBetweenFragmentsLeaveTheMessageWhole)
{
    // The ping has a payload of its own, so bytes leaking from it into the pending text would
    // spoil "Hello".
    client.send(frame(WebSocketOpcode::text, "Hel", false) + frame(WebSocketOpcode::ping, "between")
                + frame(WebSocketOpcode::pong, "") + frame(WebSocketOpcode::continuation, "lo"));
    const auto pong = client.readFrame();
    ASSERT_TRUE(pong);
    EXPECT_EQ(std::string(pong->payload.begin(), pong->payload.end()), "between");
    ASSERT_TRUE(running.recorder->waitFor(Kind::message));
    EXPECT_EQ(running.recorder->messages(), std::vector<std::string>{"Hello"});
}

TEST_F(BridgeFrameHandlerTest, SixtyFramesAWindowPassAndTheSixtyFirstCloses)
{
    // The clock stands still throughout, so all of these frames fall into one window.
    Bytes sixty;
    for (int i = 0; i < 60; ++i) {
        sixty = sixty + frame(WebSocketOpcode::text, std::to_string(i));
    }
    client.send(sixty);
    ASSERT_TRUE(running.recorder->waitFor(Kind::message, 60));

    // A ping rather than a text shows that control frames count too. It gets no pong, only the
    // silent close.
    client.send(frame(WebSocketOpcode::ping, "61st"));
    EXPECT_TRUE(client.isClosedSilently());
    ASSERT_TRUE(running.recorder->waitFor(Kind::disconnected));
    EXPECT_EQ(running.recorder->messages().size(), 60u);
}

TEST_F(BridgeFrameHandlerTest, AFrameOneSecondAfterTheWindowBeganStartsANewWindow)
{
    Bytes fiftyNine;
    for (int i = 0; i < 59; ++i) {
        fiftyNine = fiftyNine + frame(WebSocketOpcode::text, "x");
    }
    client.send(fiftyNine);
    // The pong also proves that the server has counted the earlier frames before the clock moves;
    // otherwise some could land in the next window.
    ASSERT_TRUE(client.pingPong());  // the 60th frame of the first window

    // Exactly one second is enough to open the new window.
    clock.advance(1s);
    // The new window counts this ping as its first frame: 59 more pass.
    ASSERT_TRUE(client.pingPong());
    client.send(fiftyNine);
    // 59 texts from each window make 118. With the ping the second window now holds 60 frames, so
    // the next text is its 61st.
    ASSERT_TRUE(running.recorder->waitFor(Kind::message, 118));
    client.send(frame(WebSocketOpcode::text, "one too many"));
    EXPECT_TRUE(client.isClosedSilently());
    EXPECT_EQ(running.recorder->messages().size(), 118u);
}

TEST_F(BridgeFrameHandlerTest, APayloadOverTheFrameLimitGetsAProtocolErrorCloseFrame)
{
    // 0x81 is a final text frame; 0xFF sets the mask bit and length code 127, which announces an
    // eight-byte length, here 0x10001. The last four bytes are the masking key. No payload
    // follows, so the server has to refuse on the header alone.
    const Bytes header{0x81, 0xFF, 0, 0, 0, 0, 0, 0x01, 0x00, 0x01, 0x37, 0xFA, 0x21, 0x3D};  // 65537 bytes
    client.send(header);
    const auto received = client.readUntilClosed();
    // A final close frame with a two-byte payload, 0x03EA = 1002, protocol error. Unlike the
    // violations above, this one is answered before the close.
    EXPECT_EQ(received.bytes, "\x88\x02\x03\xea");
    EXPECT_TRUE(received.closed);
    ASSERT_TRUE(running.recorder->waitFor(Kind::disconnected));
    EXPECT_EQ(running.recorder->kinds(), (std::vector<Kind>{Kind::connected, Kind::disconnected}));
}

TEST_F(BridgeFrameHandlerTest, TheClientClosingIsReportedOnce)
{
    client.closeNow();
    ASSERT_TRUE(running.recorder->waitFor(Kind::disconnected));
    // Stopping gives the server another occasion to report the connection, which must not add a
    // second disconnected event.
    running.server.stop();
    EXPECT_EQ(running.recorder->kinds(), (std::vector<Kind>{Kind::connected, Kind::disconnected}));
}
