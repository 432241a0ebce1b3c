#pragma once

#include <string>
#include <string_view>

namespace lirva {

/// The consumer's view of one open WebSocket connection of the bridge. Every
/// member may be called from any thread; `send`, `touch` and `close` only
/// schedule their work on the server's event-loop thread and report nothing.
class BridgeConnection {
public:
    virtual ~BridgeConnection() = default;

    /// The connection's identifier: a fresh UUID text for every connection.
    virtual const std::string& id() const = 0;
    /// Sends `text` as one WebSocket text message, or closes the connection
    /// when the text is longer than 65536 UTF-8 bytes or the connection has too
    /// much output still waiting.
    virtual void send(std::string_view text) = 0;
    /// Moves the heartbeat deadline to 45 s from now.
    virtual void touch() = 0;
    /// Closes the connection; `disconnected` follows.
    virtual void close() = 0;
};

}  // namespace lirva
