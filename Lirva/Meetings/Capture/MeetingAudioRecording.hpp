#pragma once

#include "Meetings/Capture/MeetingAudioCaptureError.hpp"
#include "Meetings/Capture/MeetingAudioStreams.hpp"
#include "Meetings/Capture/MeetingCaptureTarget.hpp"

#include <QString>

#include <tl/expected.hpp>

#include <functional>

namespace lirva {

/// Records both sides of a meeting into "me.caf" and "them.caf" in a folder
/// and hands the same audio on through two streams.
class MeetingAudioRecording {
public:
    using StartResult = tl::expected<MeetingAudioStreams, MeetingAudioCaptureError>;

    virtual ~MeetingAudioRecording() = default;

    /// Begins a recording, stopping one that runs. `completion` runs once, on
    /// the main thread, later than the call.
    virtual void start(const MeetingCaptureTarget& target, const QString& folder,
                       std::function<void(StartResult)> completion) = 0;
    /// Ends the recording; `completion` runs on the main thread once every
    /// buffer accepted before is written and both streams have ended.
    virtual void stop(std::function<void()> completion) = 0;
    /// While a file cannot take the audio that comes now, the system's
    /// error of its failed write (ENOSPC when the disk is full); 0 while
    /// every write works. From any thread.
    virtual int audioWriteError() const { return 0; }
};

}  // namespace lirva
