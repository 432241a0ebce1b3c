#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace lirva {

/// The recording's clock for one capture: from its start, every `interval`
/// it tells the capture how many seconds of audio it should have handed on
/// by now, less `allowance` for the audio server's own delay. A capture that
/// has handed on less (its source delivered nothing for a while) makes up
/// the difference with silence, so its file stays as long as the recording
/// and what it holds stays at the time it was heard. The allowance only
/// keeps the clock from running ahead of audio still on its way: when audio
/// arrives after such silence, the capture places it at the time it was
/// captured (`secondsAt`), so the silence matches the time that passed.
class CaptureClock {
public:
    /// Receives the seconds due, on the clock's own thread.
    using CatchUp = std::function<void(double dueSeconds)>;
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::milliseconds defaultAllowance{200};
    static constexpr std::chrono::milliseconds defaultInterval{50};

    /// Starts counting at once, from `origin` when given (a moment before
    /// now), otherwise from now.
    explicit CaptureClock(CatchUp catchUp, std::chrono::milliseconds allowance = defaultAllowance,
                          std::chrono::milliseconds interval = defaultInterval, Now now = {},
                          std::optional<std::chrono::steady_clock::time_point> origin = std::nullopt);
    /// Stops first.
    ~CaptureClock();
    CaptureClock(const CaptureClock&) = delete;
    CaptureClock& operator=(const CaptureClock&) = delete;

    /// Asks for one last catch-up, to the time of the stop itself (no
    /// allowance: the capture has closed its streams by then, so no audio
    /// is on its way), then returns once no catch-up runs or will run.
    /// Never call it from `catchUp`.
    void stop();

    /// Where a moment falls on this clock: seconds since its start, from any thread.
    double secondsAt(std::chrono::steady_clock::time_point moment) const;

private:
    void run();

    const CatchUp m_catchUp;
    const std::chrono::milliseconds m_allowance;
    const std::chrono::milliseconds m_interval;
    const Now m_now;
    const std::chrono::steady_clock::time_point m_startedAt;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stops = false;
    std::thread m_thread;
};

}  // namespace lirva
