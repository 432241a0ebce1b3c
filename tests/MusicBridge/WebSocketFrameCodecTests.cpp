/*
 * Checks that WebSocketFrameCodec turns bytes into frames and frames back into bytes. Input goes
 * in through append in pieces of any size, and next is then called until it has no whole frame
 * left, so the codec buffers partial frames between calls. The result of next has two layers: an
 * error, or an optional frame that is empty while bytes are still missing. Payloads stay masked
 * until unmask is called, which lets a decoded frame be encoded to the same bytes again. Static
 * helpers build the wire form without a codec object.
 */
#include "WebSocketFrameCodec.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lirva;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Taking the left side by value lets a chain of additions build a new stream while the shared
// constants stay unchanged.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes repeated(std::size_t count, std::uint8_t byte = 'a')
{
    return Bytes(count, byte);
}

// Unmasks a copy, because the example test encodes the same frame afterwards and needs its payload
// as it came in. An unmasked frame must pass through unmask unaltered.
std::string text(const WebSocketFrame& frame)
{
    WebSocketFrame plain = frame;
    plain.unmask();
    return std::string(plain.payload.begin(), plain.payload.end());
}

/// Decodes everything in `wire`, handed over `piece` bytes at a time.
std::vector<WebSocketFrame> decodeAll(const Bytes& wire, std::size_t piece)
{
    WebSocketFrameCodec codec;
    std::vector<WebSocketFrame> frames;
    for (std::size_t offset = 0; offset < wire.size(); offset += piece) {
        const std::size_t length = std::min(piece, wire.size() - offset);
        codec.append({wire.data() + offset, length});
        // One piece can complete several frames, so next is called until it runs dry. An error
        // ends this loop through the outer layer, an incomplete frame through the break. Errors
        // are not passed on; a caller notices them only as missing frames, which is why the tests
        // check the count. The piece size must not be zero, or the offset would never advance.
        while (auto next = codec.next()) {
            if (!*next) {
                break;
            }
            frames.push_back(**next);
        }
    }
    return frames;
}

// The examples of RFC 6455, section 5.7.
const Bytes unmaskedHello{0x81, 0x05, 0x48, 0x65, 0x6c, 0x6c, 0x6f};
// The second byte 0x85 is the mask bit plus length 5, and the next four bytes are the key. Each
// payload byte is XORed with the key byte at its position modulo four: 0x7f with 0x37 gives 0x48,
// "H", and the fifth byte uses 0x37 again.
const Bytes maskedHello{0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58};
const Bytes firstFragment{0x01, 0x03, 0x48, 0x65, 0x6c};
const Bytes lastFragment{0x80, 0x02, 0x6c, 0x6f};
const Bytes unmaskedPing{0x89, 0x05, 0x48, 0x65, 0x6c, 0x6c, 0x6f};
const Bytes maskedPong{0x8a, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58};
// A length field of 0x7E means that two length bytes follow, most significant first: 0x01 0x00 is
// 256. With 0x7F eight bytes follow, here giving 65536.
const Bytes binary256 = Bytes{0x82, 0x7E, 0x01, 0x00} + repeated(256);
const Bytes binary65536 = Bytes{0x82, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00} + repeated(65536);

}  // namespace

// One wire image with the fields expected from it. The length covers the whole payload, while
// start is only compared as a prefix, so long payloads need no full copy here.
struct DecodedExample {
    const char* name;
    Bytes wire;
    bool final;
    std::uint8_t opcode;
    bool masked;
    std::size_t length;
    std::string start;
};

class WebSocketFrameCodecExampleTests : public testing::TestWithParam<DecodedExample> {};

TEST_P(WebSocketFrameCodecExampleTests, DecodesEveryHeaderFieldAndThePayload)
{
    const DecodedExample& example = GetParam();
    // Whole, byte by byte and in threes, so that the header, the extended length and the key each
    // get cut between two appends.
    for (const std::size_t piece : {example.wire.size(), std::size_t{1}, std::size_t{3}}) {
        const auto frames = decodeAll(example.wire, piece);
        ASSERT_EQ(frames.size(), 1u) << "pieces of " << piece;
        const WebSocketFrame& frame = frames.front();
        EXPECT_EQ(frame.final, example.final);
        EXPECT_EQ(frame.reservedBits, 0);
        EXPECT_EQ(frame.opcode, example.opcode);
        EXPECT_EQ(frame.maskingKey.has_value(), example.masked);
        EXPECT_EQ(frame.payload.size(), example.length);
        EXPECT_EQ(text(frame).substr(0, example.start.size()), example.start);
        // Encoding gives back the bytes that came in.
        EXPECT_EQ(WebSocketFrameCodec::encode(frame), example.wire);
    }
}

// The lambda uses the name field as the test name suffix, so names must be unique and contain only
// characters that GoogleTest accepts in a test name.
INSTANTIATE_TEST_SUITE_P(
    RFC6455, WebSocketFrameCodecExampleTests,
    testing::Values(DecodedExample{"UnmaskedText", unmaskedHello, true, WebSocketOpcode::text, false, 5, "Hello"},
                    DecodedExample{"MaskedText", maskedHello, true, WebSocketOpcode::text, true, 5, "Hello"},
                    DecodedExample{"FirstFragment", firstFragment, false, WebSocketOpcode::text, false, 3, "Hel"},
                    DecodedExample{"LastFragment", lastFragment, true, WebSocketOpcode::continuation, false, 2, "lo"},
                    DecodedExample{"UnmaskedPing", unmaskedPing, true, WebSocketOpcode::ping, false, 5, "Hello"},
                    DecodedExample{"MaskedPong", maskedPong, true, WebSocketOpcode::pong, true, 5, "Hello"},
                    DecodedExample{"SixteenBitLength", binary256, true, WebSocketOpcode::binary, false, 256, "aaa"},
                    DecodedExample{"SixtyFourBitLength", binary65536, true, WebSocketOpcode::binary, false, 65536,
                                   "aaa"}),
    [](const testing::TestParamInfo<DecodedExample>& info) { return std::string(info.param.name); });

TEST(WebSocketFrameCodecTests, AStreamOfFramesDecodesTheSameWhateverTheReadSizes)
{
    // The ping sits between the two fragments, as control frames may. The codec neither joins
    // fragments nor reorders, so six frames are expected.
    const Bytes stream = maskedHello + firstFragment + unmaskedPing + lastFragment + binary256 + maskedPong;
    const auto whole = decodeAll(stream, stream.size());
    // Fixes the count first; otherwise two equally incomplete results would compare as equal
    // below.
    ASSERT_EQ(whole.size(), 6u);
    for (const std::size_t piece : {1, 2, 7, 100}) {
        EXPECT_EQ(decodeAll(stream, piece), whole) << "pieces of " << piece;
    }
}

TEST(WebSocketFrameCodecTests, HandsOnReservedBitsAndUnknownOpcodesForTheConnectionToJudge)
{
    WebSocketFrameCodec codec;
    const Bytes wire{0x73, 0x80, 1, 2, 3, 4};  // not final, RSV1-3 set, opcode 3, masked, empty
    codec.append(wire);
    const auto frame = codec.next();
    ASSERT_TRUE(frame && *frame);
    EXPECT_FALSE((*frame)->final);
    // 0x73 is 0111 0011 in binary: the clear top bit means not final, the next three bits give 7
    // and the low four give opcode 3.
    EXPECT_EQ((*frame)->reservedBits, 7);
    EXPECT_EQ((*frame)->opcode, 3);
    EXPECT_EQ((*frame)->maskingKey, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_TRUE((*frame)->payload.empty());
}

TEST(WebSocketFrameCodecTests, RefusesAPayloadOverTheLimitAsSoonAsItsLengthArrives)
{
    // Only the ten bytes up to the end of the length are supplied, with no key or payload, so the
    // refusal cannot depend on the payload arriving. Since 65536 bytes decode in the examples
    // above, 65537 is the first length refused.
    const std::vector<Bytes> headers{
        {0x81, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01},  // 65537, masked
        {0x82, 0x7F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // most significant bit set
    };
    for (const Bytes& header : headers) {
        WebSocketFrameCodec codec;
        codec.append(header);
        const auto refused = codec.next();
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), WebSocketCodecError::payloadTooLarge);
        // The stream stays refused.
        codec.append(maskedHello);
        EXPECT_FALSE(codec.next().has_value());
    }
}

TEST(WebSocketFrameCodecTests, WaitsForTheWholeFrame)
{
    WebSocketFrameCodec codec;
    codec.append({maskedHello.data(), maskedHello.size() - 1});
    const auto partial = codec.next();
    // Ten of the eleven bytes are no error: the outer layer holds a value and the inner one is
    // empty.
    ASSERT_TRUE(partial.has_value());
    EXPECT_FALSE(partial->has_value());
    codec.append({&maskedHello.back(), 1});
    const auto complete = codec.next();
    ASSERT_TRUE(complete && *complete);
    EXPECT_EQ(text(**complete), "Hello");
}

TEST(WebSocketFrameCodecTests, WritesTheShortestLengthForm)
{
    struct Case {
        std::size_t length;
        Bytes header;
    };
    // The rows sit on both sides of each switch: 125 is the last length that fits the second byte
    // itself, 126 to 65535 take two more bytes, and 65536 takes eight. The first byte 0x81 also
    // pins the defaults of a new frame, final and text.
    for (const Case& row : {Case{125, {0x81, 0x7D}}, Case{126, {0x81, 0x7E, 0x00, 0x7E}},
                            Case{65535, {0x81, 0x7E, 0xFF, 0xFF}},
                            Case{65536, {0x81, 0x7F, 0, 0, 0, 0, 0, 0x01, 0x00, 0x00}}}) {
        WebSocketFrame frame;
        frame.payload = repeated(row.length);
        const Bytes wire = WebSocketFrameCodec::encode(frame);
        EXPECT_EQ(Bytes(wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(row.header.size())), row.header)
            << row.length;
        EXPECT_EQ(wire.size(), row.header.size() + row.length);
    }
}

TEST(WebSocketFrameCodecTests, AProtocolErrorCloseFrameCarriesCode1002)
{
    // The payload is the code in two bytes, most significant first: 0x03EA is 3 * 256 + 234 =
    // 1002. The length byte 0x02 has no mask bit, so no key follows.
    EXPECT_EQ(WebSocketFrameCodec::closeFrame(WebSocketFrameCodec::protocolErrorCode), (Bytes{0x88, 0x02, 0x03, 0xEA}));
}
