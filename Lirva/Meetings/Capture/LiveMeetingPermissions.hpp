#pragma once

#include "Defaults/DefaultsStore.hpp"
#include "Meetings/Capture/LiveMeetingAudioRecorder.hpp"
#include "Meetings/Capture/MeetingPermissionsProviding.hpp"

#include <QObject>

#include <chrono>
#include <memory>

namespace lirva {

/// The permissions of meeting notes on this system, which asks no consent:
/// the microphone is granted while the audio server answers and has a
/// default source. System audio is learned by capturing it for half a
/// second; the outcome is kept in the defaults store.
class LiveMeetingPermissions : public MeetingPermissionsProviding {
public:
    static const QString systemAudioPermissionKey;

    /// What the permissions are learned from.
    struct Services {
        std::function<MeetingPermissionState()> microphoneState;
        std::function<MeetingAudioSources::Made()> makeSystemAudioCapture;
        std::chrono::nanoseconds probeDuration = std::chrono::milliseconds(500);

        /// The audio server.
        static Services live();
    };

    explicit LiveMeetingPermissions(std::shared_ptr<DefaultsStore> defaults, Services services = Services::live());

    MeetingPermissionState microphonePermission() const override;
    MeetingPermissionState systemAudioPermission() const override;
    void requestMicrophoneAccess(Completion completion) override;
    /// Probes: a capture that cannot be made or started stores "denied" at
    /// once; one that runs for the probe's duration stores "granted".
    void requestSystemAudioAccess(Completion completion) override;

private:
    void finishProbe(MeetingPermissionState state, Completion completion);

    std::shared_ptr<DefaultsStore> m_defaults;
    Services m_services;
    /// Receives the timers and completions; they die with it.
    QObject m_context;
};

}  // namespace lirva
