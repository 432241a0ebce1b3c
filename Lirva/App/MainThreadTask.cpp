/*
 * Runs one deferred closure at a time on a single-shot Qt timer and converts seconds to whole
 * nanoseconds. start() fills the one slot and arms the timer, cancel() empties both, and a timeout
 * clears the slot before calling the work.
 */
#include "App/MainThreadTask.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace lirva {

MainThreadTask::MainThreadTask()
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        // Move the work out first: it may start this task again.
        auto work = std::move(m_work);
        m_work = nullptr;
        if (work) {
            work();
        }
    });
}

void MainThreadTask::start(std::chrono::nanoseconds delay, std::function<void()> work)
{
    m_work = std::move(work);
    // Rounds up, so rounding alone cannot make the work run early: 1.2 ms waits 2 ms. Negative
    // delays become 0, and longer ones stop at the largest int, which is what QTimer takes.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
    const auto clamped = std::min<long long>(std::max<long long>(milliseconds, 0), std::numeric_limits<int>::max());
    m_timer.start(static_cast<int>(clamped));
}

void MainThreadTask::cancel()
{
    m_timer.stop();
    m_work = nullptr;
}

std::uint64_t nanosecondsFromSeconds(double seconds)
{
    if (std::isnan(seconds) || seconds < 0) {
        return 0;
    }
    if (std::isinf(seconds)) {
        throw std::invalid_argument("a delay must be finite");
    }
    const double nanoseconds = std::trunc(seconds * 1e9);
    // 2^64 is exactly representable; anything at or above it does not fit.
    if (nanoseconds >= 18446744073709551616.0) {
        throw std::invalid_argument("a delay must be below 2^64 nanoseconds");
    }
    return static_cast<std::uint64_t>(nanoseconds);
}

}  // namespace lirva
