#pragma once

#include "Meetings/Capture/MeetingAudioRecording.hpp"
#include "Meetings/Capture/MeetingCaptureTarget.hpp"
#include "Meetings/Transcription/LiveStreamTranscription.hpp"
#include "Meetings/Transcription/MeetingRecordingSession.hpp"
#include "Meetings/Transcription/SpeechRecognizing.hpp"

#include <QUuid>

#include <memory>
#include <mutex>

namespace lirva {

/// One meeting's recording with a live transcription per speaker. The
/// recorder writes "me.caf" and "them.caf" into the meeting's folder and
/// streams both sides to their transcriptions; finish merges the two into
/// the meeting's transcript. Belongs to the main thread; the waiting
/// happens on the recorder's threads and the application's pool.
class LiveMeetingRecordingSession final : public MeetingRecordingSession,
                                          public std::enable_shared_from_this<LiveMeetingRecordingSession> {
public:
    LiveMeetingRecordingSession(QUuid meetingID, MeetingCaptureTarget target,
                                std::unique_ptr<MeetingAudioRecording> recorder,
                                std::shared_ptr<SpeechRecognizing> recognizer);
    ~LiveMeetingRecordingSession() override;

    const QUuid& meetingID() const { return m_meetingID; }
    const MeetingCaptureTarget& target() const { return m_target; }

    /// Makes the folder, starts the recorder, then the user's transcription,
    /// then the other side's. A failure at any step cancels the session,
    /// stops the recorder once more and is passed on; a start overtaken by
    /// finish or cancel fails as cancelled.
    void start(std::function<void(StartResult)> completion) override;
    /// Stops the recorder and finishes both speakers at once. When either
    /// speaker failed, fails with that failure (the user's first), so the
    /// caller transcribes the saved files instead; otherwise answers the
    /// merged transcript. A speaker whose transcription had not started yet
    /// while the recorder handed it audio fails too: no transcript holds
    /// that audio. After the session ended: an empty one, without touching
    /// the recorder.
    void finish(std::function<void(FinishResult)> completion) override;
    /// Stops the recorder and cancels both transcriptions, one after the
    /// other. Does nothing once the session ended.
    void cancel(std::function<void()> completion) override;
    /// The recorder's answer.
    int audioWriteError() const override;

private:
    using Transcription = std::shared_ptr<LiveStreamTranscription>;

    /// Held only to read or swap; never across a wait or a call out.
    struct State {
        Transcription me;
        Transcription them;
        /// The recorder's streams, once it has started.
        MeetingAudioStreams streams;
        bool hasEnded = false;
    };

    void startSpeaker(MeetingSpeaker speaker, std::shared_ptr<MeetingAudioChunkStream> stream, QString locale,
                      MeetingAudioStreams streams, std::function<void(StartResult)> completion);
    /// Puts a started transcription in its speaker's place; false (after
    /// cancelling it) when the session ended meanwhile.
    bool install(const Transcription& transcription);
    void failStart(MeetingTranscriptionFailure failure, std::function<void(StartResult)> completion);
    /// Takes the transcriptions out and marks the session ended; false when
    /// it had ended already.
    bool end(Transcription& me, Transcription& them);

    const QUuid m_meetingID;
    const MeetingCaptureTarget m_target;
    const std::unique_ptr<MeetingAudioRecording> m_recorder;
    const std::shared_ptr<SpeechRecognizing> m_recognizer;
    std::mutex m_mutex;
    State m_state;
};

}  // namespace lirva
