#pragma once

#include "Meetings/Capture/MeetingAudioStreams.hpp"
#include "Meetings/Capture/PcmBuffer.hpp"
#include "Meetings/MeetingSpeechAssetStatus.hpp"
#include "Meetings/Transcription/MeetingTranscriptionFailure.hpp"

#include <QString>

#include <tl/expected.hpp>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lirva {

/// A stretch of audio, in seconds from the start of what an analyzer heard.
struct AudioTimeRange {
    double start = 0;
    double duration = 0;

    double end() const { return start + duration; }
    /// The smallest range that covers both.
    AudioTimeRange united(const AudioTimeRange& other) const;

    bool operator==(const AudioTimeRange&) const = default;
};

/// Consecutive characters of a result's text heard in the same range (or
/// in no known range).
struct SpeechRecognitionRun {
    QString text;
    std::optional<AudioTimeRange> range;

    bool operator==(const SpeechRecognitionRun&) const = default;
};

/// What the recogniser made of a stretch of speech. A result that is not
/// final may still change; a final one never does.
struct SpeechRecognitionResult {
    bool isFinal = false;
    /// The range of the whole result.
    AudioTimeRange range;
    /// The result's text, split into runs in text order.
    std::vector<SpeechRecognitionRun> runs;

    QString text() const;
};

/// The results of one analyzer, in order, from the analyzer's thread to
/// whoever collects them. It ends once the analyzer has finished, or fails
/// with the analyzer's failure; either way results already given stay
/// readable first.
class SpeechResultStream {
public:
    /// Ignored once the stream has ended.
    void yield(SpeechRecognitionResult result);
    void finish();
    /// Ends the stream with `failure`; ignored once the stream has ended.
    void fail(MeetingTranscriptionFailure failure);

    /// The next result, waiting for one; none at the end.
    std::optional<SpeechRecognitionResult> next();
    /// Once `next` has answered none: why the stream ended, when it failed.
    std::optional<MeetingTranscriptionFailure> failure() const;
    bool hasEnded() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<SpeechRecognitionResult> m_results;
    bool m_ended = false;
    std::optional<MeetingTranscriptionFailure> m_failure;
};

/// One recognition over one stream of audio or one file. Made prepared: the
/// model is loaded. An analyzer is used by one caller at a time; it runs its
/// work on a thread of its own.
class SpeechAnalyzing {
public:
    virtual ~SpeechAnalyzing() = default;

    /// Where the analyzer's results arrive, from its start until it finishes.
    virtual std::shared_ptr<SpeechResultStream> results() const = 0;

    /// Starts analysing the buffers of `input`, which are in the format the
    /// analyzer was made for, and returns once it runs.
    virtual tl::expected<void, MeetingTranscriptionFailure> start(std::shared_ptr<MeetingAudioChunkStream> input) = 0;
    /// Analyses a whole audio file in its own format and finishes the
    /// results after it; returns when done.
    virtual tl::expected<void, MeetingTranscriptionFailure> analyzeFile(const QString& path) = 0;
    /// Waits until the input has ended and all of it is analysed, hands out
    /// the last results and finishes them.
    virtual tl::expected<void, MeetingTranscriptionFailure> finalizeThroughEndOfInput() = 0;
    /// Stops at once: input not yet analysed is dropped and the results end.
    virtual void cancelAndFinishNow() = 0;
};

/// The on-device speech recogniser: which languages it knows, whether their
/// models are here, and the analyzers that transcribe.
class SpeechRecognizing {
public:
    virtual ~SpeechRecognizing() = default;

    /// Whether on-device recognition exists at all.
    virtual bool isAvailable() const = 0;
    /// The recogniser's own locale equivalent to `identifier` ("en_US"); none
    /// when it knows no such language.
    virtual std::optional<QString> supportedLocale(const QString& identifier) const = 0;
    /// Whether the model of a supported locale is installed.
    virtual MeetingSpeechAssetStatus assetStatus(const QString& locale) const = 0;
    /// Makes the model of `locale` ready, or says why that cannot be done.
    virtual tl::expected<void, MeetingTranscriptionFailure> installAssets(const QString& locale) = 0;

    /// The audio format analyzers of `locale` take live; none when they take none.
    virtual std::optional<PcmFormat> bestAudioFormat(const QString& locale) const = 0;
    /// A new analyzer of `locale`, its model loaded, for live audio in
    /// `format` (or for files when none is given). May take a while: call it
    /// off the main thread.
    virtual tl::expected<std::unique_ptr<SpeechAnalyzing>, MeetingTranscriptionFailure> makeAnalyzer(
        const QString& locale, std::optional<PcmFormat> format) = 0;
};

}  // namespace lirva
