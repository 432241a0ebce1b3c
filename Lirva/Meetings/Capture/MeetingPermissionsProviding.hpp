#pragma once

#include "Meetings/MeetingPermissionState.hpp"

#include <functional>

namespace lirva {

/// Whether meeting notes may capture the microphone and the system's audio,
/// and the requests for each. Lives on the main thread.
class MeetingPermissionsProviding {
public:
    using Completion = std::function<void(MeetingPermissionState)>;

    virtual ~MeetingPermissionsProviding() = default;

    /// Read afresh on every call.
    virtual MeetingPermissionState microphonePermission() const = 0;
    virtual MeetingPermissionState systemAudioPermission() const = 0;
    /// `completion` runs once, on the main thread, later than the call.
    virtual void requestMicrophoneAccess(Completion completion) = 0;
    virtual void requestSystemAudioAccess(Completion completion) = 0;
};

}  // namespace lirva
