#pragma once

#include "BridgeEvent.hpp"

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace lirva {

/// The hand-over of bridge events from the server's network thread to the
/// main thread. It holds at most 64 undelivered events and keeps the oldest.
/// When an event finds it full, the connection that is not the trusted one
/// (the authenticated extension) and holds the most waiting events loses
/// them and is closed, which makes room; only when every waiting event is the
/// trusted connection's is the event refused as `full`. A `disconnected`
/// event is taken beyond the 64, up to twice as many, so that the reader
/// learns of every connection that ends. Once finished it takes nothing
/// more, but still gives out what it holds before it counts as ended.
///
/// `offer`, `trust` and `finish` may be called from any thread; `take` and
/// `hasEnded` belong to the one reader.
class BridgeEventStream {
public:
    static constexpr std::size_t capacity = 64;
    /// The most events held when `disconnected` events come on top of the 64.
    static constexpr std::size_t hardCapacity = 2 * capacity;

    enum class Offer {
        /// Queued for the reader.
        taken,
        /// Refused: the event's own connection was closed to make room, and
        /// its waiting events were dropped.
        connectionDropped,
        /// Refused: the 64 waiting events are all the trusted connection's.
        full,
        /// Refused: the stream was finished.
        finished,
    };

    /// `wake` tells the reader there is something to take: it is called, on
    /// the offering or finishing thread and outside the lock, for the first
    /// event after the reader last found the stream empty, and for the end.
    explicit BridgeEventStream(std::function<void()> wake);
    BridgeEventStream(const BridgeEventStream&) = delete;
    BridgeEventStream& operator=(const BridgeEventStream&) = delete;

    Offer offer(BridgeEvent event);
    /// The connection whose events are never dropped to make room; none
    /// trusts no connection.
    void trust(std::optional<std::string> connectionID);
    /// Ends the stream; the events already waiting can still be taken.
    void finish();

    /// The oldest waiting event, or none when nothing waits (the reader is
    /// then woken again by the next event or by the end).
    std::optional<BridgeEvent> take();
    /// Finished, and every event taken.
    bool hasEnded() const;

private:
    /// Drops the waiting events (but not the ends) of the untrusted
    /// connection that holds the most; the connection, or none when every
    /// waiting event is the trusted connection's. Called with the lock held.
    std::shared_ptr<BridgeConnection> dropLargestUntrusted();

    std::function<void()> m_wake;
    mutable std::mutex m_mutex;
    std::deque<BridgeEvent> m_events;
    std::optional<std::string> m_trusted;
    bool m_isFinished = false;
    /// The reader found the stream empty and waits to be woken.
    bool m_readerWaits = true;
};

}  // namespace lirva
