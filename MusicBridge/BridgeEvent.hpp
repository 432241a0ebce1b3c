#pragma once

#include "BridgeConnection.hpp"

#include <memory>
#include <string>

namespace lirva {

/// What a bridge connection reports to the consumer, in order: `connected`
/// once, any number of `message`, `disconnected` once.
struct BridgeEvent {
    enum class Kind { connected, message, disconnected };

    Kind kind = Kind::connected;
    std::shared_ptr<BridgeConnection> connection;
    /// The complete message text; empty for the other kinds.
    std::string text;

    static BridgeEvent connected(std::shared_ptr<BridgeConnection> connection)
    {
        return {Kind::connected, std::move(connection), {}};
    }
    static BridgeEvent message(std::shared_ptr<BridgeConnection> connection, std::string text)
    {
        return {Kind::message, std::move(connection), std::move(text)};
    }
    static BridgeEvent disconnected(std::shared_ptr<BridgeConnection> connection)
    {
        return {Kind::disconnected, std::move(connection), {}};
    }
};

}  // namespace lirva
