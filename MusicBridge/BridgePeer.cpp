/*
 * Carries a consumer's calls from any thread to the loop, where the channel and the deadline are
 * used. The channel is held weakly, so a peer that is kept after closing does not keep the channel
 * alive.
 */
#include "BridgePeer.hpp"

#include "LoopbackChannel.hpp"
#include "SecureRandom.hpp"
#include "WebSocketFrameCodec.hpp"

namespace lirva {

BridgePeer::BridgePeer(std::weak_ptr<LoopbackChannel> channel, std::shared_ptr<BridgeEventLoop::Handle> loop,
                       BridgeTiming timing)
    : id_(randomUUIDText())
    , channel_(std::move(channel))
    , loop_(std::move(loop))
    , timing_(std::move(timing))
    , deadline_(timing_.now() + timing_.firstHeartbeatDeadline)
{
}

void BridgePeer::send(std::string_view text)
{
    // The text is copied because the caller's view may end before the loop runs this, and `self`
    // keeps the peer alive until then.
    loop_->post([self = shared_from_this(), text = std::string(text)] { self->sendOnLoop(text); });
}

void BridgePeer::touch()
{
    loop_->post([self = shared_from_this()] { self->deadline_ = self->timing_.now() + self->timing_.heartbeatTimeout; });
}

void BridgePeer::close()
{
    loop_->post([channel = channel_] {
        if (const auto open = channel.lock()) {
            open->close();
        }
    });
}

void BridgePeer::sendOnLoop(const std::string& text)
{
    const auto channel = channel_.lock();
    if (!channel || !channel->isOpen()) {
        return;
    }
    // A connection with too much output waiting is closed rather than queued for further.
    if (!channel->isWritable() || text.size() > maximumOutgoingBytes) {
        channel->close();
        return;
    }
    WebSocketFrame frame;
    frame.opcode = WebSocketOpcode::text;
    frame.payload.assign(text.begin(), text.end());
    channel->writeAndFlush(WebSocketFrameCodec::encode(frame));
}

}  // namespace lirva
