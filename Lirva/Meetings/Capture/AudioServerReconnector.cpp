/*
 * Keeps a thread asleep until a loss is reported, then opens connections with growing pauses until
 * the reconnect callback accepts one. serverLost() and stop() set flags under m_mutex and wake the
 * thread. Connecting and the callback run with that mutex released, so reporting a loss does not
 * wait for a slow attempt.
 */
#include "Meetings/Capture/AudioServerReconnector.hpp"

#include <algorithm>

namespace lirva {

AudioServerReconnector::AudioServerReconnector(Reconnect reconnect, Delays delays, Open open)
    : m_reconnect(std::move(reconnect))
    , m_delays(delays)
    , m_open(open ? std::move(open) : Open([](std::chrono::milliseconds timeout) {
        return PulseAudioConnection::open(timeout);
    }))
    , m_thread([this] { run(); })
{
}

AudioServerReconnector::~AudioServerReconnector()
{
    stop();
}

void AudioServerReconnector::serverLost()
{
    {
        std::lock_guard lock(m_mutex);
        m_lost = true;
    }
    m_wake.notify_all();
}

void AudioServerReconnector::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stops = true;
    }
    m_wake.notify_all();
    std::lock_guard stopping(m_stopMutex);
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void AudioServerReconnector::run()
{
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_lost || m_stops; });
            if (m_stops) {
                return;
            }
            // Cleared before the attempts begin, so a loss reported during them is kept and starts
            // another round.
            m_lost = false;
        }
        auto delay = m_delays.first;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                // Only a stop cuts this pause short; a further loss does not. The defaults give
                // 250 ms, then 500 ms each time.
                if (m_wake.wait_for(lock, delay, [this] { return m_stops; })) {
                    return;
                }
            }
            if (auto connection = m_open(m_delays.connectTimeout)) {
                if (m_reconnect(std::move(*connection))) {
                    break;
                }
            }
            delay = std::min(delay * 2, m_delays.longest);
        }
    }
}

}  // namespace lirva
