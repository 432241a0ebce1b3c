#pragma once

#include "BridgeEvent.hpp"
#include "BridgeTiming.hpp"

#include <tl/expected.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>

namespace lirva {

class BridgeEventLoop;

/// The listening side of the bridge: a WebSocket server on 127.0.0.1 for the
/// browser extension. It takes at most eight connections, upgrades a
/// connection only for GET "/v1/extension" with exactly one allowed Origin,
/// answers every other request "403 Forbidden", and hands upgraded
/// connections to a `BridgeFrameHandler`, which reports their events.
///
/// Everything runs on the server's own event-loop thread, which lives as long
/// as the server object. One server is started at most once.
class LoopbackServer {
public:
    using EventSink = std::function<void(const BridgeEvent&)>;

    /// The port the application listens on.
    static constexpr std::uint16_t bridgePort = 38417;
    static constexpr const char* listeningAddress = "127.0.0.1";
    static constexpr int listenBacklog = 8;
    static constexpr std::size_t maximumConnections = 8;

    explicit LoopbackServer(BridgeTiming timing = {});
    /// Stops the server if it still runs and ends its event loop.
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    /// Binds 127.0.0.1:`port` (0 picks a free port) and starts accepting.
    /// Returns once bound, or with the bind error (a port already taken, for
    /// one). `onEvent` is called on the event-loop thread, in the order events
    /// happen on each connection, and must return quickly.
    tl::expected<void, std::error_code> start(std::uint16_t port, std::set<std::string, std::less<>> allowedOrigins,
                                              EventSink onEvent);

    /// The port of the listening socket; none while not listening.
    std::optional<std::uint16_t> boundPort() const;

    /// Closes the listener and every open connection, and returns once they
    /// are closed and their `disconnected` events delivered. Never fails;
    /// at once when the server never bound.
    void stop();

private:
    struct State;
    std::unique_ptr<BridgeEventLoop> loop_;
    std::shared_ptr<State> state_;
};

}  // namespace lirva
