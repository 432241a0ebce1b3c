#include "Meetings/Capture/LiveMeetingPermissions.hpp"

#include "Meetings/Capture/ProcessTapCapture.hpp"
#include "Meetings/Capture/PulseAudioConnection.hpp"

#include <QTimer>

namespace lirva {

const QString LiveMeetingPermissions::systemAudioPermissionKey = QStringLiteral("meetingNotes.systemAudioPermission");

LiveMeetingPermissions::Services LiveMeetingPermissions::Services::live()
{
    Services services;
    services.microphoneState = [] {
        const auto connection = PulseAudioConnection::open(std::chrono::seconds(2));
        if (!connection) {
            return MeetingPermissionState::denied;
        }
        const auto server = (*connection)->serverInfo();
        if (!server || server->defaultSourceName.empty() || !(*connection)->sourceInfo(server->defaultSourceName)) {
            return MeetingPermissionState::denied;
        }
        return MeetingPermissionState::granted;
    };
    services.makeSystemAudioCapture = []() -> MeetingAudioSources::Made {
        auto capture = ProcessTapCapture::make(MeetingCaptureTarget::systemAudio());
        if (!capture) {
            return tl::make_unexpected(capture.error());
        }
        return std::unique_ptr<MeetingAudioSource>(std::move(*capture));
    };
    return services;
}

LiveMeetingPermissions::LiveMeetingPermissions(std::shared_ptr<DefaultsStore> defaults, Services services)
    : m_defaults(std::move(defaults))
    , m_services(std::move(services))
{
}

MeetingPermissionState LiveMeetingPermissions::microphonePermission() const
{
    return m_services.microphoneState ? m_services.microphoneState() : MeetingPermissionState::denied;
}

MeetingPermissionState LiveMeetingPermissions::systemAudioPermission() const
{
    const QVariant stored = m_defaults->object(systemAudioPermissionKey);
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
    QMetaObject::invokeMethod(
        &m_context,
        [this, completion = std::move(completion)] {
            if (completion) {
                completion(microphonePermission());
            }
        },
        Qt::QueuedConnection);
}

void LiveMeetingPermissions::requestSystemAudioAccess(Completion completion)
{
    auto made = m_services.makeSystemAudioCapture
        ? m_services.makeSystemAudioCapture()
        : MeetingAudioSources::Made(tl::make_unexpected(MeetingAudioCaptureError::coreAudioFailed(
            MeetingAudioCaptureError::createTapOperation, MeetingAudioCaptureError::unspecifiedStatus)));
    if (!made) {
        finishProbe(MeetingPermissionState::denied, std::move(completion));
        return;
    }
    std::shared_ptr<MeetingAudioSource> capture = std::move(*made);
    if (!capture->start([](std::shared_ptr<const PcmBuffer>) {})) {
        capture->stop();
        finishProbe(MeetingPermissionState::denied, std::move(completion));
        return;
    }
    const auto duration = std::chrono::ceil<std::chrono::milliseconds>(m_services.probeDuration);
    QTimer::singleShot(duration, Qt::PreciseTimer, &m_context,
                       [this, capture, completion = std::move(completion)]() mutable {
                           capture->stop();
                           finishProbe(MeetingPermissionState::granted, std::move(completion));
                       });
}

void LiveMeetingPermissions::finishProbe(MeetingPermissionState state, Completion completion)
{
    m_defaults->set(systemAudioPermissionKey, state == MeetingPermissionState::granted ? QStringLiteral("granted")
                                                                                         : QStringLiteral("denied"));
    QMetaObject::invokeMethod(
        &m_context,
        [state, completion = std::move(completion)] {
            if (completion) {
                completion(state);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace lirva
