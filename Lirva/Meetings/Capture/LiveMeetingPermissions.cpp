/*
 * Answers permission questions from what is known now and learns the rest in the background. The
 * microphone's state comes from the checks in m_services; system audio is tried by a short capture
 * in probe, whose outcome finishProbe stores as "granted" or "denied". Reading the system audio
 * permission, or a change signalled by the checks, goes through recheckSystemAudio, which may
 * start another probe. m_probing and m_systemAudioOwed carry the state between these steps, and
 * answers find the object through a weak pointer to m_self.
 */
#include "Meetings/Capture/LiveMeetingPermissions.hpp"

#include "Meetings/Capture/ProcessTapCapture.hpp"

#include <thread>

namespace lirva {

const QString LiveMeetingPermissions::systemAudioPermissionKey = QStringLiteral("meetingNotes.systemAudioPermission");

LiveMeetingPermissions::Services LiveMeetingPermissions::Services::live()
{
    Services services;
    services.microphoneState = [] { return AudioServerChecks::liveMicrophoneState(std::chrono::seconds(2)); };
    services.makeSystemAudioCapture = []() -> MeetingAudioSources::Made {
        auto capture = ProcessTapCapture::make(MeetingCaptureTarget::systemAudio());
        if (!capture) {
            return tl::make_unexpected(capture.error());
        }
        return std::unique_ptr<MeetingAudioSource>(std::move(*capture));
    };
    services.checks = AudioServerChecks::shared();
    return services;
}

LiveMeetingPermissions::LiveMeetingPermissions(std::shared_ptr<DefaultsStore> defaults, Services services)
    : m_defaults(std::move(defaults))
    , m_services(std::move(services))
    , m_self(std::make_shared<LiveMeetingPermissions*>(this))
{
    if (!m_services.checks) {
        m_services.checks = std::make_shared<AudioServerChecks>(AudioServerChecks::Options{m_services.microphoneState});
    }
    QObject::connect(m_services.checks.get(), &AudioServerChecks::microphoneChanged, &m_context,
                     [this] { serverStateChanged(); });
}

LiveMeetingPermissions::~LiveMeetingPermissions()
{
    // Answers that arrive later find their weak pointer expired and do nothing. Locking it keeps
    // alive the pointer alone, not this object, so answers have to arrive on the thread that
    // destroys it.
    m_self.reset();
}

MeetingPermissionState LiveMeetingPermissions::microphonePermission() const
{
    // The value returned is the one kept so far; a change found by this check comes later, through
    // microphoneChanged.
    m_services.checks->check();
    return m_services.checks->microphone();
}

MeetingPermissionState LiveMeetingPermissions::systemAudioPermission() const
{
    AudioServerChecks& checks = *m_services.checks;
    checks.check();
    if (checks.microphone() == MeetingPermissionState::noAudioServer) {
        return MeetingPermissionState::noAudioServer;
    }
    // A probe started here answers later, so a stored "denied" is still returned now even if the
    // probe goes on to store "granted".
    const_cast<LiveMeetingPermissions*>(this)->recheckSystemAudio();
    return storedSystemAudioPermission();
}

MeetingPermissionState LiveMeetingPermissions::storedSystemAudioPermission() const
{
    const QVariant stored = m_defaults->object(systemAudioPermissionKey);
    // A key never stored, or one holding another type, counts as not determined, as does an
    // unknown word below.
    if (stored.typeId() != QMetaType::QString) {
        return MeetingPermissionState::notDetermined;
    }
    const QString value = stored.toString();
    if (value == QLatin1String("granted")) {
        return MeetingPermissionState::granted;
    }
    if (value == QLatin1String("denied")) {
        return MeetingPermissionState::denied;
    }
    return MeetingPermissionState::notDetermined;
}

void LiveMeetingPermissions::requestMicrophoneAccess(Completion completion)
{
    m_services.checks->check([self = std::weak_ptr<LiveMeetingPermissions*>(m_self),
                              completion = std::move(completion)](MeetingPermissionState state) {
        if (!self.expired() && completion) {
            completion(state);
        }
    });
}

void LiveMeetingPermissions::requestSystemAudioAccess(Completion completion)
{
    // An empty completion marks a background probe in finishProbe, so a request without one passes
    // a function that does nothing instead.
    probe(completion ? std::move(completion) : [](MeetingPermissionState) {});
}

void LiveMeetingPermissions::recheckSystemAudio()
{
    const MeetingPermissionState server = m_services.checks->microphone();
    // Even a denied microphone shows that the server answers. With it answering, a stored
    // "granted" that is not owed starts nothing, while "denied" or an owed probe does, unless one
    // is already running.
    const bool serverAnswers = server == MeetingPermissionState::granted || server == MeetingPermissionState::denied;
    if (m_probing || !serverAnswers
        || (!m_systemAudioOwed && storedSystemAudioPermission() != MeetingPermissionState::denied)) {
        return;
    }
    probe({});
}

void LiveMeetingPermissions::probe(Completion completion)
{
    m_probing = true;
    // Without the checks themselves, which must end on the main thread.
    auto work = [microphoneState = m_services.microphoneState, makeCapture = m_services.makeSystemAudioCapture,
                 duration = m_services.probeDuration]() -> MeetingPermissionState {
        // A probe that cannot reach the server learns nothing of the permission.
        if ((microphoneState ? microphoneState() : MeetingPermissionState::noAudioServer)
            == MeetingPermissionState::noAudioServer) {
            return MeetingPermissionState::noAudioServer;
        }
        auto made = makeCapture
            ? makeCapture()
            : MeetingAudioSources::Made(tl::make_unexpected(MeetingAudioCaptureError::coreAudioFailed(
                MeetingAudioCaptureError::createTapOperation, MeetingAudioCaptureError::unspecifiedStatus)));
        if (!made) {
            return MeetingPermissionState::denied;
        }
        const std::unique_ptr<MeetingAudioSource> capture = std::move(*made);
        if (!capture->start([](std::shared_ptr<const PcmBuffer>) {})) {
            capture->stop();
            return MeetingPermissionState::denied;
        }
        // The capture runs for the probe's duration, 500 ms by default. Its buffers are thrown
        // away, since being able to start is the whole test.
        std::this_thread::sleep_for(duration);
        capture->stop();
        return MeetingPermissionState::granted;
    };
    m_services.checks->run(std::move(work), [self = std::weak_ptr<LiveMeetingPermissions*>(m_self),
                                             completion = std::move(completion)](MeetingPermissionState state) {
        if (const auto permissions = self.lock()) {
            (*permissions)->finishProbe(state, completion);
        }
    });
}

void LiveMeetingPermissions::finishProbe(MeetingPermissionState state, const Completion& completion)
{
    // Cleared before the callbacks, so reading the permission inside one can start the next probe.
    m_probing = false;
    const MeetingPermissionState before = storedSystemAudioPermission();
    if (state == MeetingPermissionState::noAudioServer) {
        m_systemAudioOwed = true;
        // The checks learn of the missing server too, and look again until it is back.
        m_services.checks->check();
    } else {
        m_systemAudioOwed = false;
        m_defaults->set(systemAudioPermissionKey, state == MeetingPermissionState::granted
                                                      ? QStringLiteral("granted")
                                                      : QStringLiteral("denied"));
    }
    // A request gets its answer through the completion alone. A background probe reports only a
    // changed stored value: an onChange that reads a "denied" starts another probe, and a second
    // "denied" then ends the round without a report.
    if (completion) {
        completion(state);
    } else if (storedSystemAudioPermission() != before) {
        reportChange();
    }
}

void LiveMeetingPermissions::serverStateChanged()
{
    // Begins a probe that is due before the report; its outcome follows in finishProbe.
    recheckSystemAudio();
    reportChange();
}

void LiveMeetingPermissions::reportChange()
{
    if (onChange) {
        onChange();
    }
}

}  // namespace lirva
