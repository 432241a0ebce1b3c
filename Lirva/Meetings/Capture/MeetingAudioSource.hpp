#pragma once

#include "Meetings/Capture/MeetingAudioCaptureError.hpp"
#include "Meetings/Capture/PcmBuffer.hpp"

#include <tl/expected.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace lirva {

/// One side's audio as the recorder takes it: the microphone, or the far
/// side's capture. Made ready to run; started once, stopped once.
class MeetingAudioSource {
public:
    /// Receives each captured buffer, on the capture's own thread.
    using BufferHandler = std::function<void(std::shared_ptr<const PcmBuffer>)>;

    virtual ~MeetingAudioSource() = default;

    /// The format the source was made with; the file of its side keeps it.
    virtual PcmFormat format() const = 0;
    /// Before start: the source's audio counts its time from `origin`, the
    /// recording's start, rather than from its own start, so both sides of
    /// a recording keep one clock. Sources without a clock ignore it.
    virtual void countTimeFrom(std::chrono::steady_clock::time_point origin) { (void)origin; }
    virtual tl::expected<void, MeetingAudioCaptureError> start(BufferHandler handler) = 0;
    /// After it returns the handler is not called again. Safe to call more
    /// than once, from any thread.
    virtual void stop() = 0;
    /// For a call application's capture: keeps following the application's
    /// processes as they come and go. Does nothing for other sources.
    virtual void followProcessChanges() {}
};

}  // namespace lirva
