#include "Meetings/Capture/PulseAudioCaptureDeviceAuthorization.hpp"

#include "Meetings/Capture/LiveMeetingPermissions.hpp"

namespace lirva {

PulseAudioCaptureDeviceAuthorization::PulseAudioCaptureDeviceAuthorization(
    std::function<MeetingPermissionState()> microphoneState)
    : m_microphoneState(microphoneState ? std::move(microphoneState)
                                        : LiveMeetingPermissions::Services::live().microphoneState)
{
}

CaptureAuthorizationStatus PulseAudioCaptureDeviceAuthorization::audioAuthorizationStatus() const
{
    return m_microphoneState() == MeetingPermissionState::granted ? CaptureAuthorizationStatus::authorized
                                                                   : CaptureAuthorizationStatus::denied;
}

}  // namespace lirva
