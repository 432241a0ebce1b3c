/*
 * Carries one accepted socket from its HTTP request through WebSocket frames to its close. A
 * single read loop feeds the request parser until the upgrade and the frame codec after it;
 * decoded frames go to the handler. Answers and frames share one outgoing queue, which flush
 * drains as far as the non-blocking socket takes them. The flags open_ and closeWhenFlushed_ are
 * tested again after calls that may have closed the channel. A shared_ptr must own the channel
 * before open runs, because the pending operations hold it through shared_from_this.
 */
#include "LoopbackChannel.hpp"

#include "BridgeFrameHandler.hpp"
#include "WebSocketHandshake.hpp"

#include <asio/buffer.hpp>
#include <asio/post.hpp>

namespace lirva {

LoopbackChannel::LoopbackChannel(asio::ip::tcp::socket socket, std::uint64_t identity,
                                 std::shared_ptr<const Configuration> configuration, ClosedCallback onClosed)
    : socket_(std::move(socket))
    , identity_(identity)
    , configuration_(std::move(configuration))
    , onClosed_(std::move(onClosed))
    , upgradeDeadline_(socket_.get_executor())
    , request_(std::make_unique<UpgradeRequestParser>())
{
}

// Defined here because the header only forward-declares BridgeFrameHandler, and its unique_ptr
// needs the full type to delete it.
LoopbackChannel::~LoopbackChannel() = default;

void LoopbackChannel::open()
{
    std::error_code ignored;
    // Writes go out at once, as far as the socket takes them; the rest waits.
    socket_.non_blocking(true, ignored);
    // Turns off Nagle's algorithm, so a small frame is not held back to be merged with later ones.
    socket_.set_option(asio::ip::tcp::no_delay(true), ignored);

    upgradeDeadline_.expires_after(configuration_->timing.upgradeTimeout);
    upgradeDeadline_.async_wait([self = shared_from_this()](const std::error_code& error) {
        // Cancelling cannot recall a wait that has already expired, so its callback may still
        // arrive without an error after the upgrade; upgraded_ catches that case.
        if (!error && !self->upgraded_) {
            self->close();
        }
    });
    read();
}

void LoopbackChannel::read()
{
    socket_.async_read_some(asio::buffer(readBuffer_),
                            [self = shared_from_this()](const std::error_code& error, std::size_t length) {
                                // A read that finished just before close still delivers its
                                // callback, and its bytes must be dropped.
                                if (!self->open_) {
                                    return;
                                }
                                if (error) {
                                    self->close();
                                    return;
                                }
                                self->received(std::span(self->readBuffer_.data(), length));
                                // The next read starts only after these bytes are handled, since
                                // it reuses readBuffer_.
                                if (self->open_ && !self->closeWhenFlushed_) {
                                    self->read();
                                }
                            });
}

void LoopbackChannel::received(std::span<const std::uint8_t> bytes)
{
    if (upgraded_) {
        receivedFrameBytes(bytes);
    } else {
        receivedRequestBytes(bytes);
    }
}

void LoopbackChannel::receivedRequestBytes(std::span<const std::uint8_t> bytes)
{
    // Only the new bytes are passed, so a request split over several reads relies on the parser
    // keeping the earlier part.
    const auto result =
        request_->parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    switch (result.status) {
    case UpgradeRequestParser::Status::needsMore:
        return;
    case UpgradeRequestParser::Status::malformed:
        answerAndClose(WebSocketHandshake::badRequestResponse);
        return;
    case UpgradeRequestParser::Status::complete:
        break;
    }
    const UpgradeRequest& request = request_->request();
    if (WebSocketHandshake::isWebSocketUpgrade(request)
        && WebSocketHandshake::isAllowed(request, configuration_->allowedOrigins)) {
        // Copied into its own string, since upgrade resets the parser before it uses the key.
        const std::string key(request.values("Sec-WebSocket-Key").front());
        // The consumed count is relative to this read: if 300 bytes came in and the request ended
        // after 280, the last 20 are passed on as frame bytes.
        upgrade(key, bytes.subspan(result.consumed));
    } else {
        answerAndClose(WebSocketHandshake::forbiddenResponse);
    }
}

void LoopbackChannel::upgrade(const std::string& key, std::span<const std::uint8_t> rest)
{
    upgraded_ = true;
    upgradeDeadline_.cancel();
    request_.reset();

    const std::string response = WebSocketHandshake::switchingProtocolsResponse(key);
    // Queued before the handler exists, so nothing the handler writes can precede the 101
    // response. A failed write closes the channel, and then no handler is created.
    writeAndFlush(std::vector<std::uint8_t>(response.begin(), response.end()));
    if (!open_) {
        return;
    }
    handler_ = std::make_unique<BridgeFrameHandler>(configuration_->onEvent, configuration_->timing);
    handler_->handlerAdded(shared_from_this(), configuration_->loop);
    // Frames sent right behind the request arrive in the same read.
    if (!rest.empty() && open_) {
        receivedFrameBytes(rest);
    }
}

void LoopbackChannel::receivedFrameBytes(std::span<const std::uint8_t> bytes)
{
    codec_.append(bytes);
    // One read may hold several frames or part of one. Handling a frame may close the channel, so
    // both flags are tested before the next is taken.
    while (open_ && !closeWhenFlushed_) {
        auto next = codec_.next();
        // The result has two levels: a failed outer one is a protocol error, an empty inner one
        // means that the next frame is still incomplete.
        if (!next) {
            const auto closeFrame = WebSocketFrameCodec::closeFrame(WebSocketFrameCodec::protocolErrorCode);
            answerAndClose(std::string_view(reinterpret_cast<const char*>(closeFrame.data()), closeFrame.size()));
            return;
        }
        if (!*next) {
            return;
        }
        handler_->frameRead(std::move(**next));
    }
}

void LoopbackChannel::answerAndClose(std::string_view response)
{
    writeAndFlush(std::vector<std::uint8_t>(response.begin(), response.end()));
    if (!open_) {
        return;
    }
    // Set only after the write, because writeAndFlush refuses bytes once it is set. The flush
    // inside that write therefore could not close an emptied queue, so it is done here.
    closeWhenFlushed_ = true;
    if (outgoing_.empty()) {
        close();
    }
}

void LoopbackChannel::writeAndFlush(std::vector<std::uint8_t> bytes)
{
    // Nothing may follow the last answer.
    if (!open_ || closeWhenFlushed_ || bytes.empty()) {
        return;
    }
    pendingBytes_ += bytes.size();
    outgoing_.push_back(std::move(bytes));
    // Bytes are still queued above the mark; writable_ only tells callers to hold back. At 65536
    // pending bytes it stays true, at 65537 it turns false.
    if (pendingBytes_ > writeHighWaterMark) {
        writable_ = false;
    }
    if (!waitingToWrite_) {
        flush();
    }
}

void LoopbackChannel::flush()
{
    while (!outgoing_.empty()) {
        const auto& front = outgoing_.front();
        std::error_code error;
        const std::size_t written =
            socket_.write_some(asio::buffer(front.data() + outgoingOffset_, front.size() - outgoingOffset_), error);
        if (error == asio::error::would_block || error == asio::error::try_again) {
            break;
        }
        if (error) {
            // This clears the queue that front refers to, so the loop must not go on.
            close();
            return;
        }
        pendingBytes_ -= written;
        // After 400 bytes of a 1000-byte front are written, the next attempt starts at offset 400
        // with 600 left.
        outgoingOffset_ += written;
        if (outgoingOffset_ == front.size()) {
            outgoing_.pop_front();
            outgoingOffset_ = 0;
        }
    }
    // Between the two marks writable_ keeps its value, so it does not flip with every small write.
    if (pendingBytes_ < writeLowWaterMark) {
        writable_ = true;
    }
    if (outgoing_.empty()) {
        if (closeWhenFlushed_) {
            close();
        }
        return;
    }
    waitingToWrite_ = true;
    socket_.async_wait(asio::socket_base::wait_write, [self = shared_from_this()](const std::error_code& error) {
        self->waitingToWrite_ = false;
        if (!error && self->open_) {
            self->flush();
        }
    });
}

void LoopbackChannel::close()
{
    if (!open_) {
        return;
    }
    // Cleared first, so a repeated call returns above and finishClose is posted once.
    open_ = false;
    writable_ = false;
    upgradeDeadline_.cancel();
    std::error_code ignored;
    socket_.close(ignored);
    outgoing_.clear();
    pendingBytes_ = 0;
    // Tell the server and the handler from a fresh turn of the loop, never from
    // inside the frame or timer callback that decided to close.
    asio::post(socket_.get_executor(), [self = shared_from_this()] { self->finishClose(); });
}

void LoopbackChannel::finishClose()
{
    if (onClosed_) {
        onClosed_(identity_);
    }
    if (handler_) {
        handler_->channelInactive();
    }
}

}  // namespace lirva
