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
    /// While the capture cannot write the audio it takes now, the system's
    /// error of the failed write (ENOSPC when the disk is full); 0 while
    /// every write works. The files miss that audio while the live
    /// transcription still hears it.
    virtual int audioWriteError() const { return 0; }
};

}  // namespace lirva
