#include "App/BoundedWorkerPool.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace lirva {

/// Shared by the pool and its threads, so that a thread left behind at
/// destruction still has it.
struct BoundedWorkerPool::State {
    std::string name;
    Limits limits;

    mutable std::mutex mutex;
    std::condition_variable workArrived;
    mutable std::condition_variable settled;
    std::deque<std::function<void()>> queue;
    std::size_t threads = 0;
    std::size_t idle = 0;
    std::size_t running = 0;
    bool stopping = false;

    static void run(const std::shared_ptr<State>& state);
};

void BoundedWorkerPool::State::run(const std::shared_ptr<State>& state)
{
    ::pthread_setname_np(::pthread_self(), state->name.substr(0, 15).c_str());
    std::unique_lock lock(state->mutex);
    for (;;) {
        ++state->idle;
        const bool woken = state->workArrived.wait_for(lock, state->limits.idleExpiry, [&] {
            return state->stopping || !state->queue.empty();
        });
        --state->idle;
        if (!woken || state->stopping) {
            break;
        }
        std::function<void()> work = std::move(state->queue.front());
        state->queue.pop_front();
        ++state->running;
        lock.unlock();
        work();
        // Whatever the work held goes before it counts as done.
        work = nullptr;
        lock.lock();
        --state->running;
        state->settled.notify_all();
    }
    --state->threads;
    state->settled.notify_all();
}

BoundedWorkerPool::BoundedWorkerPool(std::string name, Limits limits)
    : m_state(std::make_shared<State>())
{
    m_state->name = std::move(name);
    if (limits.maximumThreads < 1) {
        limits.maximumThreads = 1;
    }
    m_state->limits = limits;
}

BoundedWorkerPool::~BoundedWorkerPool()
{
    std::deque<std::function<void()>> dropped;
    {
        std::unique_lock lock(m_state->mutex);
        m_state->stopping = true;
        dropped.swap(m_state->queue);
        m_state->workArrived.notify_all();
        m_state->settled.wait_for(lock, m_state->limits.shutdownGrace, [&] { return m_state->threads == 0; });
    }
    // Outside the lock: dropping work may run code of its own (a promise
    // that cancels its future).
    dropped.clear();
}

const BoundedWorkerPool::Limits& BoundedWorkerPool::limits() const
{
    return m_state->limits;
}

bool BoundedWorkerPool::tryStart(std::function<void()> work)
{
    if (!work) {
        return false;
    }
    std::unique_lock lock(m_state->mutex);
    State& state = *m_state;
    if (state.stopping) {
        return false;
    }
    const auto maximumThreads = static_cast<std::size_t>(state.limits.maximumThreads);
    // Work that runs or waits, against what the threads and the queue hold.
    const std::size_t taken = state.running + state.queue.size();
    if (taken >= maximumThreads && taken - maximumThreads >= state.limits.queueLimit) {
        lock.unlock();
        work = nullptr;
        return false;
    }
    state.queue.push_back(std::move(work));
    if (state.idle > 0) {
        state.workArrived.notify_one();
    }
    // Threads that start or wait take queued work; one more while there is
    // more work than that.
    const std::size_t starting = state.threads - state.idle - state.running;
    if (state.queue.size() > state.idle + starting && state.threads < maximumThreads) {
        ++state.threads;
        std::thread([shared = m_state] { State::run(shared); }).detach();
    }
    return true;
}

bool BoundedWorkerPool::waitForDone(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_state->mutex);
    return m_state->settled.wait_for(lock, timeout, [&] {
        return m_state->queue.empty() && m_state->running == 0;
    });
}

std::size_t BoundedWorkerPool::runningCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->running;
}

std::size_t BoundedWorkerPool::threadCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->threads;
}

}  // namespace lirva
