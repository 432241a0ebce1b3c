#pragma once

#include "BridgeConnection.hpp"
#include "BridgeEventLoop.hpp"
#include "BridgeTiming.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace lirva {

class LoopbackChannel;

/// The connection object of one upgraded bridge connection, as the consumer
/// holds it. Its members hop to the server's event loop; once the connection
/// or the server is gone they do nothing.
class BridgePeer final : public BridgeConnection, public std::enable_shared_from_this<BridgePeer> {
public:
    using Clock = BridgeTiming::Clock;

    /// The longest text `send` writes, in UTF-8 bytes.
    static constexpr std::size_t maximumOutgoingBytes = 65536;

    /// Made on the loop thread when the connection has upgraded; the first
    /// deadline is `timing.firstHeartbeatDeadline` from now.
    BridgePeer(std::weak_ptr<LoopbackChannel> channel, std::shared_ptr<BridgeEventLoop::Handle> loop,
               BridgeTiming timing);

    const std::string& id() const override { return id_; }
    void send(std::string_view text) override;
    void touch() override;
    void close() override;

    /// When the connection is closed for silence. Loop thread only.
    Clock::time_point deadline() const { return deadline_; }

private:
    void sendOnLoop(const std::string& text);

    std::string id_;
    std::weak_ptr<LoopbackChannel> channel_;
    std::shared_ptr<BridgeEventLoop::Handle> loop_;
    BridgeTiming timing_;
    Clock::time_point deadline_;
};

}  // namespace lirva
