/*
 * Runs a thread that regularly tells a capture how many seconds of audio are due, measured from a
 * fixed start. stop() sets a flag, wakes the thread and joins it, and run() makes its last call on
 * the way out.
 */
#include "Meetings/Capture/CaptureClock.hpp"

namespace lirva {

CaptureClock::CaptureClock(CatchUp catchUp, std::chrono::milliseconds allowance, std::chrono::milliseconds interval,
                           Now now, std::optional<std::chrono::steady_clock::time_point> origin)
    : m_catchUp(std::move(catchUp))
    , m_allowance(allowance)
    , m_interval(interval)
    , m_now(now ? std::move(now) : Now([] { return std::chrono::steady_clock::now(); }))
    , m_startedAt(origin ? *origin : m_now())
    , m_thread([this] { run(); })
{
}

CaptureClock::~CaptureClock()
{
    stop();
}

void CaptureClock::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stops = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

double CaptureClock::secondsAt(std::chrono::steady_clock::time_point moment) const
{
    return std::chrono::duration<double>(moment - m_startedAt).count();
}

void CaptureClock::run()
{
    for (;;) {
        bool stops = false;
        {
            std::unique_lock lock(m_mutex);
            // True only for a stop; a spurious wake goes back to waiting for the rest of the
            // interval.
            stops = m_wake.wait_for(lock, m_interval, [this] { return m_stops; });
        }
        // The last catch-up is the stop's own: however late this thread got
        // to run before, the capture's audio reaches the time it stopped.
        const auto allowance = stops ? std::chrono::milliseconds(0) : m_allowance;
        // Ten seconds after the start, an allowance of 200 ms makes 9.8 seconds due. During the
        // first 200 ms the result is not positive and no call is made.
        const double due = secondsAt(m_now() - allowance);
        if (due > 0) {
            m_catchUp(due);
        }
        if (stops) {
            return;
        }
    }
}

}  // namespace lirva
