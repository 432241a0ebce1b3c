#pragma once

#include "BridgeError.hpp"
#include "MediaSnapshot.hpp"

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lirva {

/// Why a received text was refused: a protocol check (`invalidMessage`, no
/// detail), or the JSON reader itself, which gives its own words.
struct WireDecodeError {
    enum class Kind { invalidMessage, unreadableJSON };

    Kind kind = Kind::invalidMessage;
    /// The JSON reader's message; empty for `invalidMessage`.
    std::string readerMessage;

    std::string description() const;
    bool operator==(const WireDecodeError& other) const = default;
};

/// One message from the browser extension, as the strict decoder accepted it.
struct WireMessage {
    /// One of the seven client message types.
    std::string type;
    /// The payload object exactly as parsed: null stays null, distinct from an
    /// absent key; only keys allowed for `type` are present.
    nlohmann::json payload = nlohmann::json::object();

    /// Decodes one received text. Checks, in this order: at most 65536 bytes
    /// (before any parsing), valid JSON, an object with exactly the keys "v",
    /// "type", "id", "sentAt" and "payload", "v" the integer 1, "type" a
    /// string, "id" a string of 1 to 128 bytes, "sentAt" an internet date-time
    /// with fractional seconds of at most 40 bytes, "payload" an object, and
    /// finally a known client type whose payload carries only allowed keys.
    static tl::expected<WireMessage, WireDecodeError> decode(std::string_view text);

    /// Writes a server message: {"v": 1, "type", "id": a fresh UUID, "sentAt":
    /// UTC with milliseconds, "payload"}. A null payload is written as {}.
    /// Never fails: text that is not valid UTF-8 is replaced, not refused.
    static std::string encode(std::string_view type, const nlohmann::json& payload,
                              std::chrono::system_clock::time_point sentAt = std::chrono::system_clock::now());

    bool operator==(const WireMessage& other) const = default;
};

/// A session report read from a "client.sessionUpsert" payload.
struct SessionUpsert {
    /// Always from `youtubeMusic`.
    MediaSnapshot snapshot;
    /// The report's sequence number, 0 or more.
    std::int64_t sequence = 0;
};

namespace BridgeProtocol {

/// The protocol versions the application speaks.
inline constexpr int minimumProtocolVersion = 1;
inline constexpr int maximumProtocolVersion = 2;
/// The value of "v" in every envelope, both ways.
inline constexpr int envelopeVersion = 1;

/// Longest message accepted, in UTF-8 bytes.
inline constexpr std::size_t maximumMessageBytes = 65536;
/// Deepest nesting of arrays and objects the JSON reader takes.
inline constexpr std::size_t maximumJSONNesting = 512;
/// Largest magnitude the integer reader takes: 2^53 - 1.
inline constexpr std::int64_t maximumExactInteger = 9007199254740991;
/// Largest value the seconds reader takes.
inline constexpr double maximumSeconds = 86400;

// Client message types (extension to application).
inline constexpr std::string_view clientHello = "client.hello";
inline constexpr std::string_view clientPair = "client.pair";
inline constexpr std::string_view clientSessionUpsert = "client.sessionUpsert";
inline constexpr std::string_view clientSessionRemove = "client.sessionRemove";
inline constexpr std::string_view clientCommandResult = "client.commandResult";
inline constexpr std::string_view clientForget = "client.forget";
inline constexpr std::string_view clientPing = "client.ping";

// Server message types (application to extension).
inline constexpr std::string_view serverHello = "server.hello";
inline constexpr std::string_view serverResync = "server.resync";
inline constexpr std::string_view serverPaired = "server.paired";
inline constexpr std::string_view serverPong = "server.pong";
inline constexpr std::string_view serverCommand = "server.command";
inline constexpr std::string_view serverError = "server.error";

/// The payload keys a client message type may carry; none for an unknown type.
std::optional<std::span<const std::string_view>> allowedPayloadKeys(std::string_view type);

/// Reads a JSON value as an integer: a number (never a boolean) that is finite,
/// integral and at most 2^53 - 1 in magnitude. So 1, 1.0 and 1e0 read as 1;
/// 1.5, "1", true, null and an absent value (nullptr) give none. Every JSON
/// number in a message is read through this, never by a plain conversion.
std::optional<std::int64_t> integerValue(const nlohmann::json* value);
/// The same for `object[key]`; an absent key or a non-object gives none.
std::optional<std::int64_t> integerValue(const nlohmann::json& object, std::string_view key);

/// Reads `object[key]` as seconds: absent or null gives none; a number (not a
/// boolean) that is finite and in 0 to 86400 gives that number, fractions
/// included; anything else is `invalidMessage`.
tl::expected<std::optional<double>, BridgeError> secondsValue(const nlohmann::json& object, std::string_view key);

/// True when `text` is not empty and has at most `limit` UTF-8 bytes.
bool isWithinByteLimit(std::string_view text, std::size_t limit);

/// The version to speak with a client offering `low` to `high`: the smaller
/// of `high` and 2, when that is at least `low` and at least 1.
std::optional<int> negotiatedVersion(std::int64_t low, std::int64_t high);

/// Reads a "client.sessionUpsert" payload into a YouTube Music snapshot and
/// its sequence number. `now` stands in for a missing "observedAt" and caps
/// one up to 5 s ahead of it; later ones are refused. An artwork address the
/// artwork policy refuses is dropped without refusing the report. Any other
/// failure is `invalidMessage`.
tl::expected<SessionUpsert, BridgeError> decodeSessionUpsert(const nlohmann::json& payload,
                                                             std::chrono::system_clock::time_point now);

}  // namespace BridgeProtocol
}  // namespace lirva
