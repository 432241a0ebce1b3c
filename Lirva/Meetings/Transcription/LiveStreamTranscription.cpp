#include "Meetings/Transcription/LiveStreamTranscription.hpp"

#include "Meetings/Capture/AudioConverter.hpp"
#include "Meetings/Transcription/SpeechMeetingTranscriptionError.hpp"
#include "Meetings/Transcription/TranscriptionResults.hpp"

namespace lirva {

namespace {

/// Brings one speaker's buffers into the analyzer's format. The converter
/// is kept while the buffers' format stays the same, so resampling runs on
/// as one stream; a buffer already in the analyzer's format passes as it is.
class AnalyzerBufferConverter {
public:
    explicit AnalyzerBufferConverter(const PcmFormat& outputFormat)
        : m_outputFormat(outputFormat)
    {
    }

    /// None when the buffer cannot be converted or nothing came out of it
    /// yet (a resampler holds some frames back); `unconvertible` says which.
    std::shared_ptr<const PcmBuffer> convert(const std::shared_ptr<const PcmBuffer>& buffer, bool& unconvertible)
    {
        unconvertible = false;
        if (buffer->format() == m_outputFormat) {
            return buffer;
        }
        AudioConverter* converter = converterFor(buffer->format());
        if (converter == nullptr) {
            unconvertible = buffer->frameLength() > 0;
            return nullptr;
        }
        return converter->convert(*buffer);
    }

private:
    AudioConverter* converterFor(const PcmFormat& inputFormat)
    {
        if (m_converter && m_converter->inputFormat() == inputFormat) {
            return m_converter.get();
        }
        auto made = AudioConverter::make(inputFormat, m_outputFormat);
        if (!made) {
            return nullptr;  // the kept converter stays for the format it was made for
        }
        m_converter = std::move(made);
        return m_converter.get();
    }

    const PcmFormat m_outputFormat;
    std::unique_ptr<AudioConverter> m_converter;
};

/// The feed thread: every chunk converted and handed to the analyzer until
/// the speaker's stream ends or feeding is cancelled; then the analyzer's
/// input ends too. Whether anything was handed on lands in `fed`, and
/// whether a buffer could not be converted in `unconvertible`.
void feedAnalyzerInput(MeetingAudioChunkStream& chunks, AnalyzerBufferConverter converter,
                       MeetingAudioChunkStream& input, const std::atomic<bool>& cancelled, std::atomic<bool>& fed,
                       std::atomic<bool>& unconvertible)
{
    while (!cancelled) {
        auto chunk = chunks.next(std::chrono::steady_clock::now() + LiveStreamTranscription::feedPollInterval);
        if (!chunk) {
            if (chunks.atEnd()) {
                break;
            }
            continue;
        }
        if (!chunk->buffer) {
            continue;
        }
        bool lost = false;
        auto converted = converter.convert(chunk->buffer, lost);
        if (lost) {
            unconvertible = true;  // a gap in what the analyzer hears
        }
        if (!converted || converted->frameLength() == 0) {
            continue;
        }
        input.yield({std::move(converted)});
        fed = true;
    }
    input.finish();
}

}  // namespace

LiveStreamTranscription::LiveStreamTranscription(MeetingSpeaker speaker, std::unique_ptr<SpeechAnalyzing> analyzer,
                                                 std::shared_ptr<MeetingAudioChunkStream> chunks)
    : m_speaker(speaker)
    , m_analyzer(std::move(analyzer))
    , m_chunks(std::move(chunks))
{
}

LiveStreamTranscription::Started LiveStreamTranscription::start(std::shared_ptr<MeetingAudioChunkStream> chunks,
                                                                 MeetingSpeaker speaker, const QString& locale,
                                                                 SpeechRecognizing& recognizer)
{
    const auto format = recognizer.bestAudioFormat(locale);
    if (!format || !format->isValid()) {
        return tl::make_unexpected(transcriptionFailure(SpeechMeetingTranscriptionError::noCompatibleAudioFormat));
    }
    auto analyzer = recognizer.makeAnalyzer(locale, *format);
    if (!analyzer) {
        return tl::make_unexpected(std::move(analyzer.error()));
    }
    std::shared_ptr<LiveStreamTranscription> transcription(
        new LiveStreamTranscription(speaker, std::move(*analyzer), std::move(chunks)));

    transcription->m_feed = std::thread(
        [chunks = transcription->m_chunks, input = transcription->m_input, converter = AnalyzerBufferConverter(*format),
         &cancelled = transcription->m_feedCancelled, &fed = transcription->m_fed,
         &unconvertible = transcription->m_unconvertible]() mutable {
            feedAnalyzerInput(*chunks, std::move(converter), *input, cancelled, fed, unconvertible);
        });

    if (auto started = transcription->m_analyzer->start(transcription->m_input); !started) {
        transcription->cancel();
        return tl::make_unexpected(std::move(started.error()));
    }
    return transcription;
}

LiveStreamTranscription::~LiveStreamTranscription()
{
    cancel();
}

void LiveStreamTranscription::stopFeeding()
{
    if (m_feed.joinable()) {
        m_feed.join();
    }
}

LiveStreamTranscription::Segments LiveStreamTranscription::finish()
{
    {
        std::lock_guard lock(m_endMutex);
        if (m_ended) {
            return std::vector<TranscriptSegment>{};
        }
        m_ended = true;
    }
    stopFeeding();
    if (!m_fed) {
        // Never finalised without input.
        m_analyzer->cancelAndFinishNow();
        if (lostAudio()) {
            return tl::make_unexpected(liveAudioUnheardFailure());
        }
        return std::vector<TranscriptSegment>{};
    }
    if (auto finalized = m_analyzer->finalizeThroughEndOfInput(); !finalized) {
        return tl::make_unexpected(std::move(finalized.error()));
    }
    auto segments = collectTranscriptSegments(*m_analyzer->results(), m_speaker);
    if (segments && lostAudio()) {
        return tl::make_unexpected(liveAudioUnheardFailure());
    }
    return segments;
}

bool LiveStreamTranscription::lostAudio() const
{
    return m_unconvertible || m_chunks->droppedCount() > 0 || m_input->droppedCount() > 0;
}

void LiveStreamTranscription::cancel()
{
    {
        std::lock_guard lock(m_endMutex);
        if (m_ended) {
            return;
        }
        m_ended = true;
    }
    m_feedCancelled = true;
    stopFeeding();
    m_analyzer->cancelAndFinishNow();
}

}  // namespace lirva
