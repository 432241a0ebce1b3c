/*
 * Turns the frames of one upgraded connection into bridge events and enforces its limits.
 * handlerAdded must come first, as it creates the peer that frameRead, the heartbeat and the
 * events rely on. Text passes from frameRead through assemble to the sink, while a repeating timer
 * compares the clock with the peer's deadline. channelInactive ends both.
 */
#include "BridgeFrameHandler.hpp"

#include "LoopbackChannel.hpp"

#include <utf8cpp/utf8.h>

namespace lirva {

BridgeFrameHandler::BridgeFrameHandler(EventSink event, BridgeTiming timing)
    : event_(std::move(event))
    , window_(timing.now())
    , timing_(std::move(timing))
{
}

void BridgeFrameHandler::handlerAdded(const std::shared_ptr<LoopbackChannel>& channel,
                                      std::shared_ptr<BridgeEventLoop::Handle> loop)
{
    channel_ = channel;
    peer_ = std::make_shared<BridgePeer>(channel, std::move(loop), timing_);
    timer_.emplace(channel->executor());
    timer_->expires_after(timing_.heartbeatCheckInterval);
    scheduleHeartbeat();
    event_(BridgeEvent::connected(peer_));
}

void BridgeFrameHandler::scheduleHeartbeat()
{
    timer_->async_wait([this, weakChannel = channel_](const std::error_code& error) {
        // A cancelled wait ends here, before any member is used, since the handler may already be
        // gone.
        if (error) {
            return;
        }
        // The handler lives as long as its channel.
        const auto channel = weakChannel.lock();
        if (!channel || !channel->isOpen()) {
            return;
        }
        // The deadline is only polled, so a silent connection closes at the first check after it,
        // up to one interval late.
        if (timing_.now() > peer_->deadline()) {
            channel->close();
            return;
        }
        // Counting from the previous expiry instead of from now keeps late callbacks from
        // stretching the interval.
        timer_->expires_at(timer_->expiry() + timing_.heartbeatCheckInterval);
        scheduleHeartbeat();
    });
}

void BridgeFrameHandler::frameRead(WebSocketFrame frame)
{
    const auto channel = channel_.lock();
    if (!channel || !channel->isOpen()) {
        return;
    }
    if (!peer_ || frame.reservedBits != 0 || !frame.maskingKey) {
        channel->close();
        return;
    }

    // Every frame counts, the ones about to be refused included.
    const auto now = timing_.now();
    // The window restarts at the first frame that arrives after it has run out. With the default
    // timing, the 61st frame counted within one second closes the connection.
    if (now - window_ >= timing_.rateWindow) {
        window_ = now;
        messages_ = 0;
    }
    if (++messages_ > maximumFramesPerWindow) {
        channel->close();
        return;
    }

    frame.unmask();
    switch (frame.opcode) {
    case WebSocketOpcode::text:
        // An engaged fragments_ marks an unfinished message, even when it is still empty. A new
        // text frame may not interrupt it, but pings and pongs may, as they leave it alone.
        if (fragments_) {
            channel->close();
            return;
        }
        fragments_.emplace();
        assemble(*channel, frame);
        return;
    case WebSocketOpcode::continuation:
        if (!fragments_) {
            channel->close();
            return;
        }
        assemble(*channel, frame);
        return;
    case WebSocketOpcode::ping:
        if (frame.final && frame.payload.size() <= maximumControlPayload) {
            WebSocketFrame pong;
            pong.opcode = WebSocketOpcode::pong;
            pong.payload = std::move(frame.payload);
            channel->writeAndFlush(WebSocketFrameCodec::encode(pong));
        } else {
            channel->close();
        }
        return;
    case WebSocketOpcode::pong:
        if (!frame.final || frame.payload.size() > maximumControlPayload) {
            channel->close();
        }
        return;
    default:
        // Binary, close and the reserved opcodes. A close frame is not answered.
        channel->close();
        return;
    }
}

void BridgeFrameHandler::assemble(LoopbackChannel& channel, const WebSocketFrame& frame)
{
    // Checked before appending, so the buffer never exceeds the limit: 65000 bytes held plus 600
    // more is 65600, over 65536, and closes.
    if (fragments_->size() + frame.payload.size() > maximumMessageBytes) {
        channel.close();
        return;
    }
    fragments_->append(frame.payload.begin(), frame.payload.end());
    if (!frame.final) {
        return;
    }
    std::string text = std::move(*fragments_);
    // A moved-from string would leave the optional engaged, and the next text frame would be taken
    // for an interruption.
    fragments_.reset();
    // Checked on the whole message only, because a multi-byte character may be split between
    // frames.
    if (!utf8::is_valid(text.begin(), text.end())) {
        channel.close();
        return;
    }
    event_(BridgeEvent::message(peer_, std::move(text)));
}

void BridgeFrameHandler::channelInactive()
{
    if (timer_) {
        timer_->cancel();
    }
    // No peer means `connected` was never reported, so `disconnected` is not either.
    if (peer_) {
        event_(BridgeEvent::disconnected(peer_));
    }
}

}  // namespace lirva
