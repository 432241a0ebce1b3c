// Feeds arbitrary text to the bridge's message decoder. It must never crash,
// and whatever it accepts must pass every check again, independently: the
// envelope's shape, the client type and its payload keys, and, for session
// reports, the limits of the snapshot read from it.

#include "InternetDateTime.hpp"
#include "MediaArtworkURLPolicy.hpp"
#include "Protocol.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace lirva;
using Json = nlohmann::json;

namespace {

// Ends the process on a broken rule, because libFuzzer counts a crash as a finding and keeps the
// input that caused it, while a plain return would pass for success. Unlike `assert`, the check
// also stays in builds that define NDEBUG.
void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

// A constant clock, so that the same input gives the same outcome on every run and a finding can
// be replayed.
const std::chrono::system_clock::time_point fixedNow =
    std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));

// The type is tested first because `get_ref` throws on a value that is not a string.
bool isTextWithin(const Json& value, std::size_t limit)
{
    return value.is_string() && BridgeProtocol::isWithinByteLimit(value.get_ref<const std::string&>(), limit);
}

void checkAcceptedEnvelope(std::string_view text, const WireMessage& message)
{
    require(text.size() <= BridgeProtocol::maximumMessageBytes, "accepted text over the size limit");

    // The last argument turns exceptions off: a syntax error gives a discarded value, which the
    // next check catches.
    const Json root = Json::parse(text.begin(), text.end(), nullptr, false);
    require(!root.is_discarded() && root.is_object(), "accepted text is not a JSON object");
    // Five keys in total, together with the five names found below, leave no room for an extra
    // one. A key repeated in the text counts once here, since the parsed object holds it once.
    require(root.size() == 5, "accepted envelope without exactly five keys");
    // This has to come before the reads by name below: `root` is const, and its `operator[]` may
    // not be used with a missing key.
    for (const char* key : {"v", "type", "id", "sentAt", "payload"}) {
        require(root.contains(key), "accepted envelope misses a key");
    }
    require(BridgeProtocol::integerValue(root, "v") == 1, "accepted envelope version other than 1");
    require(root["type"].is_string() && root["type"] == message.type, "type differs from the text");
    require(isTextWithin(root["id"], 128), "accepted id outside 1 to 128 bytes");
    require(root["sentAt"].is_string() && root["sentAt"].get_ref<const std::string&>().size() <= 40
                && InternetDateTime::parse(root["sentAt"].get_ref<const std::string&>()),
            "accepted sentAt that does not read");
    // Compares the whole payload, so a decoder that dropped, added or altered a value while
    // copying it out would be caught.
    require(root["payload"].is_object() && root["payload"] == message.payload, "payload differs from the text");

    // None for a type without a key list, so the next line must hold before the loop may look into
    // `allowed`.
    const auto allowed = BridgeProtocol::allowedPayloadKeys(message.type);
    require(allowed.has_value() && message.type.starts_with("client."), "accepted an unknown type");
    for (const auto& item : message.payload.items()) {
        require(std::find(allowed->begin(), allowed->end(), item.key()) != allowed->end(),
                "accepted a payload key the type does not allow");
    }
    if (message.type == "client.forget") {
        require(message.payload.empty(), "accepted a client.forget with payload keys");
    }
}

void checkSessionReport(const Json& payload)
{
    // An accepted envelope does not vouch for the values in its payload, so a refusal here is a
    // normal outcome and only a report that was read is checked.
    const auto report = BridgeProtocol::decodeSessionUpsert(payload, fixedNow);
    if (!report) {
        return;
    }
    const MediaSnapshot& snapshot = report->snapshot;
    require(report->sequence >= 0, "negative sequence");
    require(snapshot.source == MediaSourceID::youtubeMusic, "report from another source");
    require(BridgeProtocol::isWithinByteLimit(snapshot.sessionID, 128), "session id outside 1 to 128 bytes");
    require(snapshot.title.size() <= 512 && snapshot.artist.size() <= 512 && snapshot.album.size() <= 512,
            "text field over 512 bytes");
    require(snapshot.capabilities.size() <= 3, "more than three capabilities");
    require(!snapshot.trackID || BridgeProtocol::isWithinByteLimit(*snapshot.trackID, 128),
            "track id outside 1 to 128 bytes");
    // Holds against the same `fixedNow` the report was decoded with; a real clock could move
    // between the two calls.
    require(snapshot.observedAt <= fixedNow, "observed time later than now");
    // Both are optional, and a missing one passes. The bounds are inclusive: 0 and 86400, a full
    // day, are accepted, while 86400.5 is not.
    for (const auto& seconds : {snapshot.durationSeconds, snapshot.positionSeconds}) {
        require(!seconds || (std::isfinite(*seconds) && *seconds >= 0 && *seconds <= 86400),
                "seconds outside 0 to 86400");
    }
    if (snapshot.artworkURL) {
        require(snapshot.artworkURL->size() <= 2048 && snapshot.artworkURL->find('#') == std::string::npos,
                "artwork address too long or with a fragment");
        // Validating an accepted address a second time must change nothing, so the snapshot has to
        // hold the policy's own final form and not the text as it was sent.
        require(MediaArtworkURLPolicy::validatedURL(*snapshot.artworkURL) == snapshot.artworkURL,
                "artwork address the policy would not give back unchanged");
    }
    if (const auto progress = snapshot.progress(fixedNow)) {
        require(*progress >= 0 && *progress <= 1, "progress outside 0 to 1");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A view over the fuzzer's bytes without a copy. They carry no closing zero, so the length
    // must travel with them.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto message = WireMessage::decode(text);
    if (!message) {
        // A refusal is the usual end for arbitrary bytes and counts as a pass, provided it can say
        // why.
        require(!message.error().description().empty(), "refusal without a description");
        return 0;
    }
    checkAcceptedEnvelope(text, *message);
    if (message->type == BridgeProtocol::clientSessionUpsert) {
        checkSessionReport(message->payload);
    }

    // Whatever was accepted, the encoder writes back in a form the decoder takes again.
    // (Compared as text: the writer spells a number too large for a double as null.)
    const auto again = WireMessage::decode(WireMessage::encode(message->type, message->payload, fixedNow));
    // Only type and payload are compared: `encode` is given neither the id nor the sending time of
    // the first message, so those may differ.
    require(again.has_value() && again->type == message->type && again->payload.dump() == message->payload.dump(),
            "re-encoded message does not decode to itself");
    return 0;
}
