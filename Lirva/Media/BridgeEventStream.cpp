/*
 * Queues events under one mutex for a single reader and makes room by evicting connections, so an
 * offering thread never waits for space. Decisions are made under the lock, while closing
 * connections and waking the reader come after it is released. The two sides meet in
 * m_readerWaits: take sets it on finding nothing, and the next queued event or finish clears it
 * and wakes once, so a reader must keep taking until it gets none.
 */
#include "Media/BridgeEventStream.hpp"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace lirva {

BridgeEventStream::BridgeEventStream(std::function<void()> wake)
    : m_wake(std::move(wake))
{
}

std::shared_ptr<BridgeConnection> BridgeEventStream::dropLargestUntrusted()
{
    std::map<std::string, std::pair<std::size_t, std::shared_ptr<BridgeConnection>>> waiting;
    for (const BridgeEvent& event : m_events) {
        // Ends are not counted, so a chosen connection has at least one event to erase and each
        // eviction shrinks the queue.
        if (event.kind == BridgeEvent::Kind::disconnected || event.connection->id() == m_trusted) {
            continue;
        }
        auto& [count, connection] = waiting[event.connection->id()];
        ++count;
        connection = event.connection;
    }
    // On a tie max_element keeps the first, which in this map is the smallest id.
    const auto largest = std::max_element(waiting.begin(), waiting.end(), [](const auto& lhs, const auto& rhs) {
        return lhs.second.first < rhs.second.first;
    });
    if (largest == waiting.end()) {
        return nullptr;
    }
    const std::string id = largest->first;
    std::erase_if(m_events, [&id](const BridgeEvent& event) {
        return event.kind != BridgeEvent::Kind::disconnected && event.connection->id() == id;
    });
    return largest->second.second;
}

BridgeEventStream::Offer BridgeEventStream::offer(BridgeEvent event)
{
    bool wakeReader = false;
    std::vector<std::shared_ptr<BridgeConnection>> dropped;
    Offer outcome = Offer::taken;
    {
        const std::lock_guard guard(m_mutex);
        if (m_isFinished) {
            return Offer::finished;
        }
        // With 70 waiting, ends included, an ordinary event must evict until 63 are left, perhaps
        // from several connections; an end is simply queued.
        const std::size_t limit = event.kind == BridgeEvent::Kind::disconnected ? hardCapacity : capacity;
        // The biggest holders that are not the extension make room, the
        // offering connection itself among them.
        while (m_events.size() >= limit && outcome == Offer::taken) {
            std::shared_ptr<BridgeConnection> connection = dropLargestUntrusted();
            if (!connection) {
                // Only the extension's events wait: a stranger gets no room.
                const bool trusted = event.connection->id() == m_trusted;
                if (!trusted) {
                    dropped.push_back(event.connection);
                }
                outcome = trusted ? Offer::full : Offer::connectionDropped;
                break;
            }
            // Its earlier events are gone, so the new one is not queued either; this outcome also
            // stops the loop.
            if (connection->id() == event.connection->id()) {
                outcome = Offer::connectionDropped;
            }
            dropped.push_back(std::move(connection));
        }
        if (outcome == Offer::taken) {
            m_events.push_back(std::move(event));
            wakeReader = std::exchange(m_readerWaits, false);
        }
    }
    // The mutex is not recursive: a close or wake that called back into the stream under the lock
    // would deadlock.
    for (const auto& connection : dropped) {
        connection->close();
    }
    if (wakeReader && m_wake) {
        m_wake();
    }
    return outcome;
}

void BridgeEventStream::trust(std::optional<std::string> connectionID)
{
    const std::lock_guard guard(m_mutex);
    // An empty optional equals no id, so every connection can then be evicted.
    m_trusted = std::move(connectionID);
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
        // A reader still busy gets no wake here, so it must check hasEnded once take returns none.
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
