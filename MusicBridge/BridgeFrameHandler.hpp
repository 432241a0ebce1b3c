#pragma once

#include "BridgeEvent.hpp"
#include "BridgeEventLoop.hpp"
#include "BridgePeer.hpp"
#include "BridgeTiming.hpp"
#include "WebSocketFrameCodec.hpp"

#include <asio/steady_timer.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lirva {

class LoopbackChannel;

/// The bridge's rules for an upgraded connection, applied to every frame the
/// codec hands on: masked frames only, no extensions, at most 60 frames a
/// window, text messages only (reassembled up to 65536 bytes and strict UTF-8),
/// pings answered, pongs ignored, anything else closes. It also closes the
/// connection once its heartbeat deadline passes.
///
/// It reports `connected`, every `message` and `disconnected` to the event
/// sink, synchronously and in order. A violation closes the connection with no
/// close frame; the sink learns of it only through `disconnected`. Loop thread
/// only.
class BridgeFrameHandler {
public:
    using EventSink = std::function<void(const BridgeEvent&)>;
    using Clock = BridgeTiming::Clock;

    static constexpr std::size_t maximumFramesPerWindow = 60;
    static constexpr std::size_t maximumMessageBytes = 65536;
    static constexpr std::size_t maximumControlPayload = 125;

    BridgeFrameHandler(EventSink event, BridgeTiming timing);
    BridgeFrameHandler(const BridgeFrameHandler&) = delete;
    BridgeFrameHandler& operator=(const BridgeFrameHandler&) = delete;

    /// The connection has upgraded: makes the peer, starts the heartbeat check
    /// and reports `connected`.
    void handlerAdded(const std::shared_ptr<LoopbackChannel>& channel,
                      std::shared_ptr<BridgeEventLoop::Handle> loop);
    /// Judges one received frame.
    void frameRead(WebSocketFrame frame);
    /// The connection has closed: stops the heartbeat and reports `disconnected`.
    void channelInactive();

private:
    void scheduleHeartbeat();
    void assemble(LoopbackChannel& channel, const WebSocketFrame& frame);

    EventSink event_;
    std::shared_ptr<BridgePeer> peer_;
    std::optional<asio::steady_timer> timer_;
    /// The text message being reassembled, between its first and final frame.
    std::optional<std::string> fragments_;
    std::size_t messages_ = 0;
    Clock::time_point window_;
    BridgeTiming timing_;
    std::weak_ptr<LoopbackChannel> channel_;
};

}  // namespace lirva
