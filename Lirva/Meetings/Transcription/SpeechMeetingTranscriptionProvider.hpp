#pragma once

#include "Meetings/Capture/MeetingAudioRecording.hpp"
#include "Meetings/Transcription/MeetingTranscriptionProviding.hpp"

#include <functional>
#include <memory>

namespace lirva {

/// The transcription service of this system: on-device speech recognition,
/// live through recording sessions and afterwards from the saved files.
class SpeechMeetingTranscriptionProvider final : public MeetingTranscriptionProviding {
public:
    using AudioRecorderFactory = std::function<std::unique_ptr<MeetingAudioRecording>()>;

    explicit SpeechMeetingTranscriptionProvider(AudioRecorderFactory makeAudioRecorder);
    ~SpeechMeetingTranscriptionProvider() override;

    std::shared_ptr<MeetingRecordingSession> makeSession(const QUuid& meetingID,
                                                         const MeetingCaptureTarget& target) override;
    void transcribeRecordedAudio(const QString& folder, std::function<void(SegmentsResult)> completion) override;
    void speechAssetStatus(std::function<void(MeetingSpeechAssetStatus)> completion) override;
    void installSpeechAssets(std::function<void(InstallResult)> completion) override;

private:
    AudioRecorderFactory m_makeAudioRecorder;
};

}  // namespace lirva
