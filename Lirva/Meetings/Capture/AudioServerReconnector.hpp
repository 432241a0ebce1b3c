#pragma once

#include "Meetings/Capture/PulseAudioConnection.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace lirva {

/// How long a capture waits between attempts to reach its audio server again.
/// The longest wait is what a recording can lose after the server is back,
/// so it stays short; an attempt on a server that does not answer costs
/// little (the connection is refused at once).
struct AudioServerReconnectionDelays {
    std::chrono::milliseconds first{250};
    std::chrono::milliseconds longest{500};
    /// How long one attempt waits for the server's answer.
    std::chrono::milliseconds connectTimeout{2000};
};

/// Brings a capture back to an audio server that went away: once told of
/// the loss, a thread of its own opens a new connection, after a delay that
/// doubles from `Delays::first` up to `Delays::longest`, until the capture
/// takes it or the reconnector stops. It waits, never spins, while nothing
/// is lost.
class AudioServerReconnector {
public:
    using Delays = AudioServerReconnectionDelays;
    /// Runs on the reconnector's thread with a new connection; true when the
    /// capture runs on it again, false to try again after the next delay.
    using Reconnect = std::function<bool(std::shared_ptr<PulseAudioConnection>)>;

    /// Opens one connection, waiting at most the time-out given.
    using Open = std::function<tl::expected<std::shared_ptr<PulseAudioConnection>, int>(std::chrono::milliseconds)>;

    /// Without `open`, connects to the session's server.
    explicit AudioServerReconnector(Reconnect reconnect, Delays delays = Delays(), Open open = {});
    /// Stops first.
    ~AudioServerReconnector();
    AudioServerReconnector(const AudioServerReconnector&) = delete;
    AudioServerReconnector& operator=(const AudioServerReconnector&) = delete;

    /// From any thread, a connection's lost-handler included: starts reconnecting.
    void serverLost();
    /// Returns once no reconnection runs or will run; an attempt under way
    /// ends first (at most the connect time-out). Never call it from `reconnect`.
    void stop();

private:
    void run();

    const Reconnect m_reconnect;
    const Delays m_delays;
    const Open m_open;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_lost = false;
    bool m_stops = false;
    /// Serialises stopping, which may come from more than one thread.
    std::mutex m_stopMutex;
    std::thread m_thread;
};

}  // namespace lirva
