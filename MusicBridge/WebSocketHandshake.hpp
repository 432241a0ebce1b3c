#pragma once

#include "UpgradeRequest.hpp"

#include <set>
#include <string>
#include <string_view>

namespace lirva {

/// The HTTP side of opening a bridge connection: which requests may become a
/// WebSocket and the exact answers the server writes.
namespace WebSocketHandshake {

/// The one path that upgrades.
inline constexpr std::string_view upgradePath = "/v1/extension";

/// The answer to every request that does not upgrade.
inline constexpr std::string_view forbiddenResponse =
    "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
/// The answer to a request that cannot be read or whose head is too long.
inline constexpr std::string_view badRequestResponse =
    "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

/// Whether the request is a well-formed WebSocket opening handshake: it asks
/// to upgrade, names "websocket" among its Upgrade tokens, and carries exactly
/// one Sec-WebSocket-Key and exactly one Sec-WebSocket-Version of "13".
bool isWebSocketUpgrade(const UpgradeRequest& request);

/// The bridge's own check: the target is exactly "/v1/extension", the method
/// is GET, and there is exactly one Origin header whose value is one of
/// `allowedOrigins` (exact, case-sensitive).
bool isAllowed(const UpgradeRequest& request, const std::set<std::string, std::less<>>& allowedOrigins);

/// The Sec-WebSocket-Accept value for a Sec-WebSocket-Key: the base64 of the
/// SHA-1 of the key followed by the WebSocket GUID.
std::string acceptValue(std::string_view key);

/// The 101 answer that completes the upgrade, with no headers beyond the
/// three the handshake needs.
std::string switchingProtocolsResponse(std::string_view key);

}  // namespace WebSocketHandshake
}  // namespace lirva
