#include "Meetings/Capture/AudioServerReconnector.hpp"

#include <algorithm>
#include <utility>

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

void AudioServerReconnector::serverLost(const std::string& address)
{
    {
        std::lock_guard lock(m_mutex);
        m_lost = true;
        if (!address.empty()) {
            m_address = address;
        }
    }
    m_wait.wake();
}

void AudioServerReconnector::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stops = true;
    }
    m_wait.wake();
    std::lock_guard stopping(m_stopMutex);
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void AudioServerReconnector::run()
{
    for (;;) {
        std::string address;
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_stops) {
                    return;
                }
                if (m_lost) {
                    m_lost = false;
                    address = m_address;
                    break;
                }
            }
            m_wait.wait(AudioServerSocketWait::noTimeout);
        }
        // Watched before the first attempt, so a server that comes back
        // while an attempt fails is not missed; a socket there already may
        // be a server that came back before the watch began.
        bool socketMade = m_wait.watch(address);
        auto delay = m_delays.first;
        for (;;) {
            const auto waited = pause(socketMade ? std::chrono::milliseconds::zero() : delay);
            if (!waited) {
                return;
            }
            socketMade = socketMade || *waited == AudioServerSocketWait::Result::socketMade;
            if (auto connection = m_open(m_delays.connectTimeout)) {
                if (m_reconnect(std::move(*connection))) {
                    break;
                }
            }
            // A server that has just made its socket may need a moment more.
            delay = std::exchange(socketMade, false) ? m_delays.first : std::min(delay * 2, m_delays.longest);
        }
        m_wait.unwatch();
    }
}

std::optional<AudioServerSocketWait::Result> AudioServerReconnector::pause(std::chrono::milliseconds delay)
{
    const auto until = std::chrono::steady_clock::now() + delay;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stops) {
                return std::nullopt;
            }
            // A loss told meanwhile is the one being mended.
            m_lost = false;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        const auto waited = m_wait.wait(std::max(left, std::chrono::milliseconds::zero()));
        if (waited != AudioServerSocketWait::Result::woken) {
            return waited;
        }
    }
}

}  // namespace lirva
