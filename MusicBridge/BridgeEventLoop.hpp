#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace lirva {

/// The bridge server's one event-loop thread: every socket, timer and
/// connection rule of the server runs on it.
class BridgeEventLoop {
public:
    /// Hands work to the loop from any thread for as long as the loop exists;
    /// afterwards the work is dropped. Connection objects keep one, so they can
    /// outlive the server safely.
    class Handle {
    public:
        /// Queues `work` to run on the loop thread, in the order queued. False
        /// when the loop has ended.
        bool post(std::function<void()> work);

    private:
        friend class BridgeEventLoop;
        std::mutex mutex_;
        asio::io_context* context_ = nullptr;
    };

    /// Starts the thread.
    BridgeEventLoop();
    /// Lets the work already queued finish, then ends the thread.
    ~BridgeEventLoop();
    BridgeEventLoop(const BridgeEventLoop&) = delete;
    BridgeEventLoop& operator=(const BridgeEventLoop&) = delete;

    asio::io_context& context() { return *context_; }
    const std::shared_ptr<Handle>& handle() const { return handle_; }
    bool isLoopThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    // Shared with the thread, which may outlive this object when the last
    // reference goes on the loop thread itself.
    std::shared_ptr<asio::io_context> context_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> workGuard_;
    std::shared_ptr<Handle> handle_;
    std::thread thread_;
};

}  // namespace lirva
