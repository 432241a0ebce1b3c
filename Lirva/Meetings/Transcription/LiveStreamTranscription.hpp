#pragma once

#include "Meetings/Capture/MeetingAudioStreams.hpp"
#include "Meetings/TranscriptSegment.hpp"
#include "Meetings/Transcription/MeetingTranscriptionFailure.hpp"
#include "Meetings/Transcription/SpeechRecognizing.hpp"

#include <tl/expected.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lirva {

/// One speaker's live transcription while a meeting records. A feed thread
/// reads the speaker's chunks, converts each buffer into the analyzer's
/// format and hands it on through a stream that keeps the newest
/// `analyzerInputLimit` buffers; the analyzer transcribes them on its own
/// thread. Each of its operations blocks: run them off the main thread.
/// Exactly one of `finish` and `cancel` ends it; dropping it cancels it.
class LiveStreamTranscription {
public:
    using Started = tl::expected<std::shared_ptr<LiveStreamTranscription>, MeetingTranscriptionFailure>;
    using Segments = tl::expected<std::vector<TranscriptSegment>, MeetingTranscriptionFailure>;

    /// Converted buffers waiting for the analyzer, at most; the oldest give way.
    static constexpr std::size_t analyzerInputLimit = 2000;
    /// How long the feed thread waits for a chunk before it looks whether
    /// it was cancelled.
    static constexpr std::chrono::milliseconds feedPollInterval{50};

    /// Makes and prepares an analyzer of `locale` (loading its model) and
    /// starts feeding it from `chunks`. Fails with `noCompatibleAudioFormat`
    /// when the analyzer takes no live audio, or with the analyzer's failure.
    static Started start(std::shared_ptr<MeetingAudioChunkStream> chunks, MeetingSpeaker speaker,
                         const QString& locale, SpeechRecognizing& recognizer);
    ~LiveStreamTranscription();
    LiveStreamTranscription(const LiveStreamTranscription&) = delete;
    LiveStreamTranscription& operator=(const LiveStreamTranscription&) = delete;

    MeetingSpeaker speaker() const { return m_speaker; }

    /// Waits for the chunk stream to end (stop the recorder first), lets the
    /// analyzer finish what it was given and returns the speaker's sentence
    /// segments. A speaker that never fed the analyzer gets none, and the
    /// analyzer is cancelled instead of finalised. When some of the audio
    /// never reached the analyzer (a stream pushed out chunks nobody had
    /// read, or a buffer could not be converted), the segments would say
    /// less than the recording holds: it fails with `liveAudioUnheardFailure`.
    Segments finish();
    /// Stops feeding at the next wait for a chunk and cancels the analyzer.
    void cancel();

private:
    LiveStreamTranscription(MeetingSpeaker speaker, std::unique_ptr<SpeechAnalyzing> analyzer,
                            std::shared_ptr<MeetingAudioChunkStream> chunks);
    void stopFeeding();
    /// Whether audio went missing on its way to the analyzer; read once the feed has ended.
    bool lostAudio() const;

    const MeetingSpeaker m_speaker;
    const std::unique_ptr<SpeechAnalyzing> m_analyzer;
    const std::shared_ptr<MeetingAudioChunkStream> m_chunks;
    const std::shared_ptr<MeetingAudioChunkStream> m_input =
        std::make_shared<MeetingAudioChunkStream>(analyzerInputLimit);
    std::atomic<bool> m_feedCancelled{false};
    std::atomic<bool> m_fed{false};
    std::atomic<bool> m_unconvertible{false};
    std::thread m_feed;
    std::mutex m_endMutex;
    bool m_ended = false;
};

}  // namespace lirva
