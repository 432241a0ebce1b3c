/*
 * Decodes a received byte stream into WebSocket frames and encodes frames into wire bytes.
 * Received bytes gather in buffer_ through append, and next cuts one frame at a time from start_,
 * so a caller repeats next until it gives no frame. Once error_ is set, append ignores its input
 * and next repeats the error. Decoding and encoding leave the payload as it stands; mask and
 * unmask are separate steps on the frame.
 */
#include "WebSocketFrameCodec.hpp"

namespace lirva {

void WebSocketFrame::mask(const std::array<std::uint8_t, 4>& key)
{
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] ^= key[i % 4];
    }
    // Storing the key makes encode set the mask bit and write the key ahead of the payload.
    maskingKey = key;
}

void WebSocketFrame::unmask()
{
    if (!maskingKey) {
        return;
    }
    const auto& key = *maskingKey;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] ^= key[i % 4];
    }
    // Reset comes after the loop because `key` refers into maskingKey. With the key gone, a second
    // unmask changes nothing.
    maskingKey.reset();
}

WebSocketFrameCodec::WebSocketFrameCodec(std::size_t maximumPayload)
    : maximumPayload_(maximumPayload)
{
}

void WebSocketFrameCodec::append(std::span<const std::uint8_t> bytes)
{
    if (error_) {
        return;
    }
    // Drop the frames already handed out before growing the buffer.
    if (start_ > 0 && (start_ == buffer_.size() || start_ >= buffer_.size() / 2)) {
        // Waiting until about half the buffer is used up keeps the bytes moved in proportion to
        // those dropped. Frames already returned own copies of their payloads.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

tl::expected<std::optional<WebSocketFrame>, WebSocketCodecError> WebSocketFrameCodec::next()
{
    if (error_) {
        return tl::make_unexpected(*error_);
    }
    const std::uint8_t* bytes = buffer_.data() + start_;
    const std::size_t available = buffer_.size() - start_;
    if (available < 2) {
        // start_ has not moved, so the next call reads this header again from its first byte.
        return std::nullopt;
    }

    const bool masked = (bytes[1] & 0x80) != 0;
    const std::uint8_t shortLength = bytes[1] & 0x7F;
    std::size_t headerLength = 2;
    std::uint64_t payloadLength = shortLength;
    if (shortLength == 126) {
        headerLength += 2;
        if (available < headerLength) {
            return std::nullopt;
        }
        // Lengths are big-endian: bytes 0x01 0x2C give 300.
        payloadLength = (std::uint64_t{bytes[2]} << 8) | bytes[3];
    } else if (shortLength == 127) {
        headerLength += 8;
        if (available < headerLength) {
            return std::nullopt;
        }
        payloadLength = 0;
        for (std::size_t i = 2; i < 10; ++i) {
            payloadLength = (payloadLength << 8) | bytes[i];
        }
    }
    // Refused as soon as the length is known, before any of the payload is kept.
    if (payloadLength > maximumPayload_) {
        error_ = WebSocketCodecError::payloadTooLarge;
        buffer_.clear();
        start_ = 0;
        return tl::make_unexpected(*error_);
    }
    const std::size_t maskLength = masked ? 4 : 0;
    // The cast loses nothing, as the length is at most maximumPayload_. A masked payload of 300
    // bytes needs 4 + 4 + 300 = 308.
    const std::size_t frameLength = headerLength + maskLength + static_cast<std::size_t>(payloadLength);
    if (available < frameLength) {
        return std::nullopt;
    }

    WebSocketFrame frame;
    // A first byte of 0xC1 gives final, reservedBits 4 and opcode 1.
    frame.final = (bytes[0] & 0x80) != 0;
    frame.reservedBits = static_cast<std::uint8_t>((bytes[0] >> 4) & 0x07);
    frame.opcode = bytes[0] & 0x0F;
    if (masked) {
        frame.maskingKey = std::array<std::uint8_t, 4>{bytes[headerLength], bytes[headerLength + 1],
                                                       bytes[headerLength + 2], bytes[headerLength + 3]};
    }
    const std::uint8_t* payload = bytes + headerLength + maskLength;
    frame.payload.assign(payload, payload + payloadLength);
    start_ += frameLength;
    return frame;
}

std::vector<std::uint8_t> WebSocketFrameCodec::encode(const WebSocketFrame& frame)
{
    const std::size_t length = frame.payload.size();
    std::vector<std::uint8_t> wire;
    // The longest header takes 14 bytes: 2 fixed, 8 of extended length and 4 of key.
    wire.reserve(14 + length);
    wire.push_back(static_cast<std::uint8_t>((frame.final ? 0x80 : 0x00) | ((frame.reservedBits & 0x07) << 4)
                                             | (frame.opcode & 0x0F)));
    const std::uint8_t maskBit = frame.maskingKey ? 0x80 : 0x00;
    if (length < 126) {
        wire.push_back(static_cast<std::uint8_t>(maskBit | length));
    } else if (length <= 0xFFFF) {
        wire.push_back(static_cast<std::uint8_t>(maskBit | 126));
        wire.push_back(static_cast<std::uint8_t>(length >> 8));
        wire.push_back(static_cast<std::uint8_t>(length));
    } else {
        wire.push_back(static_cast<std::uint8_t>(maskBit | 127));
        for (int shift = 56; shift >= 0; shift -= 8) {
            wire.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(length) >> shift));
        }
    }
    if (frame.maskingKey) {
        wire.insert(wire.end(), frame.maskingKey->begin(), frame.maskingKey->end());
    }
    wire.insert(wire.end(), frame.payload.begin(), frame.payload.end());
    return wire;
}

std::vector<std::uint8_t> WebSocketFrameCodec::closeFrame(std::uint16_t code)
{
    WebSocketFrame frame;
    frame.opcode = WebSocketOpcode::close;
    // The code goes in network byte order: 1002 becomes 0x03 0xEA.
    frame.payload = {static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code)};
    return encode(frame);
}

}  // namespace lirva
