#include "BridgeTestClient.hpp"
#include "LoopbackServer.hpp"
#include "WebSocketHandshake.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

using namespace lirva;
using namespace lirva::test;
using Kind = BridgeEvent::Kind;

namespace {

const std::string forbidden(WebSocketHandshake::forbiddenResponse);
const std::string badRequest(WebSocketHandshake::badRequestResponse);
const std::string acceptedHead = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                 "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";

std::string handshake(const std::string& requestLine, const std::string& origins)
{
    return requestLine + "\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        + "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" + origins + "\r\n";
}

std::string originHeader(const std::string& origin)
{
    return "Origin: " + origin + "\r\n";
}

}  // namespace

struct RefusedCase {
    const char* name;
    std::string request;
};

class LoopbackServerRefusalTests : public testing::TestWithParam<RefusedCase> {};

TEST_P(LoopbackServerRefusalTests, GetsExactly403AndAClose)
{
    RunningServer running;
    RawClient client(running.port);
    ASSERT_TRUE(client.isConnected());
    client.send(GetParam().request);
    const auto received = client.readUntilClosed();
    EXPECT_EQ(received.bytes, forbidden);
    EXPECT_TRUE(received.closed);
    EXPECT_TRUE(running.recorder->events().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoopbackServerRefusalTests,
    testing::Values(
        RefusedCase{"Query", handshake("GET /v1/extension?x=1 HTTP/1.1", originHeader(extensionOrigin))},
        RefusedCase{"Post", handshake("POST /v1/extension HTTP/1.1", originHeader(extensionOrigin))},
        RefusedCase{"TwoOrigins", handshake("GET /v1/extension HTTP/1.1",
                                            originHeader(extensionOrigin) + originHeader(extensionOrigin))},
        RefusedCase{"ForeignOrigin", handshake("GET /v1/extension HTTP/1.1", originHeader("https://example.com"))},
        RefusedCase{"NoOrigin", handshake("GET /v1/extension HTTP/1.1", "")},
        RefusedCase{"PlainGet", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
        RefusedCase{"PlainGetWithBody", "GET / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"},
        RefusedCase{"WrongVersion", "GET /v1/extension HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                    "Sec-WebSocket-Key: a2V5\r\nSec-WebSocket-Version: 8\r\nOrigin: "
                                        + extensionOrigin + "\r\n\r\n"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(LoopbackServerTests, PlainRequestIsAnsweredOnlyOnceComplete)
{
    RunningServer running;
    RawClient client(running.port);
    client.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    EXPECT_TRUE(client.readUntilClosed(50ms).bytes.empty());
    client.send("\r\n");
    EXPECT_EQ(client.readUntilClosed().bytes, forbidden);
}

TEST(LoopbackServerTests, MalformedOrOverlongRequestGets400AndAClose)
{
    RunningServer running;
    for (const std::string& request : {std::string("GET / HTTP/1.1\r\nBad Header\r\n\r\n"),
                                      "GET / HTTP/1.1\r\nX-Filler: " + std::string(20000, 'f') + "\r\n\r\n"}) {
        RawClient client(running.port);
        client.send(request);
        const auto received = client.readUntilClosed();
        EXPECT_EQ(received.bytes, badRequest);
        EXPECT_TRUE(received.closed);
    }
}

TEST(LoopbackServerTests, ValidUpgradeGets101WithTheAcceptKeyAndNothingElse)
{
    RunningServer running;
    RawClient client(running.port);
    client.send(upgradeRequest());
    EXPECT_EQ(client.readHead(), acceptedHead);
    const auto connection = running.recorder->waitFor(Kind::connected);
    ASSERT_TRUE(connection);
    // The identifier is a fresh UUID text.
    EXPECT_EQ(connection->id().size(), 36u);
    EXPECT_TRUE(client.pingPong());
}

TEST(LoopbackServerTests, FramesSentRightBehindTheRequestAreRead)
{
    RunningServer running;
    RawClient client(running.port);
    const auto frame = RawClient::frame(WebSocketOpcode::text, "first");
    client.send(upgradeRequest() + std::string(frame.begin(), frame.end()));
    EXPECT_EQ(client.readHead(), acceptedHead);
    running.recorder->waitFor(Kind::message);
    EXPECT_EQ(running.recorder->messages(), std::vector<std::string>{"first"});
}

TEST(LoopbackServerTests, UpgradedConnectionGetsNo403ForLaterRequests)
{
    RunningServer running;
    RawClient client(running.port);
    ASSERT_TRUE(client.upgrade());
    // As a frame this is unmasked with reserved bits set, so it closes.
    client.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: " + std::string(80, 'u') + "\r\n\r\n");
    EXPECT_TRUE(client.isClosedSilently(1s));
}

TEST(LoopbackServerTests, ANinthConnectionIsClosedWithoutBytesUntilOneOfTheEightCloses)
{
    RunningServer running;
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<RawClient>(running.port));
        ASSERT_TRUE(clients.back()->upgrade());
    }
    RawClient ninth(running.port);
    ASSERT_TRUE(ninth.isConnected());
    EXPECT_TRUE(ninth.isClosedSilently());

    clients.front()->closeNow();
    ASSERT_TRUE(running.recorder->waitFor(Kind::disconnected));
    RawClient replacement(running.port);
    EXPECT_TRUE(replacement.upgrade());
    EXPECT_TRUE(clients.back()->pingPong());
}

TEST(LoopbackServerTests, ConnectionsThatDoNotUpgradeInTimeAreDropped)
{
    BridgeTiming timing = fastTiming();
    timing.upgradeTimeout = 150ms;
    RunningServer running(timing);

    RawClient silent(running.port);
    RawClient incomplete(running.port);
    const auto accepted = std::chrono::steady_clock::now();
    incomplete.send("GET /v1/extension HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    EXPECT_TRUE(silent.isClosedSilently());
    EXPECT_GE(std::chrono::steady_clock::now() - accepted, 150ms);
    EXPECT_TRUE(incomplete.isClosedSilently());
}

TEST(LoopbackServerTests, AnUpgradeBeforeTheDeadlineKeepsTheConnection)
{
    BridgeTiming timing = fastTiming();
    timing.upgradeTimeout = 400ms;
    RunningServer running(timing);

    RawClient client(running.port);
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(client.upgrade());
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(client.pingPong());
}

TEST(LoopbackServerTests, ListensOnlyOn127001)
{
    RunningServer running;
    EXPECT_TRUE(RawClient(running.port, "127.0.0.1").isConnected());
    EXPECT_FALSE(RawClient(running.port, "127.0.0.2").isConnected());
}

TEST(LoopbackServerTests, ATakenPortFailsTheStart)
{
    RunningServer running;
    LoopbackServer second;
    const auto started = second.start(running.port, {extensionOrigin}, [](const BridgeEvent&) {});
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().value(), EADDRINUSE);
    EXPECT_EQ(second.boundPort(), std::nullopt);
    second.stop();
}

TEST(LoopbackServerTests, StopOfAServerThatNeverBoundReturnsAtOnce)
{
    LoopbackServer server;
    EXPECT_EQ(server.boundPort(), std::nullopt);
    server.stop();
}

TEST(LoopbackServerTests, StopClosesEveryConnectionAndReportsThemFirst)
{
    RunningServer running;
    RawClient upgraded(running.port);
    ASSERT_TRUE(upgraded.upgrade());
    RawClient waiting(running.port);
    running.recorder->waitFor(Kind::connected);

    running.server.stop();
    EXPECT_EQ(running.recorder->kinds(), (std::vector<Kind>{Kind::connected, Kind::disconnected}));
    EXPECT_EQ(running.server.boundPort(), std::nullopt);
    EXPECT_TRUE(upgraded.isClosedSilently());
    EXPECT_TRUE(waiting.isClosedSilently());
    EXPECT_FALSE(RawClient(running.port).isConnected());
}

// MARK: - A real browser-like client

namespace {

struct ClientRun {
    std::string output;
    int status = -1;
};

std::filesystem::path clientFolder()
{
    return LIRVA_WS_CLIENT_FOLDER;
}

ClientRun runClient(std::uint16_t port, const std::string& origin)
{
    const std::string command = "node '" + (clientFolder() / "client.mjs").string() + "' ws://127.0.0.1:"
        + std::to_string(port) + "/v1/extension '" + origin + "' 2>&1";
    ClientRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    while (const std::size_t length = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        run.output.append(buffer.data(), length);
    }
    run.status = ::pclose(pipe);
    return run;
}

}  // namespace

class LoopbackServerClientTests : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(clientFolder() / "node_modules" / "ws" / "package.json"))
            << "The npm package ws is missing; scripts/install-deps installs it.";
    }
};

TEST_F(LoopbackServerClientTests, TalksWithTheWsClient)
{
    RunningServer running;
    running.recorder->reaction = [](const BridgeEvent& event) {
        if (event.kind == Kind::message) {
            event.connection->send(event.text);
        }
    };
    const ClientRun run = runClient(running.port, extensionOrigin);
    EXPECT_EQ(run.output, "open\nmessage hello \u2713\nmessage-length 65536\npong 125 same\nclosed 1006\n");
    EXPECT_EQ(run.status, 0);
    running.recorder->waitFor(Kind::disconnected);
    EXPECT_EQ(running.recorder->kinds(),
              (std::vector<Kind>{Kind::connected, Kind::message, Kind::message, Kind::disconnected}));
    EXPECT_EQ(running.recorder->messages().at(1), std::string(65536, 'x'));
}

TEST_F(LoopbackServerClientTests, TheWsClientFromAnotherOriginIsRefused)
{
    RunningServer running;
    const ClientRun run = runClient(running.port, "https://example.com");
    EXPECT_EQ(run.output, "rejected 403\n");
    EXPECT_TRUE(running.recorder->events().empty());
}
