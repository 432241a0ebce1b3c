#pragma once

#include "Meetings/Capture/AudioServerSocketWait.hpp"
#include "Meetings/Capture/PulseAudioConnection.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace lirva {

/// How long a capture waits between attempts to reach its audio server again.
struct AudioServerReconnectionDelays {
    std::chrono::milliseconds first{250};
    std::chrono::milliseconds longest{4000};
    /// How long one attempt waits for the server's answer.
    std::chrono::milliseconds connectTimeout{2000};
};

/// Brings a capture back to an audio server that went away: once told of
/// the loss, a thread of its own opens a new connection, after a delay that
/// doubles from `Delays::first` up to `Delays::longest`, until the capture
/// takes it or the reconnector stops. The server's socket being made again
/// ends a delay at once and starts the doubling over, so a server that comes
/// back is reached as soon as it listens. It waits, never spins, while
/// nothing is lost.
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

    /// From any thread, a connection's lost-handler included: starts
    /// reconnecting. `address` is the lost server's (the connection's
    /// `serverAddress()`); empty when not known.
    void serverLost(const std::string& address = {});
    /// Returns once no reconnection runs or will run; an attempt under way
    /// ends first (at most the connect time-out). Never call it from `reconnect`.
    void stop();

private:
    void run();
    /// Waits `delay`, or less when the server's socket is made; none when
    /// the reconnector stops.
    std::optional<AudioServerSocketWait::Result> pause(std::chrono::milliseconds delay);

    const Reconnect m_reconnect;
    const Delays m_delays;
    const Open m_open;
    /// Where the reconnector's thread waits; woken by loss and stop.
    AudioServerSocketWait m_wait;
    std::mutex m_mutex;
    bool m_lost = false;
    bool m_stops = false;
    std::string m_address;
    /// Serialises stopping, which may come from more than one thread.
    std::mutex m_stopMutex;
    std::thread m_thread;
};

}  // namespace lirva
