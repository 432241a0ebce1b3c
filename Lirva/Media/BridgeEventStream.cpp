#include "Media/BridgeEventStream.hpp"

#include <utility>

namespace lirva {

BridgeEventStream::BridgeEventStream(std::function<void()> wake)
    : m_wake(std::move(wake))
{
}

BridgeEventStream::Offer BridgeEventStream::offer(BridgeEvent event)
{
    bool wakeReader = false;
    {
        const std::lock_guard guard(m_mutex);
        if (m_isFinished) {
            return Offer::finished;
        }
        if (m_events.size() >= capacity) {
            return Offer::full;
        }
        m_events.push_back(std::move(event));
        wakeReader = std::exchange(m_readerWaits, false);
    }
    if (wakeReader && m_wake) {
        m_wake();
    }
    return Offer::taken;
}

void BridgeEventStream::finish()
{
    bool wakeReader = false;
    {
        const std::lock_guard guard(m_mutex);
        if (m_isFinished) {
            return;
        }
        m_isFinished = true;
        wakeReader = std::exchange(m_readerWaits, false);
    }
    if (wakeReader && m_wake) {
        m_wake();
    }
}

std::optional<BridgeEvent> BridgeEventStream::take()
{
    const std::lock_guard guard(m_mutex);
    if (m_events.empty()) {
        m_readerWaits = true;
        return std::nullopt;
    }
    BridgeEvent event = std::move(m_events.front());
    m_events.pop_front();
    return event;
}

bool BridgeEventStream::hasEnded() const
{
    const std::lock_guard guard(m_mutex);
    return m_isFinished && m_events.empty();
}

}  // namespace lirva
