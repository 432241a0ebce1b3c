#include "Meetings/Transcription/SpeechMeetingTranscriptionProvider.hpp"

#include <QTimer>

namespace lirva {

// Placeholder until recognition lands: nothing is supported yet.

SpeechMeetingTranscriptionProvider::SpeechMeetingTranscriptionProvider(AudioRecorderFactory makeAudioRecorder)
    : m_makeAudioRecorder(std::move(makeAudioRecorder))
{
}

SpeechMeetingTranscriptionProvider::~SpeechMeetingTranscriptionProvider() = default;

std::shared_ptr<MeetingRecordingSession> SpeechMeetingTranscriptionProvider::makeSession(const QUuid&,
                                                                                       const MeetingCaptureTarget&)
{
    return nullptr;
}

void SpeechMeetingTranscriptionProvider::transcribeRecordedAudio(const QString&,
                                                                 std::function<void(SegmentsResult)> completion)
{
    QTimer::singleShot(0, [completion = std::move(completion)] {
        completion(tl::make_unexpected(MeetingTranscriptionFailure{QStringLiteral("Transcription isn't available."), false}));
    });
}

void SpeechMeetingTranscriptionProvider::speechAssetStatus(std::function<void(MeetingSpeechAssetStatus)> completion)
{
    QTimer::singleShot(0, [completion = std::move(completion)] { completion(MeetingSpeechAssetStatus::unsupported); });
}

void SpeechMeetingTranscriptionProvider::installSpeechAssets(std::function<void(InstallResult)> completion)
{
    QTimer::singleShot(0, [completion = std::move(completion)] {
        completion(tl::make_unexpected(MeetingTranscriptionFailure{QStringLiteral("Transcription isn't available."), false}));
    });
}

}  // namespace lirva
