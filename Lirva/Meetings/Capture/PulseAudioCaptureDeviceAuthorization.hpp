#pragma once

#include "Meetings/Capture/AudioServerChecks.hpp"
#include "Meetings/Capture/CaptureDeviceAuthorizing.hpp"

#include <QObject>

#include <memory>

namespace lirva {

/// Capture authorisation on this system, which asks no consent: audio input
/// is authorised while the audio server answers and has a capture source,
/// denied while it answers without one, and `noAudioServer` while none
/// answers. It never reads "restricted"; before the first answer it reads
/// "not determined". The answer is the meeting permissions' microphone check
/// (the same `AudioServerChecks`), so the two always agree, and it never
/// waits on the server.
class PulseAudioCaptureDeviceAuthorization : public CaptureDeviceAuthorizing {
public:
    /// None uses the checks the whole application shares.
    explicit PulseAudioCaptureDeviceAuthorization(std::shared_ptr<AudioServerChecks> checks = {});

    CaptureAuthorizationStatus audioAuthorizationStatus() const override;

private:
    std::shared_ptr<AudioServerChecks> m_checks;
    /// Receives the checks' signal; disconnects first.
    QObject m_context;
};

}  // namespace lirva
