#pragma once

#include <chrono>
#include <functional>

namespace lirva {

/// The waits of the bridge server and its connections. The defaults are the
/// bridge's fixed limits; tests shorten them and may replace the clock that
/// the heartbeat deadline and the rate window are measured against.
struct BridgeTiming {
    using Clock = std::chrono::steady_clock;

    /// A connection that has not upgraded this long after acceptance is dropped.
    std::chrono::nanoseconds upgradeTimeout = std::chrono::seconds(5);
    /// A new WebSocket connection must be touched within this time.
    std::chrono::nanoseconds firstHeartbeatDeadline = std::chrono::seconds(5);
    /// How far each touch moves the heartbeat deadline.
    std::chrono::nanoseconds heartbeatTimeout = std::chrono::seconds(45);
    /// How often a connection compares the clock with its deadline.
    std::chrono::nanoseconds heartbeatCheckInterval = std::chrono::seconds(1);
    /// Length of the window in which at most 60 frames are taken.
    std::chrono::nanoseconds rateWindow = std::chrono::seconds(1);
    /// The clock for deadlines and rate windows; empty means `Clock::now`.
    std::function<Clock::time_point()> clock;

    Clock::time_point now() const { return clock ? clock() : Clock::now(); }
};

}  // namespace lirva
