/*
 * Decides whether an HTTP request may become a WebSocket and builds the answer that completes the
 * upgrade. isWebSocketUpgrade checks the protocol headers, while isAllowed checks path, method and
 * origin; neither calls the other, so a caller that needs both must ask both. The answer is
 * derived from the client's key alone, and no state is kept between calls.
 */
#include "WebSocketHandshake.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace lirva::WebSocketHandshake {

namespace {

// Fixed by RFC 6455. The client hashes with the same text, so any change here makes it reject the
// answer.
constexpr std::string_view webSocketGUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Sizes are compared first because std::equal reads as many characters from `b` as `a` has.
    // The unsigned casts matter: std::tolower is undefined for negative values other than EOF.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

/// Whether the comma-separated header value lists `token` (case-insensitive).
bool listsToken(std::string_view value, std::string_view token)
{
    while (!value.empty()) {
        const auto comma = value.find(',');
        // Without a comma, substr takes all that is left. For "h2c, WebSocket" the items are "h2c"
        // and, once trimmed, "WebSocket", which matches "websocket".
        std::string_view item = value.substr(0, comma);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) {
            item.remove_prefix(1);
        }
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) {
            item.remove_suffix(1);
        }
        if (equalsIgnoringCase(item, token)) {
            return true;
        }
        if (comma == std::string_view::npos) {
            break;
        }
        value.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace

bool isWebSocketUpgrade(const UpgradeRequest& request)
{
    if (!request.asksForUpgrade) {
        return false;
    }
    const auto upgrades = request.values("Upgrade");
    const bool wantsWebSocket = std::any_of(upgrades.begin(), upgrades.end(),
                                            [](std::string_view value) { return listsToken(value, "websocket"); });
    const auto keys = request.values("Sec-WebSocket-Key");
    const auto versions = request.values("Sec-WebSocket-Version");
    // The size tests come before front(), which needs a non-empty list. A repeated key or version
    // header is refused.
    return wantsWebSocket && keys.size() == 1 && !keys.front().empty() && versions.size() == 1
        && versions.front() == "13";
}

bool isAllowed(const UpgradeRequest& request, const std::set<std::string, std::less<>>& allowedOrigins)
{
    if (request.target != upgradePath || request.method != "GET") {
        return false;
    }
    const auto origins = request.values("Origin");
    return origins.size() == 1 && allowedOrigins.contains(origins.front());
}

std::string acceptValue(std::string_view key)
{
    std::string input(key);
    input += webSocketGUID;
    std::array<unsigned char, SHA_DIGEST_LENGTH> digest{};
    SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest.data());

    // 20 digest bytes encode to 4 * 7 = 28 characters, and EVP_EncodeBlock adds a terminating NUL,
    // hence 29. The length it returns leaves the NUL out.
    std::array<unsigned char, 4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1> encoded{};
    const int length = EVP_EncodeBlock(encoded.data(), digest.data(), static_cast<int>(digest.size()));
    return std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(length));
}

std::string switchingProtocolsResponse(std::string_view key)
{
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
        + acceptValue(key) + "\r\n\r\n";
}

}  // namespace lirva::WebSocketHandshake
