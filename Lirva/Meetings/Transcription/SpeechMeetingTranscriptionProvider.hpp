#pragma once

#include "Meetings/Capture/MeetingAudioRecording.hpp"
#include "Meetings/Transcription/MeetingTranscriptionProviding.hpp"
#include "Meetings/Transcription/SpeechRecognizing.hpp"

#include <functional>
#include <memory>

namespace lirva {

/// The transcription service of this system: on-device speech recognition,
/// live through recording sessions and afterwards from the saved files.
class SpeechMeetingTranscriptionProvider final : public MeetingTranscriptionProviding {
public:
    using AudioRecorderFactory = std::function<std::unique_ptr<MeetingAudioRecording>()>;

    /// Recognises with pocketsphinx and Debian's US English model.
    explicit SpeechMeetingTranscriptionProvider(AudioRecorderFactory makeAudioRecorder);
    SpeechMeetingTranscriptionProvider(AudioRecorderFactory makeAudioRecorder,
                                       std::shared_ptr<SpeechRecognizing> recognizer);
    ~SpeechMeetingTranscriptionProvider() override;

    /// Calls the factory once for the session's own recorder; starts nothing.
    std::shared_ptr<MeetingRecordingSession> makeSession(const QUuid& meetingID,
                                                         const MeetingCaptureTarget& target) override;
    /// "me.caf", then "them.caf", one after the other off the main thread.
    /// A missing file is not attempted and an empty one gives no segments;
    /// neither file there fails with "No recorded audio was found for this
    /// meeting.". A file that fails counts as no segments unless both fail
    /// (the "me.caf" failure is passed on) or no file gave a segment at all
    /// (its failure is passed on, so the audio is not taken for silence).
    void transcribeRecordedAudio(const QString& folder, std::function<void(SegmentsResult)> completion) override;
    /// Installed when the recogniser's model is here.
    void speechAssetStatus(std::function<void(MeetingSpeechAssetStatus)> completion) override;
    /// Nothing is downloaded: fails with the sentence that says what to
    /// install when the model is missing.
    void installSpeechAssets(std::function<void(InstallResult)> completion) override;

private:
    AudioRecorderFactory m_makeAudioRecorder;
    std::shared_ptr<SpeechRecognizing> m_recognizer;
};

}  // namespace lirva
