#pragma once

// Helpers for tests of the loopback server over real sockets: a blocking raw
// TCP client that speaks HTTP and WebSocket frames byte by byte, a recorder of
// the server's events, and a clock the tests move by hand.

#include "BridgeEvent.hpp"
#include "BridgeTiming.hpp"
#include "LoopbackServer.hpp"
#include "WebSocketFrameCodec.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lirva::test {

using namespace std::chrono_literals;

inline const std::string extensionOrigin = "chrome-extension://abcdefghijklmnopabcdefghijklmnop";
inline constexpr std::string_view sampleKey = "dGhlIHNhbXBsZSBub25jZQ==";

/// The opening request of a well-formed upgrade from `origin`.
inline std::string upgradeRequest(std::string_view origin = extensionOrigin)
{
    return "GET /v1/extension HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: "
        + std::string(sampleKey) + "\r\nSec-WebSocket-Version: 13\r\nOrigin: " + std::string(origin) + "\r\n\r\n";
}

/// A clock that stands still until the test moves it. Read from the loop thread.
class ManualClock {
public:
    using Clock = BridgeTiming::Clock;

    Clock::time_point now() const { return start_ + std::chrono::nanoseconds(offset_.load()); }
    void advance(std::chrono::nanoseconds by) { offset_ += by.count(); }
    std::function<Clock::time_point()> function() const
    {
        return [this] { return now(); };
    }

private:
    const Clock::time_point start_ = Clock::now();
    std::atomic<std::int64_t> offset_{0};
};

/// Short waits for tests; the clock is the given one, if any.
inline BridgeTiming fastTiming(const ManualClock* clock = nullptr)
{
    BridgeTiming timing;
    timing.upgradeTimeout = 10s;
    timing.heartbeatCheckInterval = 1ms;
    if (clock != nullptr) {
        timing.clock = clock->function();
    }
    return timing;
}

/// Keeps every event the server reports; may react to each on the loop thread.
class EventRecorder {
public:
    std::function<void(const BridgeEvent&)> reaction;

    void record(const BridgeEvent& event)
    {
        if (reaction) {
            reaction(event);
        }
        const std::lock_guard guard(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }

    std::vector<BridgeEvent> events() const
    {
        const std::lock_guard guard(mutex_);
        return events_;
    }

    /// Waits until `condition` holds for the events so far.
    bool waitUntil(const std::function<bool(const std::vector<BridgeEvent>&)>& condition,
                   std::chrono::milliseconds timeout = 5s) const
    {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, timeout, [&] { return condition(events_); });
    }

    /// Waits for `count` events of `kind` and gives the last of them.
    std::shared_ptr<BridgeConnection> waitFor(BridgeEvent::Kind kind, std::size_t count = 1) const
    {
        std::shared_ptr<BridgeConnection> found;
        waitUntil([&](const std::vector<BridgeEvent>& events) {
            std::size_t seen = 0;
            for (const auto& event : events) {
                if (event.kind == kind && ++seen == count) {
                    found = event.connection;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    std::vector<BridgeEvent::Kind> kinds() const
    {
        std::vector<BridgeEvent::Kind> result;
        for (const auto& event : events()) {
            result.push_back(event.kind);
        }
        return result;
    }

    std::vector<std::string> messages() const
    {
        std::vector<std::string> result;
        for (const auto& event : events()) {
            if (event.kind == BridgeEvent::Kind::message) {
                result.push_back(event.text);
            }
        }
        return result;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<BridgeEvent> events_;
};

/// A started server on a free port of 127.0.0.1 that records its events.
struct RunningServer {
    explicit RunningServer(BridgeTiming timing = fastTiming())
        : server(std::move(timing))
    {
        const auto started = server.start(0, {extensionOrigin}, [recorder = recorder](const BridgeEvent& event) {
            recorder->record(event);
        });
        port = started && server.boundPort() ? *server.boundPort() : 0;
    }

    std::shared_ptr<EventRecorder> recorder = std::make_shared<EventRecorder>();
    LoopbackServer server;
    std::uint16_t port = 0;
};

/// A blocking TCP client with deadlines on every read.
class RawClient {
public:
    struct Received {
        std::string bytes;
        /// The server closed (or reset) the connection before the deadline.
        bool closed = false;
    };

    explicit RawClient(std::uint16_t port, const char* address = "127.0.0.1", int receiveBuffer = 0)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) {
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &target.sin_addr);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RawClient() { closeNow(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool isConnected() const { return fd_ >= 0; }

    void closeNow()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    bool send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }
    bool send(const std::vector<std::uint8_t>& bytes)
    {
        return send(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    /// Reads everything until the server closes or `timeout` passes.
    Received readUntilClosed(std::chrono::milliseconds timeout = 5s)
    {
        Received received;
        received.bytes = std::move(pending_);
        pending_.clear();
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        char buffer[65536];
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return received;
            }
            const ssize_t length = ::recv(fd_, buffer, sizeof buffer, 0);
            if (length <= 0) {
                received.closed = length == 0 || errno == ECONNRESET;
                return received;
            }
            received.bytes.append(buffer, static_cast<std::size_t>(length));
        }
    }

    /// Whether the server closes the connection within `timeout` without sending anything.
    bool isClosedSilently(std::chrono::milliseconds timeout = 5s)
    {
        const auto received = readUntilClosed(timeout);
        return received.closed && received.bytes.empty();
    }

    /// Reads up to and including the empty line that ends a response head.
    std::optional<std::string> readHead(std::chrono::milliseconds timeout = 5s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (pending_.find("\r\n\r\n") == std::string::npos) {
            if (!fill(deadline)) {
                return std::nullopt;
            }
        }
        const auto end = pending_.find("\r\n\r\n") + 4;
        std::string head = pending_.substr(0, end);
        pending_.erase(0, end);
        return head;
    }

    /// Sends the opening request and reads the answer's head; true on 101.
    bool upgrade(std::string_view origin = extensionOrigin)
    {
        send(upgradeRequest(origin));
        const auto head = readHead();
        return head && head->starts_with("HTTP/1.1 101 ");
    }

    /// A frame as a browser sends it: masked unless told otherwise.
    static std::vector<std::uint8_t> frame(std::uint8_t opcode, std::string_view payload, bool final = true,
                                           bool masked = true, std::uint8_t reservedBits = 0)
    {
        WebSocketFrame frame;
        frame.final = final;
        frame.opcode = opcode;
        frame.reservedBits = reservedBits;
        frame.payload.assign(payload.begin(), payload.end());
        if (masked) {
            frame.mask({0x37, 0xFA, 0x21, 0x3D});
        }
        return WebSocketFrameCodec::encode(frame);
    }

    bool sendFrame(std::uint8_t opcode, std::string_view payload, bool final = true)
    {
        return send(frame(opcode, payload, final));
    }

    /// The next frame from the server, or none when it closes or time runs out.
    std::optional<WebSocketFrame> readFrame(std::chrono::milliseconds timeout = 5s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            if (!pending_.empty()) {
                incoming_.append({reinterpret_cast<const std::uint8_t*>(pending_.data()), pending_.size()});
                pending_.clear();
            }
            auto next = incoming_.next();
            if (!next) {
                return std::nullopt;
            }
            if (*next) {
                return std::move(**next);
            }
            if (!fill(deadline)) {
                return std::nullopt;
            }
        }
    }

    /// Sends a ping and waits for its pong: proves the connection is open and
    /// that the server has run everything queued before it.
    bool pingPong(std::string_view payload = "barrier")
    {
        if (!sendFrame(WebSocketOpcode::ping, payload)) {
            return false;
        }
        const auto pong = readFrame();
        return pong && pong->opcode == WebSocketOpcode::pong
            && std::string(pong->payload.begin(), pong->payload.end()) == payload;
    }

private:
    bool fill(std::chrono::steady_clock::time_point deadline)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buffer[65536];
        const ssize_t length = ::recv(fd_, buffer, sizeof buffer, 0);
        if (length <= 0) {
            return false;
        }
        pending_.append(buffer, static_cast<std::size_t>(length));
        return true;
    }

    int fd_ = -1;
    std::string pending_;
    WebSocketFrameCodec incoming_{1 << 20};
};

}  // namespace lirva::test
