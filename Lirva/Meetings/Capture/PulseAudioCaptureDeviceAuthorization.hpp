#pragma once

#include "Meetings/Capture/CaptureDeviceAuthorizing.hpp"
#include "Meetings/MeetingPermissionState.hpp"

#include <functional>

namespace lirva {

/// Capture authorisation on this system, which asks no consent: audio input
/// is authorised while the audio server answers and has a capture source,
/// and denied otherwise. It never reads "not determined" or "restricted".
/// The check is the one the meeting permissions make of the microphone, so
/// the two always agree.
class PulseAudioCaptureDeviceAuthorization : public CaptureDeviceAuthorizing {
public:
    /// `microphoneState` answers granted while capture can run; none uses
    /// the audio server (`LiveMeetingPermissions::Services::live`).
    explicit PulseAudioCaptureDeviceAuthorization(std::function<MeetingPermissionState()> microphoneState = {});

    CaptureAuthorizationStatus audioAuthorizationStatus() const override;

private:
    std::function<MeetingPermissionState()> m_microphoneState;
};

}  // namespace lirva
