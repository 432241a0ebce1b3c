#pragma once

#include "Meetings/TranscriptSegment.hpp"
#include "Meetings/Transcription/MeetingTranscriptionFailure.hpp"

#include <tl/expected.hpp>

#include <functional>
#include <vector>

namespace lirva {

/// One meeting's recording with its live transcription. Made not yet
/// started; started at most once; ended for good by the first finish or
/// cancel. Every completion runs once, on the main thread, later than the
/// call, even when the caller has dropped the session meanwhile.
class MeetingRecordingSession {
public:
    using StartResult = tl::expected<void, MeetingTranscriptionFailure>;
    using FinishResult = tl::expected<std::vector<TranscriptSegment>, MeetingTranscriptionFailure>;

    virtual ~MeetingRecordingSession() = default;

    /// Makes the meeting's audio folder and starts recording and
    /// transcribing both sides. On failure everything started is torn down.
    virtual void start(std::function<void(StartResult)> completion) = 0;
    /// Stops the recording and answers the merged, time-ordered transcript;
    /// an empty one when the session had already ended.
    virtual void finish(std::function<void(FinishResult)> completion) = 0;
    /// Stops everything without a transcript. The files written stay.
    virtual void cancel(std::function<void()> completion) = 0;
    /// The capture cannot write the audio it takes now (the disk is full):
    /// the files miss it while the live transcription still hears it.
    virtual bool isLosingAudio() const { return false; }
};

}  // namespace lirva
