/*
 * Runs an asio context on its own thread and lets other threads queue work through a shared
 * Handle. The Handle's mutex orders each post against shutdown, so work is either queued before
 * the context pointer is cleared or refused.
 */
#include "BridgeEventLoop.hpp"

#include <asio/post.hpp>

namespace lirva {

bool BridgeEventLoop::Handle::post(std::function<void()> work)
{
    const std::lock_guard guard(mutex_);
    if (context_ == nullptr) {
        return false;
    }
    asio::post(*context_, std::move(work));
    return true;
}

BridgeEventLoop::BridgeEventLoop()
    : context_(std::make_shared<asio::io_context>(1))
    , handle_(std::make_shared<Handle>())
{
    // Without this guard, run() would return at once for lack of work.
    workGuard_.emplace(context_->get_executor());
    handle_->context_ = context_.get();
    thread_ = std::thread([context = context_] { context->run(); });
}

BridgeEventLoop::~BridgeEventLoop()
{
    {
        const std::lock_guard guard(handle_->mutex_);
        handle_->context_ = nullptr;
    }
    workGuard_.reset();
    // A thread cannot join itself; when detached, its captured shared_ptr keeps the context alive
    // until run() returns.
    if (isLoopThread()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

}  // namespace lirva
