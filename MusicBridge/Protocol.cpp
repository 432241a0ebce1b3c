/*
 * Checks and reads JSON messages from the browser extension, and writes the application's own
 * messages. Received text passes through size, nesting, syntax and envelope checks in decode,
 * which hands on just the type and the payload. At that point the payload's key names are checked
 * but its values are not; for a session report, decodeSessionUpsert does that next, using the
 * shared integer and seconds readers. Refusals come back as error values or empty optionals, and
 * no state is kept between calls.
 */
#include "Protocol.hpp"

#include "InternetDateTime.hpp"
#include "MediaArtworkURLPolicy.hpp"
#include "SecureRandom.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace lirva {
namespace {

using Json = nlohmann::json;

// The key arrays have static storage, so the spans that allowedPayloadKeys hands out stay valid
// for the whole run. A listed key is permitted, not required: decode does not notice a missing
// one.
constexpr std::array<std::string_view, 7> helloKeys{
    "minVersion", "maxVersion", "browser", "connectorVersion", "instanceId", "capabilities", "token"};
constexpr std::array<std::string_view, 2> pairKeys{"code", "instanceId"};
constexpr std::array<std::string_view, 12> sessionUpsertKeys{
    "sessionId",       "sequence",        "state",        "title",      "artist",     "album",
    "durationSeconds", "positionSeconds", "capabilities", "observedAt", "artworkURL", "trackId"};
constexpr std::array<std::string_view, 2> sessionRemoveKeys{"sessionId", "reason"};
constexpr std::array<std::string_view, 3> commandResultKeys{"requestId", "sessionId", "result"};
constexpr std::array<std::string_view, 1> pingKeys{"connectionId"};

// Limits the envelope's id as well as a report's sessionId and trackId.
constexpr std::size_t maximumIDBytes = 128;
constexpr std::size_t maximumDateBytes = 40;
constexpr std::size_t maximumTextFieldBytes = 512;
constexpr std::size_t maximumCapabilities = 3;
constexpr auto observedAtAllowance = std::chrono::seconds(5);

tl::unexpected<BridgeError> invalid()
{
    return tl::make_unexpected(BridgeError::invalidMessage);
}

tl::unexpected<WireDecodeError> invalidEnvelope()
{
    return tl::make_unexpected(WireDecodeError{WireDecodeError::Kind::invalidMessage, {}});
}

/// Deepest nesting of arrays and objects in `text`, counted outside strings;
/// stops counting once past `limit`.
std::size_t nestingDepth(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    // Brackets are counted, not matched, since the parser refuses mismatched ones later. For
    // `[{"a":"]"}]` the depth goes 1, 2, the bracket inside the string is skipped, and the result
    // is 2.
    for (std::size_t i = 0; i < text.size() && deepest <= limit; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth test above keeps a stray closing bracket from wrapping the unsigned
            // counter below zero.
            --depth;
        }
    }
    return deepest;
}

// The pointer leads into `object` and is good only while that object lives unchanged. A key
// holding null gives a non-null pointer, which lets callers tell it from an absent key.
const Json* member(const Json& object, std::string_view key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

/// `object[key]` when it is a string, else none.
const std::string* stringMember(const Json& object, std::string_view key)
{
    const Json* value = member(object, key);
    return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

std::string WireDecodeError::description() const
{
    // The free function needs its namespace here, because this member's own name would hide it.
    return kind == Kind::unreadableJSON ? readerMessage : lirva::description(BridgeError::invalidMessage);
}

tl::expected<WireMessage, WireDecodeError> WireMessage::decode(std::string_view text)
{
    if (text.size() > BridgeProtocol::maximumMessageBytes) {
        return invalidEnvelope();
    }
    // Runs before the parser builds anything, so over-deep text costs one scan that ends early.
    // 512 levels pass; the 513th is refused.
    if (nestingDepth(text, BridgeProtocol::maximumJSONNesting) > BridgeProtocol::maximumJSONNesting) {
        return tl::make_unexpected(WireDecodeError{WireDecodeError::Kind::unreadableJSON,
                                                   "The JSON text nests arrays and objects too deeply."});
    }
    Json root;
    try {
        // Besides syntax errors, the parser throws an out-of-range error for a number such as
        // 1e999; catching their common base turns both into a returned error.
        root = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& error) {
        return tl::make_unexpected(WireDecodeError{WireDecodeError::Kind::unreadableJSON, error.what()});
    }

    // Five members, together with the five names found below, leave no room for an extra key.
    if (!root.is_object() || root.size() != 5) {
        return invalidEnvelope();
    }
    for (std::string_view key : {"v", "type", "id", "sentAt", "payload"}) {
        if (!root.contains(key)) {
            return invalidEnvelope();
        }
    }
    // An absent or unreadable "v" gives an empty optional, which is unequal to any number, so one
    // comparison covers missing, mistyped and wrong versions.
    if (BridgeProtocol::integerValue(root, "v") != BridgeProtocol::envelopeVersion) {
        return invalidEnvelope();
    }
    const std::string* type = stringMember(root, "type");
    if (type == nullptr) {
        return invalidEnvelope();
    }
    const std::string* id = stringMember(root, "id");
    if (id == nullptr || !BridgeProtocol::isWithinByteLimit(*id, maximumIDBytes)) {
        return invalidEnvelope();
    }
    // Only the form of the time is checked. Neither it nor the id goes into the WireMessage, so
    // later code cannot use them.
    const std::string* sentAt = stringMember(root, "sentAt");
    if (sentAt == nullptr || sentAt->size() > maximumDateBytes || !InternetDateTime::parse(*sentAt)) {
        return invalidEnvelope();
    }
    // A mutable reference, so that the return below can move the payload out of `root` instead of
    // copying it. `type` points at a different member and is unaffected by that move.
    Json& payload = root["payload"];
    if (!payload.is_object()) {
        return invalidEnvelope();
    }
    const auto allowedKeys = BridgeProtocol::allowedPayloadKeys(*type);
    if (!allowedKeys) {
        return invalidEnvelope();
    }
    for (const auto& item : payload.items()) {
        if (std::find(allowedKeys->begin(), allowedKeys->end(), item.key()) == allowedKeys->end()) {
            return invalidEnvelope();
        }
    }
    return WireMessage{*type, std::move(payload)};
}

std::string WireMessage::encode(std::string_view type, const nlohmann::json& payload,
                                std::chrono::system_clock::time_point sentAt)
{
    // A braced list whose entries are all pairs starting with a string becomes a JSON object, not
    // an array; an entry of another shape would change that.
    const Json envelope = {
        {"v", BridgeProtocol::envelopeVersion},
        {"type", type},
        {"id", randomUUIDText()},
        {"sentAt", InternetDateTime::format(sentAt)},
        {"payload", payload.is_null() ? Json::object() : payload},
    };
    // An indent of -1 writes everything on one line. The default error handler would throw on
    // invalid UTF-8 where this one substitutes a replacement character.
    return envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace BridgeProtocol {

std::optional<std::span<const std::string_view>> allowedPayloadKeys(std::string_view type)
{
    if (type == clientHello) {
        return std::span<const std::string_view>(helloKeys);
    }
    if (type == clientPair) {
        return std::span<const std::string_view>(pairKeys);
    }
    if (type == clientSessionUpsert) {
        return std::span<const std::string_view>(sessionUpsertKeys);
    }
    if (type == clientSessionRemove) {
        return std::span<const std::string_view>(sessionRemoveKeys);
    }
    if (type == clientCommandResult) {
        return std::span<const std::string_view>(commandResultKeys);
    }
    if (type == clientForget) {
        // An empty span is not the same as no value: this type is known but allows no keys, so its
        // payload must be {}, while an unknown type is refused altogether.
        return std::span<const std::string_view>();
    }
    if (type == clientPing) {
        return std::span<const std::string_view>(pingKeys);
    }
    return std::nullopt;
}

std::optional<std::int64_t> integerValue(const nlohmann::json* value)
{
    if (value == nullptr) {
        return std::nullopt;
    }
    // Unsigned values must be handled first, because is_number_integer is true for them too. Read
    // as signed, 18446744073709551615 would turn into -1 and pass the range check.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(maximumExactInteger)) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (value->is_number_integer()) {
        const auto number = value->get<std::int64_t>();
        if (number > maximumExactInteger || number < -maximumExactInteger) {
            return std::nullopt;
        }
        return number;
    }
    if (value->is_number_float()) {
        const auto number = value->get<double>();
        // The range is tested before the cast, since converting a double that the integer type
        // cannot hold is undefined. The text 9007199254740993.0 is rounded to 9007199254740992 on
        // parsing, one above the limit, so it is refused rather than read as a different number.
        if (!std::isfinite(number) || std::fabs(number) > static_cast<double>(maximumExactInteger)
            || number != std::round(number)) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

std::optional<std::int64_t> integerValue(const nlohmann::json& object, std::string_view key)
{
    return integerValue(member(object, key));
}

tl::expected<std::optional<double>, BridgeError> secondsValue(const nlohmann::json& object, std::string_view key)
{
    const Json* value = member(object, key);
    if (value == nullptr || value->is_null()) {
        // Success with an empty optional inside. Testing the outer result therefore detects
        // refusals only, not a missing time.
        return std::optional<double>();
    }
    if (!value->is_number()) {
        return invalid();
    }
    const auto seconds = value->get<double>();
    if (!std::isfinite(seconds) || seconds < 0 || seconds > maximumSeconds) {
        return invalid();
    }
    return std::optional<double>(seconds);
}

bool isWithinByteLimit(std::string_view text, std::size_t limit)
{
    return !text.empty() && text.size() <= limit;
}

std::optional<int> negotiatedVersion(std::int64_t low, std::int64_t high)
{
    if (high < low) {
        return std::nullopt;
    }
    // Picks the highest version that could suit both sides, then checks it against both lower
    // ends. An offer of 1 to 5 gives 2; 3 to 4 also yields candidate 2, which is below 3, so there
    // is none; 0 to 0 fails the minimum.
    const std::int64_t candidate = std::min<std::int64_t>(high, maximumProtocolVersion);
    if (candidate < low || candidate < minimumProtocolVersion) {
        return std::nullopt;
    }
    return static_cast<int>(candidate);
}

tl::expected<SessionUpsert, BridgeError> decodeSessionUpsert(const nlohmann::json& payload,
                                                             std::chrono::system_clock::time_point now)
{
    if (!payload.is_object()) {
        return invalid();
    }
    // Filled field by field and returned only at the end, so a refusal on the way leaves the
    // caller with no half-read report.
    MediaSnapshot snapshot;
    snapshot.source = MediaSourceID::youtubeMusic;

    const std::string* sessionID = stringMember(payload, "sessionId");
    if (sessionID == nullptr || !isWithinByteLimit(*sessionID, maximumIDBytes)) {
        return invalid();
    }
    snapshot.sessionID = *sessionID;

    // Only the range is checked here; the number is passed on without comparing it with earlier
    // reports.
    const auto sequence = integerValue(payload, "sequence");
    if (!sequence || *sequence < 0) {
        return invalid();
    }

    const std::string* stateText = stringMember(payload, "state");
    const auto state = stateText != nullptr ? mediaPlaybackStateFromRawValue(*stateText) : std::nullopt;
    if (!state) {
        return invalid();
    }
    snapshot.playbackState = *state;

    // All three texts must be present but may be empty, hence the plain size test instead of
    // isWithinByteLimit.
    for (auto [key, field] : {std::pair{"title", &snapshot.title}, std::pair{"artist", &snapshot.artist},
                              std::pair{"album", &snapshot.album}}) {
        const std::string* text = stringMember(payload, key);
        if (text == nullptr || text->size() > maximumTextFieldBytes) {
            return invalid();
        }
        *field = *text;
    }

    // Required, though it may be an empty array. The limit counts entries before the set merges
    // duplicates: three equal names pass and become one, four are refused.
    const Json* capabilities = member(payload, "capabilities");
    if (capabilities == nullptr || !capabilities->is_array() || capabilities->size() > maximumCapabilities) {
        return invalid();
    }
    for (const Json& name : *capabilities) {
        const auto command = name.is_string() ? mediaCommandFromRawValue(name.get_ref<const std::string&>())
                                              : std::nullopt;
        if (!command) {
            return invalid();
        }
        snapshot.capabilities.insert(*command);
    }

    snapshot.observedAt = now;
    if (const Json* observedAt = member(payload, "observedAt")) {
        // A null is refused here, unlike for trackId and artworkURL, where it counts as absent.
        if (!observedAt->is_string()) {
            return invalid();
        }
        const auto& text = observedAt->get_ref<const std::string&>();
        const auto observed = text.size() <= maximumDateBytes ? InternetDateTime::parse(text) : std::nullopt;
        if (!observed) {
            return invalid();
        }
        // With `now` at 12:00:00, a report timed 12:00:03 keeps `now`, 12:00:05 still passes,
        // 12:00:06 is refused, and 11:59:50 is stored as given. Storing a time ahead of the clock
        // would hold a playing position still until the clock caught up, since progress ignores
        // negative intervals.
        if (*observed > now) {
            if (*observed - now > observedAtAllowance) {
                return invalid();
            }
        } else {
            snapshot.observedAt = *observed;
        }
    }

    if (const Json* trackID = member(payload, "trackId"); trackID != nullptr && !trackID->is_null()) {
        if (!trackID->is_string() || !isWithinByteLimit(trackID->get_ref<const std::string&>(), maximumIDBytes)) {
            return invalid();
        }
        snapshot.trackID = trackID->get<std::string>();
    }

    if (const Json* artwork = member(payload, "artworkURL"); artwork != nullptr && !artwork->is_null()) {
        // A wrong type or excess length refuses the whole report; an address that only the policy
        // turns down leaves the field empty.
        if (!artwork->is_string()
            || artwork->get_ref<const std::string&>().size() > MediaArtworkURLPolicy::maximumURLBytes) {
            return invalid();
        }
        snapshot.artworkURL = MediaArtworkURLPolicy::validatedURL(artwork->get_ref<const std::string&>());
    }

    auto duration = secondsValue(payload, "durationSeconds");
    if (!duration) {
        return invalid();
    }
    // The position is not compared with the duration: 200 s into a 180 s track is accepted, and
    // progress caps the fraction at 1.
    auto position = secondsValue(payload, "positionSeconds");
    if (!position) {
        return invalid();
    }
    snapshot.durationSeconds = *duration;
    snapshot.positionSeconds = *position;

    return SessionUpsert{std::move(snapshot), *sequence};
}

}  // namespace BridgeProtocol
}  // namespace lirva
