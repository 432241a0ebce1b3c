#pragma once

#include "BridgeEvent.hpp"

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace lirva {

/// The hand-over of bridge events from the server's network thread to the
/// main thread. It holds at most 64 undelivered events and keeps the oldest:
/// an event that finds it full is refused. Once finished it takes nothing
/// more, but still gives out what it holds before it counts as ended.
///
/// `offer` and `finish` may be called from any thread; `take` and `hasEnded`
/// belong to the one reader.
class BridgeEventStream {
public:
    static constexpr std::size_t capacity = 64;

    enum class Offer {
        /// Queued for the reader.
        taken,
        /// Refused: 64 events are already waiting.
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
    /// Ends the stream; the events already waiting can still be taken.
    void finish();

    /// The oldest waiting event, or none when nothing waits (the reader is
    /// then woken again by the next event or by the end).
    std::optional<BridgeEvent> take();
    /// Finished, and every event taken.
    bool hasEnded() const;

private:
    std::function<void()> m_wake;
    mutable std::mutex m_mutex;
    std::deque<BridgeEvent> m_events;
    bool m_isFinished = false;
    /// The reader found the stream empty and waits to be woken.
    bool m_readerWaits = true;
};

}  // namespace lirva
