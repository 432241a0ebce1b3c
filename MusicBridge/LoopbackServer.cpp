/*
 * Listens on the loopback address and keeps a table of at most eight open channels. start binds on
 * the caller's thread, so that errors can be returned directly, then posts the listener to the
 * loop thread, where accepting and closing take place. State is held by shared_ptr, since
 * callbacks waiting on the loop refer to it too. A channel leaves the table through its closed
 * callback, which erases it by identity. stop hands the closing to the loop and waits for it,
 * unless it is already on that thread.
 */
#include "LoopbackServer.hpp"

#include "BridgeEventLoop.hpp"
#include "LoopbackChannel.hpp"

#include <asio/ip/address_v4.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <vector>

namespace lirva {

struct LoopbackServer::State : std::enable_shared_from_this<LoopbackServer::State> {
    BridgeTiming timing;
    std::optional<asio::ip::tcp::acceptor> listener;
    // Atomic because start writes it on the caller's thread and closeAll on the loop thread. An
    // int leaves room for -1, meaning not listening, beside the ports 0 to 65535.
    std::atomic<int> boundPort{-1};
    std::shared_ptr<const LoopbackChannel::Configuration> configuration;
    std::uint64_t nextIdentity = 0;

    /// Guards `children` only; never held across a wait or a call into Asio.
    std::mutex lock;
    std::map<std::uint64_t, std::shared_ptr<LoopbackChannel>> children;

    void accept();
    void adopt(asio::ip::tcp::socket socket);
    void closeAll();
};

void LoopbackServer::State::accept()
{
    listener->async_accept([self = shared_from_this()](const std::error_code& error, asio::ip::tcp::socket socket) {
        // Closing the listener ends the pending accept with an error, and this check then breaks
        // the chain. Another accept error leaves the listener open, so accepting goes on.
        if (!self->listener || !self->listener->is_open()) {
            return;
        }
        if (!error) {
            self->adopt(std::move(socket));
        }
        self->accept();
    });
}

void LoopbackServer::State::adopt(asio::ip::tcp::socket socket)
{
    const std::uint64_t identity = ++nextIdentity;
    // The callback holds the state weakly: the state owns the table, the table owns the channel
    // and the channel owns the callback, so a strong pointer would close a cycle.
    auto channel = std::make_shared<LoopbackChannel>(
        std::move(socket), identity, configuration, [weak = weak_from_this()](std::uint64_t closed) {
            if (const auto self = weak.lock()) {
                const std::lock_guard guard(self->lock);
                self->children.erase(closed);
            }
        });
    {
        std::unique_lock guard(lock);
        // With eight entries in the table, a ninth connection is dropped here. Closing channels
        // still count until their closed callback has run.
        if (children.size() >= maximumConnections) {
            guard.unlock();
            // Closed before anything is read or written; nothing to report.
            channel.reset();
            return;
        }
        children.emplace(identity, channel);
    }
    channel->open();
}

void LoopbackServer::State::closeAll()
{
    if (listener) {
        std::error_code ignored;
        listener->close(ignored);
        listener.reset();
    }
    boundPort = -1;
    // The pointers are copied under the lock and closed without it. The table itself is emptied
    // later, as each closed callback takes the lock and erases its entry.
    std::vector<std::shared_ptr<LoopbackChannel>> open;
    {
        const std::lock_guard guard(lock);
        for (const auto& [identity, channel] : children) {
            open.push_back(channel);
        }
    }
    for (const auto& channel : open) {
        channel->close();
    }
}

LoopbackServer::LoopbackServer(BridgeTiming timing)
    : loop_(std::make_unique<BridgeEventLoop>())
    , state_(std::make_shared<State>())
{
    state_->timing = std::move(timing);
}

LoopbackServer::~LoopbackServer()
{
    stop();
    // Runs what is left on the loop (the cancelled waits) and ends its thread;
    // only then goes the state those waits hold.
    loop_.reset();
}

tl::expected<void, std::error_code> LoopbackServer::start(std::uint16_t port,
                                                          std::set<std::string, std::less<>> allowedOrigins,
                                                          EventSink onEvent)
{
    State& state = *state_;
    auto configuration = std::make_shared<LoopbackChannel::Configuration>();
    configuration->allowedOrigins = std::move(allowedOrigins);
    configuration->onEvent = std::move(onEvent);
    configuration->timing = state.timing;
    configuration->loop = loop_->handle();

    // Bound here, on the caller's thread; the loop thread takes the listener
    // over once it is posted.
    asio::ip::tcp::acceptor listener(loop_->context());
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4(listeningAddress), port);
    std::error_code error;
    listener.open(endpoint.protocol(), error);
    // Each step runs only if the ones before it succeeded, so error keeps the first failure.
    if (!error) {
        listener.set_option(asio::socket_base::reuse_address(true), error);
    }
    if (!error) {
        listener.bind(endpoint, error);
    }
    if (!error) {
        listener.listen(listenBacklog, error);
    }
    std::uint16_t bound = 0;
    if (!error) {
        // Asks the socket rather than using port, since port 0 lets the system choose one.
        bound = listener.local_endpoint(error).port();
    }
    if (error) {
        return tl::make_unexpected(error);
    }

    // Set before the post, so that boundPort has its answer when start returns and a later stop
    // can reset it to -1.
    state.boundPort = bound;
    asio::post(loop_->context(), [self = state_, configuration = std::move(configuration),
                                       listener = std::move(listener)]() mutable {
        self->configuration = std::move(configuration);
        self->listener.emplace(std::move(listener));
        self->accept();
    });
    return {};
}

std::optional<std::uint16_t> LoopbackServer::boundPort() const
{
    const int port = state_->boundPort.load();
    if (port < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(port);
}

void LoopbackServer::stop()
{
    // Waiting here would block the very thread that has to run the closes. On this path stop
    // returns before the closed notifications are delivered.
    if (loop_->isLoopThread()) {
        state_->closeAll();
        return;
    }
    // The closes post their notifications; the promise is fulfilled after
    // them, since the loop runs posted work in order.
    std::promise<void> done;
    asio::io_context& context = loop_->context();
    asio::post(context, [self = state_, &context, &done] {
        self->closeAll();
        asio::post(context, [&done] { done.set_value(); });
    });
    done.get_future().wait();
}

}  // namespace lirva
