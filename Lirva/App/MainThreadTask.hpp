#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>

namespace lirva {

/// One timed piece of main-thread work held in a field: starting it cancels
/// the one before, and it dies with its owner, so work never runs after the
/// owner is gone.
class MainThreadTask {
public:
    MainThreadTask();
    MainThreadTask(const MainThreadTask&) = delete;
    MainThreadTask& operator=(const MainThreadTask&) = delete;

    /// Runs `work` once after `delay`, replacing any pending work.
    void start(std::chrono::nanoseconds delay, std::function<void()> work);
    void cancel();
    bool isPending() const { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_work;
};

/// Seconds as whole nanoseconds: negative and not-a-number count as 0, the
/// value is truncated toward zero. An infinite value or one of 2^64 ns or more
/// cannot be held and throws std::invalid_argument.
std::uint64_t nanosecondsFromSeconds(double seconds);

}  // namespace lirva
