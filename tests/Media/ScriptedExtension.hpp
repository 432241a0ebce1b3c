#pragma once

// A browser extension played by a test: a real WebSocket client on 127.0.0.1
// that sends the extension's envelopes and reads the server's messages while
// the main thread's event loop keeps running, so a controller on the main
// thread can answer.

#include "../MusicBridge/BridgeTestClient.hpp"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace lirva::test {

class ScriptedExtension {
public:
    using Json = nlohmann::json;

    /// Connects to `port` and upgrades from `origin`; see `isOpen`.
    explicit ScriptedExtension(std::uint16_t port, std::string_view origin = extensionOrigin)
        : m_client(port)
    {
        // The upgrade is answered on the server's own thread: no loop needed.
        m_isOpen = m_client.isConnected() && m_client.upgrade(origin);
    }

    /// Connected and upgraded.
    bool isOpen() const { return m_isOpen; }
    RawClient& raw() { return m_client; }

    /// Sends one client message in a well-formed envelope.
    bool send(std::string_view type, const Json& payload = Json::object())
    {
        const Json envelope = {{"v", 1},
                               {"type", type},
                               {"id", "message-" + std::to_string(++m_sent)},
                               {"sentAt", "2025-12-06T05:46:40.000Z"},
                               {"payload", payload}};
        return m_client.sendFrame(WebSocketOpcode::text, envelope.dump());
    }

    /// The next text message from the server, parsed; none when the
    /// connection closes or `timeout` passes first.
    std::optional<Json> receive(std::chrono::milliseconds timeout = std::chrono::seconds(3))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const auto frame = m_client.readFrame(std::chrono::milliseconds(2));
            if (!frame) {
                continue;
            }
            if (frame->opcode != WebSocketOpcode::text) {
                return std::nullopt;
            }
            return Json::parse(std::string(frame->payload.begin(), frame->payload.end()), nullptr, false);
        }
        return std::nullopt;
    }

    /// The type of the next message when it is `type`, its payload; else none.
    std::optional<Json> receive(std::string_view type)
    {
        auto message = receive();
        if (!message || !message->is_object() || message->value("type", "") != type) {
            return std::nullopt;
        }
        return (*message)["payload"];
    }

    /// Whether the server closes the connection within `timeout` without sending anything more.
    bool closesWithoutMore(std::chrono::milliseconds timeout = std::chrono::seconds(3))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const auto received = m_client.readUntilClosed(std::chrono::milliseconds(2));
            if (!received.bytes.empty()) {
                return false;
            }
            if (received.closed) {
                return true;
            }
        }
        return false;
    }

private:
    RawClient m_client;
    bool m_isOpen = false;
    int m_sent = 0;
};

}  // namespace lirva::test
