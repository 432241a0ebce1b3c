#include "Protocol.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace lirva;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using Clock = std::chrono::system_clock;

namespace {

const Clock::time_point now = Clock::time_point(std::chrono::seconds(1'700'000'000));

/// A client message text whose envelope fields can be replaced one at a time.
Json envelope(std::string_view type = "client.ping", Json payload = Json::object())
{
    return Json{{"v", 1},
                {"type", type},
                {"id", "4F1C3E9A-2B7D-4C61-9E0A-7D2B5C8E1F30"},
                {"sentAt", "2025-03-01T12:30:05.250Z"},
                {"payload", std::move(payload)}};
}

bool decodes(const std::string& text)
{
    return WireMessage::decode(text).has_value();
}

bool refusedAsInvalid(const std::string& text)
{
    const auto result = WireMessage::decode(text);
    return !result && result.error().kind == WireDecodeError::Kind::invalidMessage;
}

/// An envelope whose field `key` holds the raw JSON text `rawJSON`.
std::string withRawField(const std::string& key, const std::string& rawJSON)
{
    Json message = envelope();
    message[key] = "@@";
    std::string text = message.dump();
    text.replace(text.find("\"@@\""), 4, rawJSON);
    return text;
}

/// A valid "client.ping" of exactly `bytes` bytes.
std::string pingOfSize(std::size_t bytes)
{
    std::string text = envelope("client.ping", Json{{"connectionId", ""}}).dump();
    const auto quote = text.find("\"connectionId\":\"") + 16;
    text.insert(quote, bytes - text.size(), 'c');
    return text;
}

}  // namespace

// MARK: - Version choice

struct VersionCase {
    std::int64_t low;
    std::int64_t high;
    std::optional<int> expected;
};

void PrintTo(const VersionCase& row, std::ostream* out)
{
    *out << row.low << " to " << row.high;
}

class NegotiatedVersionTests : public ::testing::TestWithParam<VersionCase> {};

TEST_P(NegotiatedVersionTests, ChoosesTheHighestSharedVersion)
{
    EXPECT_EQ(BridgeProtocol::negotiatedVersion(GetParam().low, GetParam().high), GetParam().expected)
        << GetParam().low << " to " << GetParam().high;
}

INSTANTIATE_TEST_SUITE_P(Cases, NegotiatedVersionTests,
                         ::testing::Values(VersionCase{1, 1, 1}, VersionCase{1, 5, 2}, VersionCase{2, 2, 2},
                                           VersionCase{1, 2, 2}, VersionCase{3, 4, std::nullopt},
                                           VersionCase{0, 0, std::nullopt}, VersionCase{2, 1, std::nullopt},
                                           VersionCase{-5, 1, 1}, VersionCase{0, 1, 1}));

// MARK: - Integer reader

TEST(ProtocolTests, IntegerReaderTakesOnlyExactIntegralNumbers)
{
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> rows{
        {"1", 1},
        {"1.0", 1},
        {"1e0", 1},
        {"-0.0", 0},
        {"-42", -42},
        {"9007199254740991", 9007199254740991},
        {"-9007199254740991", -9007199254740991},
        {"9007199254740991.0", 9007199254740991},
        {"9007199254740992", std::nullopt},
        {"-9007199254740992", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"1e300", std::nullopt},
        {"1.5", std::nullopt},
        {"-2.5", std::nullopt},
        {"\"1\"", std::nullopt},
        {"true", std::nullopt},
        {"false", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const auto& [json, expected] : rows) {
        const Json value = Json::parse(json);
        EXPECT_EQ(BridgeProtocol::integerValue(&value), expected) << json;
    }
    EXPECT_EQ(BridgeProtocol::integerValue(nullptr), std::nullopt);
    EXPECT_EQ(BridgeProtocol::integerValue(Json{{"a", 3}}, "b"), std::nullopt);
    EXPECT_EQ(BridgeProtocol::integerValue(Json{{"a", 3}}, "a"), 3);
}

TEST(ProtocolTests, ByteLimitCountsUTF8BytesAndRefusesEmptyText)
{
    EXPECT_FALSE(BridgeProtocol::isWithinByteLimit("", 10));
    EXPECT_TRUE(BridgeProtocol::isWithinByteLimit("abc", 3));
    EXPECT_FALSE(BridgeProtocol::isWithinByteLimit("abcd", 3));
    EXPECT_FALSE(BridgeProtocol::isWithinByteLimit("\xC3\xA9\xC3\xA9", 3));  // two letters, four bytes
}

// MARK: - Envelope decoder

TEST(ProtocolTests, DecodesAValidMessage)
{
    const auto message = WireMessage::decode(envelope("client.pair", Json{{"code", "012345"}}).dump());
    ASSERT_TRUE(message);
    EXPECT_EQ(message->type, "client.pair");
    EXPECT_EQ(message->payload, (Json{{"code", "012345"}}));
}

TEST(ProtocolTests, SizeLimitIsCheckedBeforeParsing)
{
    EXPECT_TRUE(decodes(pingOfSize(65536)));
    EXPECT_TRUE(refusedAsInvalid(pingOfSize(65537)));

    // Not JSON at all, yet refused for its size rather than by the reader.
    EXPECT_TRUE(refusedAsInvalid(std::string(65537, '{')));
}

TEST(ProtocolTests, UnreadableJSONFailsWithTheReadersOwnError)
{
    for (const std::string text : {"", "{", "{\"v\":1,}", "{'v':1}", "{\"a\":\"\xFF\"}", "// c\n{}"}) {
        const auto result = WireMessage::decode(text);
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(result.error().kind, WireDecodeError::Kind::unreadableJSON) << text;
        EXPECT_FALSE(result.error().description().empty());
    }
}

TEST(ProtocolTests, DeepNestingIsRefusedByTheReaderWithoutCrashing)
{
    Json message = envelope("client.ping");
    std::string text = message.dump();
    text.replace(text.find("{}"), 2, std::string(20000, '[') + std::string(20000, ']'));
    const auto result = WireMessage::decode(text);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, WireDecodeError::Kind::unreadableJSON);

    // Brackets inside strings do not count.
    EXPECT_TRUE(decodes(envelope("client.ping", Json{{"connectionId", std::string(1000, '[')}}).dump()));
}

TEST(ProtocolTests, EnvelopeMustBeAnObjectWithExactlyTheFiveKeys)
{
    EXPECT_TRUE(refusedAsInvalid("[]"));
    EXPECT_TRUE(refusedAsInvalid("1"));
    EXPECT_TRUE(refusedAsInvalid("\"text\""));

    Json sixth = envelope();
    sixth["extra"] = 1;
    EXPECT_TRUE(refusedAsInvalid(sixth.dump()));

    for (const char* key : {"v", "type", "id", "sentAt", "payload"}) {
        Json missing = envelope();
        missing.erase(key);
        EXPECT_TRUE(refusedAsInvalid(missing.dump())) << key;
    }
}

TEST(ProtocolTests, VersionMustReadAsTheIntegerOne)
{
    for (const char* accepted : {"1", "1.0", "1e0", "10e-1"}) {
        EXPECT_TRUE(decodes(withRawField("v", accepted))) << accepted;
    }
    for (const char* refused : {"\"1\"", "true", "2", "0", "1.5", "null", "[1]"}) {
        EXPECT_TRUE(refusedAsInvalid(withRawField("v", refused))) << refused;
    }
}

TEST(ProtocolTests, IdentifierMustBeOneTo128Bytes)
{
    EXPECT_TRUE(decodes(withRawField("id", Json(std::string(128, 'a')).dump())));
    EXPECT_TRUE(refusedAsInvalid(withRawField("id", Json(std::string(129, 'a')).dump())));
    EXPECT_TRUE(refusedAsInvalid(withRawField("id", "\"\"")));
    EXPECT_TRUE(refusedAsInvalid(withRawField("id", "7")));
}

TEST(ProtocolTests, SentAtMustBeAnInternetDateTimeWithFraction)
{
    const std::string fortyBytes = "2025-03-01T12:30:05." + std::string(19, '1') + "Z";
    ASSERT_EQ(fortyBytes.size(), 40u);
    const std::vector<std::pair<std::string, bool>> rows{
        {"2025-03-01T12:30:05.250Z", true},
        {"2025-03-01T12:30:05.2Z", true},
        {"2025-03-01T13:30:05.250+01:00", true},
        {"2025-03-01T07:00:05.250-05:30", true},
        {"0001-01-01T00:00:00.000Z", true},  // far in the past or future is fine
        {"9999-12-31T23:59:59.999Z", true},
        {"2024-02-29T00:00:00.000Z", true},
        {fortyBytes, true},
        {"2025-03-01T12:30:05." + std::string(20, '1') + "Z", false},  // 41 bytes
        {"2025-03-01T12:30:05Z", false},
        {"2025-03-01T12:30:05.Z", false},
        {"2025-03-01T12:30:05.250", false},
        {"2025-03-01 12:30:05.250Z", false},
        {"2025-03-01T12:30:05.250+0100", false},
        {"2023-02-29T00:00:00.000Z", false},
        {"2025-13-01T00:00:00.000Z", false},
        {"2025-03-01T24:00:00.000Z", false},
        {"2025-03-01T12:60:00.000Z", false},
        {"2025-03-01T12:30:05.250Z ", false},
        {"", false},
    };
    for (const auto& [sentAt, accepted] : rows) {
        EXPECT_EQ(decodes(withRawField("sentAt", Json(sentAt).dump())), accepted) << sentAt;
    }
    EXPECT_TRUE(refusedAsInvalid(withRawField("sentAt", "1700000000")));
}

TEST(ProtocolTests, PayloadMustBeAnObject)
{
    for (const Json& payload : {Json(nullptr), Json::array(), Json("x"), Json(3)}) {
        EXPECT_TRUE(refusedAsInvalid(envelope("client.ping", payload).dump())) << payload.dump();
    }
}

TEST(ProtocolTests, TypeMustBeAClientTypeWithItsAllowedKeysOnly)
{
    EXPECT_TRUE(decodes(envelope("client.forget").dump()));
    EXPECT_TRUE(refusedAsInvalid(envelope("client.forget", Json{{"reason", "x"}}).dump()));
    EXPECT_TRUE(refusedAsInvalid(envelope("client.forget", Json{{"token", nullptr}}).dump()));
    EXPECT_TRUE(decodes(envelope("client.ping").dump()));

    EXPECT_TRUE(refusedAsInvalid(envelope("server.hello").dump()));
    EXPECT_TRUE(refusedAsInvalid(envelope("client.unknown").dump()));
    EXPECT_TRUE(refusedAsInvalid(envelope("Client.Ping").dump()));
    EXPECT_TRUE(refusedAsInvalid(withRawField("type", "1")));

    EXPECT_TRUE(refusedAsInvalid(envelope("client.pair", Json{{"code", "123456"}, {"token", "x"}}).dump()));
    EXPECT_TRUE(decodes(envelope("client.hello", Json{{"minVersion", 1},
                                                      {"maxVersion", 2},
                                                      {"browser", "chrome"},
                                                      {"connectorVersion", "1.0"},
                                                      {"instanceId", "i"},
                                                      {"capabilities", Json::array()},
                                                      {"token", nullptr}})
                            .dump()));
}

TEST(ProtocolTests, EveryClientTypeHasItsTableOfKeys)
{
    const std::vector<std::pair<std::string_view, std::set<std::string_view>>> table{
        {"client.hello",
         {"minVersion", "maxVersion", "browser", "connectorVersion", "instanceId", "capabilities", "token"}},
        {"client.pair", {"code", "instanceId"}},
        {"client.sessionUpsert",
         {"sessionId", "sequence", "state", "title", "artist", "album", "durationSeconds", "positionSeconds",
          "capabilities", "observedAt", "artworkURL", "trackId"}},
        {"client.sessionRemove", {"sessionId", "reason"}},
        {"client.commandResult", {"requestId", "sessionId", "result"}},
        {"client.forget", {}},
        {"client.ping", {"connectionId"}},
    };
    for (const auto& [type, keys] : table) {
        const auto allowed = BridgeProtocol::allowedPayloadKeys(type);
        ASSERT_TRUE(allowed) << type;
        EXPECT_EQ(std::set<std::string_view>(allowed->begin(), allowed->end()), keys) << type;

        Json payload = Json::object();
        for (std::string_view key : keys) {
            payload[std::string(key)] = nullptr;
        }
        EXPECT_TRUE(decodes(envelope(type, payload).dump())) << type;
    }
}

TEST(ProtocolTests, PayloadKeepsNullDistinctFromAbsent)
{
    const auto message =
        WireMessage::decode(envelope("client.hello", Json{{"token", nullptr}, {"minVersion", 1.0}}).dump());
    ASSERT_TRUE(message);
    ASSERT_TRUE(message->payload.contains("token"));
    EXPECT_TRUE(message->payload["token"].is_null());
    EXPECT_FALSE(message->payload.contains("maxVersion"));
    EXPECT_EQ(BridgeProtocol::integerValue(message->payload, "minVersion"), 1);
}

// MARK: - Session reports

namespace {

Json sessionPayload()
{
    return Json{{"sessionId", "tab-12"},
                {"sequence", 4},
                {"state", "playing"},
                {"title", "Song"},
                {"artist", "Artist"},
                {"album", "Album"},
                {"durationSeconds", 215.5},
                {"positionSeconds", 12},
                {"capabilities", {"previous", "playPause", "next"}},
                {"observedAt", "2023-11-14T22:13:19.500Z"},
                {"artworkURL", "https://lh3.googleusercontent.com/art=w120#x"},
                {"trackId", "dQw4w9WgXcQ"}};
}

struct SessionCase {
    const char* name;
    const char* key;
    std::optional<Json> value;  // none removes the key
    bool accepted;
};

void PrintTo(const SessionCase& row, std::ostream* out)
{
    *out << row.name;
}

}  // namespace

TEST(ProtocolTests, SessionReportReadsEveryField)
{
    const auto report = BridgeProtocol::decodeSessionUpsert(sessionPayload(), now);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->sequence, 4);
    const MediaSnapshot expected{
        .source = MediaSourceID::youtubeMusic,
        .sessionID = "tab-12",
        .playbackState = MediaPlaybackState::playing,
        .title = "Song",
        .artist = "Artist",
        .album = "Album",
        .durationSeconds = 215.5,
        .positionSeconds = 12.0,
        .trackID = "dQw4w9WgXcQ",
        .artworkURL = "https://lh3.googleusercontent.com/art=w120",
        .capabilities = {MediaCommand::previous, MediaCommand::playPause, MediaCommand::next},
        .observedAt = now - 500ms,
    };
    EXPECT_EQ(report->snapshot, expected);
}

class SessionReportFieldTests : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SessionReportFieldTests, AcceptsOrRefuses)
{
    Json payload = sessionPayload();
    if (GetParam().value) {
        payload[GetParam().key] = *GetParam().value;
    } else {
        payload.erase(GetParam().key);
    }
    const auto report = BridgeProtocol::decodeSessionUpsert(payload, now);
    EXPECT_EQ(report.has_value(), GetParam().accepted);
    if (!report) {
        EXPECT_EQ(report.error(), BridgeError::invalidMessage);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionReportFieldTests,
    ::testing::Values(
        SessionCase{"SessionIdMissing", "sessionId", std::nullopt, false},
        SessionCase{"SessionIdEmpty", "sessionId", Json(""), false},
        SessionCase{"SessionId128", "sessionId", Json(std::string(128, 's')), true},
        SessionCase{"SessionId129", "sessionId", Json(std::string(129, 's')), false},
        SessionCase{"SequenceMissing", "sequence", std::nullopt, false},
        SessionCase{"SequenceNegative", "sequence", Json(-1), false},
        SessionCase{"SequenceFraction", "sequence", Json(1.5), false},
        SessionCase{"SequenceString", "sequence", Json("1"), false},
        SessionCase{"SequenceZero", "sequence", Json(0), true},
        SessionCase{"StateWrongCase", "state", Json("Playing"), false},
        SessionCase{"StateUnknown", "state", Json("ended"), false},
        SessionCase{"StateBuffering", "state", Json("buffering"), true},
        SessionCase{"Title512", "title", Json(std::string(512, 't')), true},
        SessionCase{"Title513", "title", Json(std::string(513, 't')), false},
        SessionCase{"TitleEmpty", "title", Json(""), true},
        SessionCase{"TitleMissing", "title", std::nullopt, false},
        SessionCase{"ArtistNull", "artist", Json(nullptr), false},
        SessionCase{"AlbumNumber", "album", Json(3), false},
        SessionCase{"FourCapabilities", "capabilities", Json{"previous", "next", "next", "playPause"}, false},
        SessionCase{"UnknownCapability", "capabilities", Json{"stop"}, false},
        SessionCase{"CapabilityNotAString", "capabilities", Json{1}, false},
        SessionCase{"CapabilitiesMissing", "capabilities", std::nullopt, false},
        SessionCase{"CapabilitiesNotAnArray", "capabilities", Json("next"), false},
        SessionCase{"ObservedAtNull", "observedAt", Json(nullptr), false},
        SessionCase{"ObservedAtNumber", "observedAt", Json(1700000000), false},
        SessionCase{"ObservedAtWithoutFraction", "observedAt", Json("2023-11-14T22:13:19Z"), false},
        SessionCase{"ObservedAt41Bytes", "observedAt", Json("2023-11-14T22:13:19." + std::string(20, '0') + "Z"),
                    false},
        SessionCase{"ObservedAtSixSecondsAhead", "observedAt", Json("2023-11-14T22:13:26.000Z"), false},
        SessionCase{"TrackIdEmpty", "trackId", Json(""), false},
        SessionCase{"TrackId129", "trackId", Json(std::string(129, 'k')), false},
        SessionCase{"TrackIdNumber", "trackId", Json(5), false},
        SessionCase{"ArtworkURL2049", "artworkURL", Json("https://i.ytimg.com/" + std::string(2029, 'a')), false},
        SessionCase{"ArtworkURLNumber", "artworkURL", Json(1), false},
        SessionCase{"DurationAtLimit", "durationSeconds", Json(86400), true},
        SessionCase{"DurationPastLimit", "durationSeconds", Json(86400.5), false},
        SessionCase{"DurationNegative", "durationSeconds", Json(-1), false},
        SessionCase{"DurationBoolean", "durationSeconds", Json(true), false},
        SessionCase{"DurationString", "durationSeconds", Json("5"), false},
        SessionCase{"PositionNegative", "positionSeconds", Json(-0.5), false},
        SessionCase{"PositionZero", "positionSeconds", Json(0), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProtocolTests, SessionReportOptionalFieldsReadAsNone)
{
    Json payload = sessionPayload();
    payload["durationSeconds"] = nullptr;
    payload.erase("positionSeconds");
    payload["trackId"] = nullptr;
    payload.erase("artworkURL");
    payload["capabilities"] = Json::array();
    const auto report = BridgeProtocol::decodeSessionUpsert(payload, now);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->snapshot.durationSeconds, std::nullopt);
    EXPECT_EQ(report->snapshot.positionSeconds, std::nullopt);
    EXPECT_EQ(report->snapshot.trackID, std::nullopt);
    EXPECT_EQ(report->snapshot.artworkURL, std::nullopt);
    EXPECT_TRUE(report->snapshot.capabilities.empty());
}

TEST(ProtocolTests, SessionReportCapabilitiesCollapseRepeats)
{
    Json payload = sessionPayload();
    payload["capabilities"] = {"next", "next", "previous"};
    const auto report = BridgeProtocol::decodeSessionUpsert(payload, now);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->snapshot.capabilities, (std::set{MediaCommand::previous, MediaCommand::next}));
}

TEST(ProtocolTests, SessionReportObservedAtIsCappedAtNow)
{
    const std::vector<std::pair<std::optional<std::string>, Clock::time_point>> rows{
        {std::nullopt, now},
        {"2023-11-14T22:13:24.000Z", now},  // 4 s ahead
        {"2023-11-14T22:13:25.000Z", now},  // exactly 5 s ahead
        {"2023-11-14T22:13:20.000Z", now},
        {"2023-11-14T22:13:19.250Z", now - 750ms},
        {"2023-11-14T23:13:19.250+01:00", now - 750ms},
        {"1999-01-01T00:00:00.000Z", Clock::time_point(std::chrono::seconds(915148800))},  // kept however old
    };
    for (const auto& [observedAt, expected] : rows) {
        Json payload = sessionPayload();
        if (observedAt) {
            payload["observedAt"] = *observedAt;
        } else {
            payload.erase("observedAt");
        }
        const auto report = BridgeProtocol::decodeSessionUpsert(payload, now);
        ASSERT_TRUE(report) << observedAt.value_or("absent");
        EXPECT_EQ(report->snapshot.observedAt, expected) << observedAt.value_or("absent");
    }
}

TEST(ProtocolTests, SessionReportWithAForeignArtworkHostIsAcceptedWithoutArtwork)
{
    Json payload = sessionPayload();
    payload["artworkURL"] = "https://images.example.com/cover.jpg";
    const auto report = BridgeProtocol::decodeSessionUpsert(payload, now);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->snapshot.artworkURL, std::nullopt);
    EXPECT_EQ(report->snapshot.title, "Song");
}

TEST(ProtocolTests, SessionReportFromADecodedMessage)
{
    const auto message = WireMessage::decode(envelope("client.sessionUpsert", sessionPayload()).dump());
    ASSERT_TRUE(message);
    const auto report = BridgeProtocol::decodeSessionUpsert(message->payload, now);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->snapshot.source, MediaSourceID::youtubeMusic);
}

// MARK: - Encoder

TEST(ProtocolTests, EncodesAServerMessage)
{
    const Clock::time_point sentAt = now + 42ms + 999us;
    const Json message = Json::parse(WireMessage::encode("server.pong", Json{{"connectionId", "c-1"}}, sentAt));
    ASSERT_TRUE(message.is_object());
    EXPECT_EQ(message.size(), 5u);
    EXPECT_EQ(message["v"], 1);
    EXPECT_EQ(message["type"], "server.pong");
    EXPECT_EQ(message["sentAt"], "2023-11-14T22:13:20.042Z");
    EXPECT_EQ(message["payload"], (Json{{"connectionId", "c-1"}}));
    EXPECT_TRUE(std::regex_match(message["id"].get<std::string>(),
                                 std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")));
}

TEST(ProtocolTests, EveryServerMessageHasAFreshIdAndAUTCTime)
{
    std::set<std::string> identifiers;
    for (int i = 0; i < 50; ++i) {
        const Json message = Json::parse(WireMessage::encode("server.resync", Json::object()));
        identifiers.insert(message["id"].get<std::string>());
        const auto sentAt = message["sentAt"].get<std::string>();
        EXPECT_TRUE(std::regex_match(sentAt, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"))) << sentAt;
    }
    EXPECT_EQ(identifiers.size(), 50u);
}

TEST(ProtocolTests, EncoderWritesAnEmptyPayloadForNullAndNeverThrows)
{
    const Json resync = Json::parse(WireMessage::encode("server.resync", Json()));
    EXPECT_EQ(resync["payload"], Json::object());

    // Text that is not valid UTF-8 is replaced rather than failing the message.
    const std::string text = WireMessage::encode("server.error", Json{{"message", "bad \xFF byte"}});
    EXPECT_TRUE(Json::accept(text));
}

TEST(ProtocolTests, WhatTheEncoderWritesTheDecoderAccepts)
{
    const Json payload{{"code", "000123"}, {"instanceId", "ext-1"}};
    const auto message = WireMessage::decode(WireMessage::encode("client.pair", payload));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->type, "client.pair");
    EXPECT_EQ(message->payload, payload);
}
