/*
 * Computes ranges and text for recognition results and passes those results between threads
 * through a mutex-guarded queue. Producers append and signal, and `next` sleeps until there is a
 * result or the end; once set, `m_ended` is never cleared.
 */
#include "Meetings/Transcription/SpeechRecognizing.hpp"

#include <algorithm>

namespace lirva {

AudioTimeRange AudioTimeRange::united(const AudioTimeRange& other) const
{
    const double first = std::min(start, other.start);
    const double last = std::max(end(), other.end());
    // Any gap is covered too: starts 0 and 4, each lasting 1 second, give start 0 and duration 5.
    return {first, last - first};
}

QString SpeechRecognitionResult::text() const
{
    QString text;
    for (const auto& run : runs) {
        text += run.text;
    }
    return text;
}

void SpeechResultStream::yield(SpeechRecognitionResult result)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_ended) {
            return;
        }
        m_results.push_back(std::move(result));
    }
    m_changed.notify_all();
}

void SpeechResultStream::finish()
{
    {
        // Finishing after `fail` keeps the stored failure, and finishing twice changes nothing.
        std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_changed.notify_all();
}

void SpeechResultStream::fail(MeetingTranscriptionFailure failure)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_ended) {
            return;
        }
        m_ended = true;
        m_failure = std::move(failure);
    }
    m_changed.notify_all();
}

std::optional<SpeechRecognitionResult> SpeechResultStream::next()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_ended || !m_results.empty(); });
    // The wait is over, so an empty queue here means the stream has ended; queued results are
    // handed out before that.
    if (m_results.empty()) {
        return std::nullopt;
    }
    SpeechRecognitionResult result = std::move(m_results.front());
    m_results.pop_front();
    return result;
}

std::optional<MeetingTranscriptionFailure> SpeechResultStream::failure() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

bool SpeechResultStream::hasEnded() const
{
    std::lock_guard lock(m_mutex);
    return m_ended;
}

}  // namespace lirva
