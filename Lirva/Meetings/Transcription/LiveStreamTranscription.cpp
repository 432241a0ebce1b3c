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

    /// None when the buffer cannot be converted or nothing came out of it.
    std::shared_ptr<const PcmBuffer> convert(const std::shared_ptr<const PcmBuffer>& buffer)
    {
        if (buffer->format() == m_outputFormat) {
            return buffer;
        }
        AudioConverter* converter = converterFor(buffer->format());
        if (converter == nullptr) {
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
/// input ends too. Whether anything was handed on lands in `fed`.
void feedAnalyzerInput(MeetingAudioChunkStream& chunks, AnalyzerBufferConverter converter,
                       MeetingAudioChunkStream& input, const std::atomic<bool>& cancelled, std::atomic<bool>& fed)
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
        auto converted = converter.convert(chunk->buffer);
        if (!converted || converted->frameLength() == 0) {
            continue;  // a gap in what the analyzer hears
        }
        input.yield({std::move(converted)});
        fed = true;
    }
    input.finish();
}

}  // namespace

LiveStreamTranscription::LiveStreamTranscription(MeetingSpeaker speaker, std::unique_ptr<SpeechAnalyzing> analyzer)
    : m_speaker(speaker)
    , m_analyzer(std::move(analyzer))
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
        new LiveStreamTranscription(speaker, std::move(*analyzer)));

    auto input = std::make_shared<MeetingAudioChunkStream>(analyzerInputLimit);
    transcription->m_feed = std::thread(
        [chunks = std::move(chunks), input, converter = AnalyzerBufferConverter(*format),
         &cancelled = transcription->m_feedCancelled, &fed = transcription->m_fed]() mutable {
            feedAnalyzerInput(*chunks, std::move(converter), *input, cancelled, fed);
        });

    if (auto started = transcription->m_analyzer->start(input); !started) {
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
        return std::vector<TranscriptSegment>{};
    }
    if (auto finalized = m_analyzer->finalizeThroughEndOfInput(); !finalized) {
        return tl::make_unexpected(std::move(finalized.error()));
    }
    return collectTranscriptSegments(*m_analyzer->results(), m_speaker);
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
