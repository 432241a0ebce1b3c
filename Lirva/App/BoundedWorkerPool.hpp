#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace lirva {

/// A few threads of Lirva's own for work that may block (file reads, image
/// decoding, waits on another program), so that none of it runs on Qt's
/// global pool, which Qt's own painting shares.
///
/// At most `maximumThreads` items run at once and at most `queueLimit` wait
/// behind them; `tryStart` refuses anything beyond. Threads start when work
/// comes and end after `idleExpiry` without any, so an unused pool holds no
/// thread and wakes nobody.
///
/// Destroying the pool drops the work that has not started, waits at most
/// `shutdownGrace` for the work that runs, and leaves whatever is still
/// blocked after that to end on its own: a thread stuck in `open()` never
/// holds up the owner's destruction or the application's exit. Work must
/// therefore own (or share) everything it touches.
class BoundedWorkerPool {
public:
    static constexpr std::size_t unboundedQueue = std::numeric_limits<std::size_t>::max();

    struct Limits {
        int maximumThreads = 1;
        std::size_t queueLimit = 4;
        std::chrono::milliseconds idleExpiry{30'000};
        std::chrono::milliseconds shutdownGrace{1'000};
    };

    /// `name` names the threads (the system keeps its first 15 bytes).
    BoundedWorkerPool(std::string name, Limits limits);
    ~BoundedWorkerPool();
    BoundedWorkerPool(const BoundedWorkerPool&) = delete;
    BoundedWorkerPool& operator=(const BoundedWorkerPool&) = delete;

    const Limits& limits() const;

    /// Runs `work` on one of the pool's threads, now or after the work
    /// before it; false (and `work` dropped at once) when the queue is full.
    bool tryStart(std::function<void()> work);

    /// Waits until nothing runs or waits, at most `timeout`; true when so.
    bool waitForDone(std::chrono::milliseconds timeout) const;

    /// Work items running now.
    std::size_t runningCount() const;
    /// Threads alive now, busy or idle.
    std::size_t threadCount() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace lirva
