/*
 * Passes audio chunks from a writer to a reader through a bounded queue under one mutex. yield and
 * finish change the queue or the finished flag and wake readers waiting in next, which hands out
 * what is left before it reports the end.
 */
#include "Meetings/Capture/MeetingAudioStreams.hpp"

namespace lirva {

MeetingAudioChunkStream::MeetingAudioChunkStream(std::size_t limit)
    : m_limit(limit)
{
}

void MeetingAudioChunkStream::yield(MeetingAudioChunk chunk)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finished || m_limit == 0) {
            return;
        }
        // With a limit of 2 and no reads, chunks A, B and C leave B and C unread, with 1 dropped
        // and 3 received.
        if (m_chunks.size() >= m_limit) {
            m_chunks.pop_front();
            ++m_dropped;
        }
        m_chunks.push_back(std::move(chunk));
        ++m_received;
    }
    m_changed.notify_all();
}

void MeetingAudioChunkStream::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_changed.notify_all();
}

std::optional<MeetingAudioChunk> MeetingAudioChunkStream::next(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    const auto ready = [this] { return m_finished || !m_chunks.empty(); };
    // The largest time point means no deadline and gets a plain wait, as wait_until can overflow
    // when it converts such a value.
    if (deadline == std::chrono::steady_clock::time_point::max()) {
        m_changed.wait(lock, ready);
    } else if (!m_changed.wait_until(lock, deadline, ready)) {
        return std::nullopt;
    }
    // Ready with nothing queued means the stream has finished.
    if (m_chunks.empty()) {
        return std::nullopt;
    }
    MeetingAudioChunk chunk = std::move(m_chunks.front());
    m_chunks.pop_front();
    return chunk;
}

std::optional<MeetingAudioChunk> MeetingAudioChunkStream::tryNext()
{
    std::lock_guard lock(m_mutex);
    if (m_chunks.empty()) {
        return std::nullopt;
    }
    MeetingAudioChunk chunk = std::move(m_chunks.front());
    m_chunks.pop_front();
    return chunk;
}

bool MeetingAudioChunkStream::atEnd() const
{
    std::lock_guard lock(m_mutex);
    // Tells the end apart from a deadline that passed, as next returns nothing for both.
    return m_finished && m_chunks.empty();
}

bool MeetingAudioChunkStream::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

std::size_t MeetingAudioChunkStream::unreadCount() const
{
    std::lock_guard lock(m_mutex);
    return m_chunks.size();
}

std::size_t MeetingAudioChunkStream::droppedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

std::size_t MeetingAudioChunkStream::receivedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

}  // namespace lirva
