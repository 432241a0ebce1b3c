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

    /// The latest state known, at once; may look again in the background,
    /// and then calls `onChange` when a state changed.
    virtual MeetingPermissionState microphonePermission() const = 0;
    virtual MeetingPermissionState systemAudioPermission() const = 0;
    /// `completion` runs once, on the main thread, later than the call.
    virtual void requestMicrophoneAccess(Completion completion) = 0;
    virtual void requestSystemAudioAccess(Completion completion) = 0;

    /// Called on the main thread when a state read earlier is out of date.
    std::function<void()> onChange;
};

}  // namespace lirva
