#pragma once

#include "Defaults/DefaultsStore.hpp"
#include "Meetings/Capture/AudioServerChecks.hpp"
#include "Meetings/Capture/LiveMeetingAudioRecorder.hpp"
#include "Meetings/Capture/MeetingPermissionsProviding.hpp"

#include <QObject>

#include <chrono>
#include <memory>

namespace lirva {

/// The permissions of meeting notes on this system, which asks no consent:
/// the microphone is granted while the audio server answers and has a
/// default source. System audio is learned by capturing it for half a
/// second; the outcome is kept in the defaults store. Nothing here waits on
/// the server on the main thread: checks and probes run on the checks'
/// thread and answer later.
///
/// A probe that finds no server stores nothing and answers `noAudioServer`;
/// it is owed, and runs again as soon as the server answers. A stored
/// "denied" is probed again whenever the server answers and the state is
/// read, so only a refusal by an answering server stays denied.
class LiveMeetingPermissions : public MeetingPermissionsProviding {
public:
    static const QString systemAudioPermissionKey;

    /// What the permissions are learned from.
    struct Services {
        /// Run on the checks' thread, like everything below.
        std::function<MeetingPermissionState()> microphoneState;
        std::function<MeetingAudioSources::Made()> makeSystemAudioCapture;
        std::chrono::nanoseconds probeDuration = std::chrono::milliseconds(500);
        /// Where the microphone's state is kept; none makes checks of
        /// `microphoneState` for these permissions alone.
        std::shared_ptr<AudioServerChecks> checks;

        /// The audio server, with the checks shared by the whole application.
        static Services live();
    };

    explicit LiveMeetingPermissions(std::shared_ptr<DefaultsStore> defaults, Services services = Services::live());
    ~LiveMeetingPermissions() override;

    MeetingPermissionState microphonePermission() const override;
    MeetingPermissionState systemAudioPermission() const override;
    void requestMicrophoneAccess(Completion completion) override;
    /// Probes: a capture that cannot be made or started stores "denied"
    /// without waiting; one that runs for the probe's duration stores "granted".
    void requestSystemAudioAccess(Completion completion) override;

private:
    MeetingPermissionState storedSystemAudioPermission() const;
    /// Probes again in the background, when owed or denied and the server answers.
    void recheckSystemAudio();
    void probe(Completion completion);
    void finishProbe(MeetingPermissionState state, const Completion& completion);
    void serverStateChanged();
    void reportChange();

    std::shared_ptr<DefaultsStore> m_defaults;
    Services m_services;
    bool m_probing = false;
    /// A request found no server: the probe runs when the server answers.
    bool m_systemAudioOwed = false;
    /// Held weakly by the answers on their way back.
    std::shared_ptr<LiveMeetingPermissions*> m_self;
    /// Receives the checks' signals; disconnects first.
    QObject m_context;
};

}  // namespace lirva
