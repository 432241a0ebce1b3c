/*
 * Checks both halves of accepting a browser extension's WebSocket: who may connect, and whether
 * the request is a proper upgrade. request() puts together the raw text of an HTTP request,
 * parsed() runs it through the real parser, and the result goes to isAllowed() or
 * isWebSocketUpgrade(). The parser is therefore part of each table case, and a parser fault shows
 * up here too. Two tests on the answer side need no request and compare fixed strings. The tables
 * vary only the request line, the Origin lines or the handshake headers, so a failing row points
 * at one rule.
 */
#include "WebSocketHandshake.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace lirva;

namespace {

// Lower case matters here: the OriginInOtherCase row sends the same 32 letters in capitals and
// expects a refusal.
const std::string origin = "chrome-extension://abcdefghijklmnopabcdefghijklmnop";
// Must stay below origin, since constants in one source file are initialised from top to bottom
// and this set copies the string.
const std::set<std::string, std::less<>> allowed{origin};

// Takes a whole request head including its closing empty line. A head that the parser does not
// call complete fails the test, but the request is still returned, so the caller's own check runs
// as well.
UpgradeRequest parsed(const std::string& head)
{
    UpgradeRequestParser parser;
    const auto result = parser.parse(head);
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns something.
    EXPECT_EQ(result.status, UpgradeRequestParser::Status::complete) << head;
    return parser.request();
}

// Each header in headers must bring its own line end, because the last "\r\n" added here is the
// empty line that closes the head. With headers empty, the Host line is followed directly by that
// empty line and the head is still complete.
std::string request(const std::string& requestLine, const std::string& headers)
{
    return requestLine + "\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

const std::string handshakeHeaders = "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";

}  // namespace

// The key and its answer are the pair printed in RFC 6455, so the test does not depend on a second
// calculation of its own. The answer is a SHA-1 hash in Base64: 20 bytes become 28 characters,
// padding included.
TEST(WebSocketHandshakeTests, AcceptValueOfTheRFCExample)
{
    EXPECT_EQ(WebSocketHandshake::acceptValue("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

// Compares the whole response, so an added header, another order or a missing empty line at the
// end fails.
TEST(WebSocketHandshakeTests, SwitchingProtocolsCarriesOnlyTheHandshakeHeaders)
{
    EXPECT_EQ(WebSocketHandshake::switchingProtocolsResponse("dGhlIHNhbXBsZSBub25jZQ=="),
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
}

// One row of the origin and path table. origins holds complete header lines and not bare values,
// which lets a row send none, one or two of them. name becomes the end of the test's name, so it
// must be unique and made of letters and digits.
struct AllowCase {
    const char* name;
    std::string requestLine;
    std::string origins;
    bool allowed;
};

class WebSocketHandshakeAllowTests : public testing::TestWithParam<AllowCase> {};

// The handshake headers are complete in each row, so a refusal can come only from the request line
// or the Origin lines.
TEST_P(WebSocketHandshakeAllowTests, OnlyGETOfTheExactPathFromExactlyOneAllowedOrigin)
{
    const AllowCase& row = GetParam();
    EXPECT_EQ(WebSocketHandshake::isAllowed(parsed(request(row.requestLine, handshakeHeaders + row.origins)), allowed),
              row.allowed);
}

// Each refused row differs from Allowed in one point. The header's name may be in any case, but
// its value must match to the letter: a trailing slash or capitals are enough for a refusal. Two
// Origin lines are refused even though both carry the allowed value.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebSocketHandshakeAllowTests,
    testing::Values(
        AllowCase{"Allowed", "GET /v1/extension HTTP/1.1", "Origin: " + origin + "\r\n", true},
        AllowCase{"HeaderNameInAnyCase", "GET /v1/extension HTTP/1.1", "oRIGIN: " + origin + "\r\n", true},
        AllowCase{"Query", "GET /v1/extension?x=1 HTTP/1.1", "Origin: " + origin + "\r\n", false},
        AllowCase{"TrailingSlash", "GET /v1/extension/ HTTP/1.1", "Origin: " + origin + "\r\n", false},
        AllowCase{"OtherPath", "GET / HTTP/1.1", "Origin: " + origin + "\r\n", false},
        AllowCase{"Post", "POST /v1/extension HTTP/1.1", "Origin: " + origin + "\r\n", false},
        AllowCase{"NoOrigin", "GET /v1/extension HTTP/1.1", "", false},
        AllowCase{"TwoOrigins", "GET /v1/extension HTTP/1.1", "Origin: " + origin + "\r\nOrigin: " + origin + "\r\n",
                  false},
        AllowCase{"ForeignOrigin", "GET /v1/extension HTTP/1.1", "Origin: https://example.com\r\n", false},
        AllowCase{"OriginInOtherCase", "GET /v1/extension HTTP/1.1",
                  "Origin: chrome-extension://ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP\r\n", false},
        AllowCase{"OriginWithPath", "GET /v1/extension HTTP/1.1", "Origin: " + origin + "/\r\n", false}),
    [](const testing::TestParamInfo<AllowCase>& info) { return std::string(info.param.name); });

// One row of the upgrade table; headers replaces the whole handshake block, so a row leaves a
// header out by not listing it.
struct HandshakeCase {
    const char* name;
    std::string headers;
    bool isUpgrade;
};

class WebSocketHandshakeUpgradeTests : public testing::TestWithParam<HandshakeCase> {};

// No row sends an Origin, and Complete still passes: whether the request is an upgrade is judged
// apart from who sent it.
TEST_P(WebSocketHandshakeUpgradeTests, NeedsTheUpgradeTokensOneKeyAndVersion13)
{
    const HandshakeCase& row = GetParam();
    EXPECT_EQ(WebSocketHandshake::isWebSocketUpgrade(parsed(request("GET /v1/extension HTTP/1.1", row.headers))),
              row.isUpgrade);
}

// TokensInLists shows that Upgrade and Connection are read as comma-separated lists without regard
// to case. Its four-character key passes, so the check is about there being exactly one key and
// not about its length. TwoKeys repeats the same value and is still refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebSocketHandshakeUpgradeTests,
    testing::Values(
        HandshakeCase{"Complete", handshakeHeaders, true},
        HandshakeCase{"TokensInLists",
                      "Upgrade: h2c, WebSocket\r\nConnection: keep-alive, upgrade\r\n"
                      "Sec-WebSocket-Key: a2V5\r\nSec-WebSocket-Version: 13\r\n",
                      true},
        HandshakeCase{"NoConnectionUpgrade",
                      "Upgrade: websocket\r\nSec-WebSocket-Key: a2V5\r\nSec-WebSocket-Version: 13\r\n", false},
        HandshakeCase{"OtherProtocol",
                      "Upgrade: h2c\r\nConnection: Upgrade\r\nSec-WebSocket-Key: a2V5\r\nSec-WebSocket-Version: 13\r\n",
                      false},
        HandshakeCase{"NoKey", "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n", false},
        HandshakeCase{"TwoKeys",
                      "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: a2V5\r\n"
                      "Sec-WebSocket-Key: a2V5\r\nSec-WebSocket-Version: 13\r\n",
                      false},
        HandshakeCase{"OldVersion",
                      "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: a2V5\r\nSec-WebSocket-Version: 8\r\n",
                      false},
        HandshakeCase{"NoUpgradeAtAll", "", false}),
    [](const testing::TestParamInfo<HandshakeCase>& info) { return std::string(info.param.name); });
