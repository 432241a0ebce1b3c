#pragma once

#include "Meetings/Capture/PcmBuffer.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace lirva {

/// One piece of captured audio. Passing a chunk on shares its buffer.
struct MeetingAudioChunk {
    std::shared_ptr<const PcmBuffer> buffer;
};

/// The chunks of one side of a recording, from the writer that fills it to
/// the reader that drains it, on any threads. It holds at most `limit`
/// unread chunks: a new chunk beyond that pushes out the oldest unread one.
class MeetingAudioChunkStream {
public:
    static constexpr std::size_t defaultLimit = 4000;

    explicit MeetingAudioChunkStream(std::size_t limit = defaultLimit);

    /// Adds a chunk for the reader; ignored once the stream has finished.
    void yield(MeetingAudioChunk chunk);
    /// Ends the stream: the reader gets what is left, then the end.
    void finish();

    /// The oldest unread chunk, waiting for one until `deadline`. None at
    /// the end of the stream or when the deadline passes first.
    std::optional<MeetingAudioChunk> next(
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());
    /// The oldest unread chunk if there is one, without waiting.
    std::optional<MeetingAudioChunk> tryNext();

    /// Finished, and every chunk read.
    bool atEnd() const;
    bool isFinished() const;
    std::size_t unreadCount() const;
    /// Unread chunks pushed out by newer ones so far: audio the reader never got.
    std::size_t droppedCount() const;
    /// Chunks taken in so far, read or not.
    std::size_t receivedCount() const;

private:
    const std::size_t m_limit;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<MeetingAudioChunk> m_chunks;
    std::size_t m_dropped = 0;
    std::size_t m_received = 0;
    bool m_finished = false;
};

/// The two feeds of one recording: the microphone ("me") and the far side ("them").
struct MeetingAudioStreams {
    std::shared_ptr<MeetingAudioChunkStream> me;
    std::shared_ptr<MeetingAudioChunkStream> them;
};

}  // namespace lirva
