#pragma once

#include "BridgeEvent.hpp"
#include "BridgeEventLoop.hpp"
#include "BridgeTiming.hpp"
#include "UpgradeRequest.hpp"
#include "WebSocketFrameCodec.hpp"

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace lirva {

class BridgeFrameHandler;

/// One accepted connection of the loopback server. It reads the opening HTTP
/// request, answers 101, 403 or 400, and once upgraded hands every decoded
/// frame to its `BridgeFrameHandler`. It owns the socket, the outgoing bytes
/// and the upgrade deadline. Loop thread only, except where noted.
class LoopbackChannel : public std::enable_shared_from_this<LoopbackChannel> {
public:
    /// Above this many unsent bytes the channel stops being writable...
    static constexpr std::size_t writeHighWaterMark = 65536;
    /// ...until they drain below this many.
    static constexpr std::size_t writeLowWaterMark = 16384;

    /// What every connection of one server shares.
    struct Configuration {
        std::set<std::string, std::less<>> allowedOrigins;
        std::function<void(const BridgeEvent&)> onEvent;
        BridgeTiming timing;
        std::shared_ptr<BridgeEventLoop::Handle> loop;
    };

    /// Called once on the loop thread when the channel has closed, before the
    /// handler learns of it.
    using ClosedCallback = std::function<void(std::uint64_t identity)>;

    LoopbackChannel(asio::ip::tcp::socket socket, std::uint64_t identity,
                    std::shared_ptr<const Configuration> configuration, ClosedCallback onClosed);
    ~LoopbackChannel();
    LoopbackChannel(const LoopbackChannel&) = delete;
    LoopbackChannel& operator=(const LoopbackChannel&) = delete;

    std::uint64_t identity() const { return identity_; }
    asio::any_io_executor executor() { return socket_.get_executor(); }

    /// Starts the upgrade deadline and reading.
    void open();
    /// Closes at once in both directions, dropping unsent bytes. The closed
    /// callback and the handler's inactive notification follow on the loop.
    void close();

    bool isOpen() const { return open_; }
    /// False from when the unsent bytes pass the high water mark until they
    /// drain below the low one.
    bool isWritable() const { return writable_; }
    /// Queues `bytes` and writes as much as the socket takes now; nothing once
    /// the last answer is queued.
    void writeAndFlush(std::vector<std::uint8_t> bytes);

private:
    void read();
    void received(std::span<const std::uint8_t> bytes);
    void receivedRequestBytes(std::span<const std::uint8_t> bytes);
    void upgrade(const std::string& key, std::span<const std::uint8_t> rest);
    void receivedFrameBytes(std::span<const std::uint8_t> bytes);
    void answerAndClose(std::string_view response);
    void flush();
    void finishClose();

    asio::ip::tcp::socket socket_;
    std::uint64_t identity_;
    std::shared_ptr<const Configuration> configuration_;
    ClosedCallback onClosed_;
    asio::steady_timer upgradeDeadline_;

    std::unique_ptr<UpgradeRequestParser> request_;
    WebSocketFrameCodec codec_;
    std::unique_ptr<BridgeFrameHandler> handler_;
    std::array<std::uint8_t, 32768> readBuffer_{};

    std::deque<std::vector<std::uint8_t>> outgoing_;
    std::size_t outgoingOffset_ = 0;
    std::size_t pendingBytes_ = 0;
    bool waitingToWrite_ = false;

    bool open_ = true;
    bool upgraded_ = false;
    /// Set once the last answer (403, 400 or a close frame) is queued: nothing
    /// more is read or written, and the channel closes when it has gone out.
    bool closeWhenFlushed_ = false;
    bool writable_ = true;
};

}  // namespace lirva
