// Cost of the bridge server's two common paths over real loopback sockets:
// opening a connection (connect, upgrade, close) and a small message's round
// trip through one connection, next to a plain Asio echo server that only
// copies bytes back. Each round-trip benchmark reports the median round trip
// as a counter; items per second are the messages per second.
//
// The server's rate window is set to zero here, which lifts the 60-frames-a-
// second limit for one busy connection; the heartbeat deadline is pushed out.

#include "BridgeTiming.hpp"
#include "LoopbackServer.hpp"
#include "WebSocketFrameCodec.hpp"

#include <asio/buffer.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace lirva;
using Clock = std::chrono::steady_clock;

// The servers below get this value in their list and the client sends it in its request, so both
// must use the same one. It has to stay above upgradeRequest, which is built from it during
// initialisation.
const std::string origin = "chrome-extension://abcdefghijklmnopabcdefghijklmnop";
const std::string upgradeRequest = "GET /v1/extension HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                                   "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                   "Sec-WebSocket-Version: 13\r\nOrigin: "
    + origin + "\r\n\r\n";

/// A blocking loopback client.
class Client {
public:
    explicit Client(std::uint16_t port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Small frames leave at once instead of waiting for earlier data to be acknowledged, which
        // would distort the round trips.
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
            throw std::runtime_error("connect failed");
        }
    }
    ~Client() { ::close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void send(const void* data, std::size_t size)
    {
        const char* bytes = static_cast<const char*>(data);
        while (size > 0) {
            // MSG_NOSIGNAL makes writing to a closed connection return an error; the default
            // SIGPIPE would end the whole benchmark run. A call may take fewer bytes than asked,
            // hence the loop.
            const ssize_t sent = ::send(fd_, bytes, size, MSG_NOSIGNAL);
            if (sent <= 0) {
                throw std::runtime_error("send failed");
            }
            bytes += sent;
            size -= static_cast<std::size_t>(sent);
        }
    }

    // Blocks until exactly `size` bytes have come, since TCP may deliver a frame in pieces. An
    // orderly close by the peer gives length 0 and throws just as an error does.
    void receive(void* data, std::size_t size)
    {
        char* bytes = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t length = ::recv(fd_, bytes, size, 0);
            if (length <= 0) {
                throw std::runtime_error("connection closed");
            }
            bytes += length;
            size -= static_cast<std::size_t>(length);
        }
    }

    void upgrade()
    {
        send(upgradeRequest.data(), upgradeRequest.size());
        std::string head;
        char byte = 0;
        // Reading byte by byte stops right behind the blank line, so frame bytes that follow the
        // head stay in the socket for the next receive().
        while (!head.ends_with("\r\n\r\n")) {
            receive(&byte, 1);
            head += byte;
        }
        if (!head.starts_with("HTTP/1.1 101 ")) {
            throw std::runtime_error("upgrade refused");
        }
    }

private:
    int fd_ = -1;
};

/// Counts the server's `disconnected` events, so a cycle can wait for its own.
struct DisconnectCounter {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t count = 0;

    void add()
    {
        // Raising the count under the mutex keeps a notification from slipping in between the test
        // and the sleep in waitFor().
        const std::lock_guard guard(mutex);
        ++count;
        changed.notify_all();
    }
    void waitFor(std::size_t wanted)
    {
        std::unique_lock guard(mutex);
        // Tests the running total, so an event that came before the wait counts too: with count
        // already 5, waiting for 5 returns at once.
        changed.wait(guard, [&] { return count >= wanted; });
    }
};

BridgeTiming benchmarkTiming()
{
    BridgeTiming timing;
    timing.rateWindow = std::chrono::nanoseconds(0);
    timing.firstHeartbeatDeadline = std::chrono::hours(1);
    timing.heartbeatTimeout = std::chrono::hours(1);
    return timing;
}

/// The round trips of one benchmark, for the median.
class RoundTrips {
public:
    // Reserving room up front keeps reallocation out of the benchmark's total time. A single
    // sample excludes add() anyway, as its clock is read before the call.
    explicit RoundTrips(std::size_t expected) { samples_.reserve(expected); }
    void add(Clock::duration roundTrip) { samples_.push_back(roundTrip); }
    void report(benchmark::State& state)
    {
        if (samples_.empty()) {
            return;
        }
        // Puts the middle value in its place without a full sort, and leaves the samples
        // reordered. For an even count it is the upper of the two middle ones: with 4 samples,
        // index 2, the third smallest.
        std::nth_element(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(samples_.size() / 2),
                         samples_.end());
        const auto median = samples_[samples_.size() / 2];
        state.counters["median_round_trip_us"] =
            std::chrono::duration<double, std::micro>(median).count();
        state.SetItemsProcessed(static_cast<std::int64_t>(samples_.size()));
    }

private:
    std::vector<Clock::duration> samples_;
};

/// A small client text frame, masked, and the length of the server's echo.
std::vector<std::uint8_t> smallTextFrame()
{
    WebSocketFrame frame;
    const std::string text = R"({"v":1,"type":"client.ping","id":"7"})";
    frame.payload.assign(text.begin(), text.end());
    // WebSocket clients must mask their frames. The fixed key makes the request's bytes the same
    // in each run.
    frame.mask({0x11, 0x22, 0x33, 0x44});
    return WebSocketFrameCodec::encode(frame);
}

void ConnectUpgradeClose(benchmark::State& state)
{
    // The handler holds a reference of its own, so the counter lives as long as the handler does.
    auto disconnects = std::make_shared<DisconnectCounter>();
    LoopbackServer server(benchmarkTiming());
    // Port 0 lets the system pick a free port, which boundPort() then tells.
    if (!server.start(0, {origin}, [disconnects](const BridgeEvent& event) {
            if (event.kind == BridgeEvent::Kind::disconnected) {
                disconnects->add();
            }
        })) {
        state.SkipWithError("the server did not start");
        return;
    }
    const std::uint16_t port = *server.boundPort();
    std::size_t cycles = 0;
    for (auto _ : state) {
        {
            // The inner scope closes the socket before the wait below; with the client still open,
            // the awaited event would not be caused.
            Client client(port);
            client.upgrade();
        }
        // Cycle n waits for the nth disconnect, so the server's handling of the close is part of
        // the measured time and cycles do not pile up.
        disconnects->waitFor(++cycles);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(cycles));
    server.stop();
}
// Wall-clock time is used because much of the work and waiting happens outside the benchmark's own
// thread, whose CPU time would leave it out.
BENCHMARK(ConnectUpgradeClose)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BridgeEchoRoundTrip(benchmark::State& state)
{
    LoopbackServer server(benchmarkTiming());
    if (!server.start(0, {origin}, [](const BridgeEvent& event) {
            if (event.kind == BridgeEvent::Kind::message) {
                event.connection->send(event.text);
            }
        })) {
        state.SkipWithError("the server did not start");
        return;
    }
    Client client(*server.boundPort());
    client.upgrade();

    // The text has 37 bytes; with 2 header bytes and 4 of mask key the frame takes 43, and its
    // echo 39.
    const auto request = smallTextFrame();
    // The echo is the same text, unmasked: four bytes shorter.
    std::vector<std::uint8_t> reply(request.size() - 4);
    RoundTrips roundTrips(static_cast<std::size_t>(state.max_iterations));
    // One message is under way at a time, so the messages per second follow from the latency and
    // do not show what the server can carry under load.
    for (auto _ : state) {
        const auto start = Clock::now();
        client.send(request.data(), request.size());
        client.receive(reply.data(), reply.size());
        roundTrips.add(Clock::now() - start);
    }
    roundTrips.report(state);
    server.stop();
}
BENCHMARK(BridgeEchoRoundTrip)->Iterations(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// An Asio server on its own thread that writes back whatever it reads.
class PlainEchoServer {
public:
    PlainEchoServer()
        : acceptor_(context_, asio::ip::tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0))
    {
        // Accepts a single connection, as the accept is not started again. It must be pending
        // before the thread starts, because run() returns as soon as it has no work.
        acceptor_.async_accept([this](const std::error_code& error, asio::ip::tcp::socket socket) {
            if (!error) {
                socket.set_option(asio::ip::tcp::no_delay(true));
                socket_.emplace(std::move(socket));
                read();
            }
        });
        thread_ = std::thread([this] { context_.run(); });
    }
    ~PlainEchoServer()
    {
        // A pending accept or read would keep run() going, so stop() comes before the join; the
        // join must end before the members the thread uses are destroyed.
        context_.stop();
        thread_.join();
    }

    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

private:
    void read()
    {
        // Reads and writes alternate on one buffer: the next read starts when the whole write is
        // done, so it cannot overwrite bytes still being sent. An error, such as the client
        // closing, ends the chain.
        socket_->async_read_some(asio::buffer(buffer_), [this](const std::error_code& error, std::size_t length) {
            if (error) {
                return;
            }
            asio::async_write(*socket_, asio::buffer(buffer_, length),
                              [this](const std::error_code& writeError, std::size_t) {
                                  if (!writeError) {
                                      read();
                                  }
                              });
        });
    }

    // Declared before the acceptor and socket, which use it, so that it is destroyed after them.
    asio::io_context context_;
    asio::ip::tcp::acceptor acceptor_;
    std::optional<asio::ip::tcp::socket> socket_;
    std::array<char, 65536> buffer_{};
    std::thread thread_;
};

// Sends the same request through the same loop as BridgeEchoRoundTrip, so the difference between
// them is mainly the cost of the bridge server's own handling.
void PlainAsioEchoRoundTrip(benchmark::State& state)
{
    PlainEchoServer server;
    Client client(server.port());
    const auto request = smallTextFrame();
    // The bytes come back as they were sent, mask key included, so nothing is subtracted here.
    std::vector<std::uint8_t> reply(request.size());
    RoundTrips roundTrips(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto start = Clock::now();
        client.send(request.data(), request.size());
        client.receive(reply.data(), reply.size());
        roundTrips.add(Clock::now() - start);
    }
    roundTrips.report(state);
}
BENCHMARK(PlainAsioEchoRoundTrip)->Iterations(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
