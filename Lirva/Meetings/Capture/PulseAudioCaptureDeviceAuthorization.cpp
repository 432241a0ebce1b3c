/*
 * Translates the microphone state of the shared checks into a capture authorisation status, and
 * passes each change of it on to `onChange`.
 */
#include "Meetings/Capture/PulseAudioCaptureDeviceAuthorization.hpp"

namespace lirva {

PulseAudioCaptureDeviceAuthorization::PulseAudioCaptureDeviceAuthorization(std::shared_ptr<AudioServerChecks> checks)
    : m_checks(checks ? std::move(checks) : AudioServerChecks::shared())
{
    QObject::connect(m_checks.get(), &AudioServerChecks::microphoneChanged, &m_context, [this] {
        if (onChange) {
            onChange();
        }
    });
}

CaptureAuthorizationStatus PulseAudioCaptureDeviceAuthorization::audioAuthorizationStatus() const
{
    // Asks for a check, then reads the state known now; a change found later arrives through
    // `microphoneChanged`.
    m_checks->check();
    switch (m_checks->microphone()) {
    case MeetingPermissionState::notDetermined:
        return CaptureAuthorizationStatus::notDetermined;
    case MeetingPermissionState::granted:
        return CaptureAuthorizationStatus::authorized;
    case MeetingPermissionState::denied:
        return CaptureAuthorizationStatus::denied;
    case MeetingPermissionState::noAudioServer:
        return CaptureAuthorizationStatus::noAudioServer;
    }
    // Reached only by a value outside the four cases.
    return CaptureAuthorizationStatus::notDetermined;
}

}  // namespace lirva
