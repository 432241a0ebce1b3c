#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace lirva {

/// WebSocket opcodes (RFC 6455, section 5.2).
namespace WebSocketOpcode {
inline constexpr std::uint8_t continuation = 0x0;
inline constexpr std::uint8_t text = 0x1;
inline constexpr std::uint8_t binary = 0x2;
inline constexpr std::uint8_t close = 0x8;
inline constexpr std::uint8_t ping = 0x9;
inline constexpr std::uint8_t pong = 0xA;
}  // namespace WebSocketOpcode

/// One WebSocket frame exactly as it travelled: every header bit is kept, so
/// that the connection's own rules can judge it.
struct WebSocketFrame {
    bool final = true;
    /// RSV1, RSV2 and RSV3 as the three low bits (RSV1 = 4).
    std::uint8_t reservedBits = 0;
    /// The 4-bit opcode, unknown values included.
    std::uint8_t opcode = WebSocketOpcode::text;
    /// The masking key when the mask bit is set.
    std::optional<std::array<std::uint8_t, 4>> maskingKey;
    /// The payload as on the wire: still masked when there is a masking key.
    std::vector<std::uint8_t> payload;

    /// Masks the plain payload with `key`, as a client sends it.
    void mask(const std::array<std::uint8_t, 4>& key);
    /// XORs the payload with the masking key, if any, and drops the key.
    void unmask();

    bool operator==(const WebSocketFrame&) const = default;
};

/// Why the decoder refused the byte stream. It refuses only what it cannot
/// hand on; judging a frame is left to the connection.
enum class WebSocketCodecError {
    /// A frame announced a payload above the largest one taken.
    payloadTooLarge,
};

/// RFC 6455 framing. Decoding is incremental over the received bytes and
/// keeps at most one frame's worth of them; encoding writes one frame.
class WebSocketFrameCodec {
public:
    /// The largest payload one frame may carry.
    static constexpr std::size_t maximumPayload = 65536;
    /// Status code of the close frame sent when decoding fails.
    static constexpr std::uint16_t protocolErrorCode = 1002;

    explicit WebSocketFrameCodec(std::size_t maximumPayload = WebSocketFrameCodec::maximumPayload);

    /// Adds received bytes.
    void append(std::span<const std::uint8_t> bytes);
    /// The next complete frame, none while more bytes are needed, or the error
    /// that ends the stream (it is given again on every later call).
    tl::expected<std::optional<WebSocketFrame>, WebSocketCodecError> next();

    /// The wire bytes of `frame`; its payload is written as it is.
    static std::vector<std::uint8_t> encode(const WebSocketFrame& frame);
    /// A final, unmasked close frame carrying `code` and no reason.
    static std::vector<std::uint8_t> closeFrame(std::uint16_t code);

private:
    std::size_t maximumPayload_;
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
    std::optional<WebSocketCodecError> error_;
};

}  // namespace lirva
