#pragma once

// Fakes of the meeting feature's services: the four roles of its engine and
// the system's capture authorisation. Every answer the roles give through a
// completion comes one event-loop turn later, as the real services' do; a
// fake that "holds" its answers keeps the completions for the test to answer.

#include "Meetings/Capture/CallDetecting.hpp"
#include "Meetings/Capture/CaptureDeviceAuthorizing.hpp"
#include "Meetings/Capture/MeetingPermissionsProviding.hpp"
#include "Meetings/Meeting.hpp"
#include "Meetings/MeetingNotesEngine.hpp"
#include "Meetings/MeetingNotesGenerating.hpp"
#include "Meetings/Transcription/MeetingRecordingSession.hpp"
#include "Meetings/Transcription/MeetingTranscriptionProviding.hpp"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lirva::test {

namespace detail {

/// Runs work one event-loop turn later, unless the owner is gone by then.
class LaterQueue {
public:
    void later(std::function<void()> work) { QTimer::singleShot(0, &m_context, std::move(work)); }

private:
    QObject m_context;
};

}  // namespace detail

/// A call detector whose events the test sends. It reports whatever it is
/// given, watched or not, so the controller's own filtering shows.
class FakeCallDetector : public CallDetecting {
public:
    /// The set of every start, in order.
    std::vector<QSet<QString>> starts;
    int stops = 0;
    bool isMonitoring = false;

    void startMonitoring(const QSet<QString>& bundleIDs) override
    {
        starts.push_back(bundleIDs);
        isMonitoring = true;
    }
    void stopMonitoring() override
    {
        ++stops;
        isMonitoring = false;
    }

    /// Reports the complete set of call applications now using audio input.
    void send(const QSet<CallApp>& apps)
    {
        if (onEvent) {
            onEvent(CallDetectionEvent{apps});
        }
    }
};

/// One recording session with scripted answers.
class FakeRecordingSession : public MeetingRecordingSession {
public:
    FakeRecordingSession(QUuid meetingID, MeetingCaptureTarget target)
        : meetingID(meetingID)
        , target(std::move(target))
    {
    }

    const QUuid meetingID;
    const MeetingCaptureTarget target;
    StartResult startAnswer;
    FinishResult finishAnswer = std::vector<TranscriptSegment>{};
    /// Makes the meeting's folder with "me.caf" and "them.caf" when started,
    /// as the capture does before it answers.
    bool writesAudio = false;
    /// Keeps the completions below instead of answering.
    bool holdsAnswers = false;
    std::function<void(StartResult)> heldStart;
    std::function<void(FinishResult)> heldFinish;
    int starts = 0;
    int finishes = 0;
    int cancels = 0;
    /// The capture cannot write its audio, failing with `lostAudioError`
    /// (the disk is full unless set otherwise).
    std::atomic<bool> losesAudio = false;
    std::atomic<int> lostAudioError = ENOSPC;

    void start(std::function<void(StartResult)> completion) override
    {
        ++starts;
        if (writesAudio) {
            const QString folder = Meeting::recordingDirectory(meetingID).value_or(QString());
            QDir().mkpath(folder);
            for (const char* name : {"me.caf", "them.caf"}) {
                QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
                file.open(QIODevice::WriteOnly);
                file.write("caff");
            }
        }
        if (holdsAnswers) {
            heldStart = std::move(completion);
            return;
        }
        m_queue.later([this, completion = std::move(completion)] { completion(startAnswer); });
    }
    void finish(std::function<void(FinishResult)> completion) override
    {
        ++finishes;
        if (holdsAnswers) {
            heldFinish = std::move(completion);
            return;
        }
        m_queue.later([this, completion = std::move(completion)] { completion(finishAnswer); });
    }
    void cancel(std::function<void()> completion) override
    {
        ++cancels;
        m_queue.later(std::move(completion));
    }
    int audioWriteError() const override { return losesAudio ? lostAudioError.load() : 0; }

private:
    detail::LaterQueue m_queue;
};

/// Transcription with a scripted speech model, sessions and transcripts.
class FakeTranscriptionProvider : public MeetingTranscriptionProviding {
public:
    MeetingSpeechAssetStatus assetStatus = MeetingSpeechAssetStatus::installed;
    /// Answers of the installs, in order; once used up, installs succeed.
    std::deque<InstallResult> installAnswers;
    /// The status after a successful install.
    MeetingSpeechAssetStatus statusAfterInstall = MeetingSpeechAssetStatus::installed;
    /// Answers of the transcriptions of saved audio, in order; once used up,
    /// a transcription fails.
    std::deque<SegmentsResult> transcriptAnswers;
    /// Keeps the completions of transcriptions of saved audio instead of answering.
    bool holdsTranscripts = false;
    std::vector<std::function<void(SegmentsResult)>> heldTranscripts;
    /// Every session made, in order.
    std::vector<std::shared_ptr<FakeRecordingSession>> sessions;
    /// Set up each new session before it is handed out.
    std::function<void(FakeRecordingSession&)> prepareSession;
    std::vector<QString> transcribedFolders;
    int statusReads = 0;
    int installs = 0;

    std::shared_ptr<MeetingRecordingSession> makeSession(const QUuid& meetingID,
                                                         const MeetingCaptureTarget& target) override
    {
        auto session = std::make_shared<FakeRecordingSession>(meetingID, target);
        if (prepareSession) {
            prepareSession(*session);
        }
        sessions.push_back(session);
        return session;
    }
    void transcribeRecordedAudio(const QString& folder, std::function<void(SegmentsResult)> completion) override
    {
        transcribedFolders.push_back(folder);
        if (holdsTranscripts) {
            heldTranscripts.push_back(std::move(completion));
            return;
        }
        SegmentsResult answer = tl::make_unexpected(MeetingTranscriptionFailure{QStringLiteral("No audio."), false});
        if (!transcriptAnswers.empty()) {
            answer = transcriptAnswers.front();
            transcriptAnswers.pop_front();
        }
        m_queue.later([answer, completion = std::move(completion)] { completion(answer); });
    }
    void speechAssetStatus(std::function<void(MeetingSpeechAssetStatus)> completion) override
    {
        ++statusReads;
        m_queue.later([this, completion = std::move(completion)] { completion(assetStatus); });
    }
    void installSpeechAssets(std::function<void(InstallResult)> completion) override
    {
        ++installs;
        InstallResult answer;
        if (!installAnswers.empty()) {
            answer = installAnswers.front();
            installAnswers.pop_front();
        }
        m_queue.later([this, answer, completion = std::move(completion)] {
            if (answer) {
                assetStatus = statusAfterInstall;
            }
            completion(answer);
        });
    }

private:
    detail::LaterQueue m_queue;
};

/// A notes generator with a set availability and scripted notes.
class FakeNotesGenerator : public MeetingNotesGenerating {
public:
    struct Request {
        std::vector<TranscriptSegment> segments;
        std::vector<MeetingJot> jots;
    };

    MeetingNotesModelAvailability available = MeetingNotesModelAvailability::available();
    /// Answers in order; once used up, generation fails as with no model.
    std::deque<Result> answers;
    std::vector<Request> requests;
    /// Keeps the completions instead of answering.
    bool holdsAnswers = false;
    std::vector<std::function<void(Result)>> held;

    MeetingNotesModelAvailability availability() const override { return available; }
    void generate(std::vector<TranscriptSegment> segments, std::vector<MeetingJot> jots,
                  std::function<void(Result)> completion) override
    {
        requests.push_back({std::move(segments), std::move(jots)});
        if (holdsAnswers) {
            held.push_back(std::move(completion));
            return;
        }
        Result answer = tl::make_unexpected(MeetingNotesGenerationFailure(
            LanguageModelError{LanguageModelError::Kind::unavailable, QStringLiteral("No model.")}));
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        m_queue.later([answer, completion = std::move(completion)] { completion(answer); });
    }

private:
    detail::LaterQueue m_queue;
};

/// Permissions with set answers; a system-audio request stores its answer.
class FakeMeetingPermissions : public MeetingPermissionsProviding {
public:
    MeetingPermissionState microphone = MeetingPermissionState::granted;
    /// The stored answer of the last system-audio request.
    MeetingPermissionState systemAudio = MeetingPermissionState::notDetermined;
    MeetingPermissionState microphoneAnswer = MeetingPermissionState::granted;
    MeetingPermissionState systemAudioAnswer = MeetingPermissionState::granted;
    int microphoneRequests = 0;
    int systemAudioRequests = 0;

    MeetingPermissionState microphonePermission() const override { return microphone; }
    MeetingPermissionState systemAudioPermission() const override { return systemAudio; }
    void requestMicrophoneAccess(Completion completion) override
    {
        ++microphoneRequests;
        m_queue.later([this, completion = std::move(completion)] {
            microphone = microphoneAnswer;
            completion(microphoneAnswer);
        });
    }
    void requestSystemAudioAccess(Completion completion) override
    {
        ++systemAudioRequests;
        m_queue.later([this, completion = std::move(completion)] {
            systemAudio = systemAudioAnswer;
            completion(systemAudioAnswer);
        });
    }

private:
    detail::LaterQueue m_queue;
};

/// The system's capture authorisation, as the test sets it.
class FakeCaptureDeviceAuthorization : public CaptureDeviceAuthorizing {
public:
    CaptureAuthorizationStatus status = CaptureAuthorizationStatus::authorized;
    mutable int reads = 0;

    CaptureAuthorizationStatus audioAuthorizationStatus() const override
    {
        ++reads;
        return status;
    }
};

/// An engine of the four fakes, each also reachable by its own type.
struct FakeMeetingServices {
    std::shared_ptr<FakeTranscriptionProvider> transcription = std::make_shared<FakeTranscriptionProvider>();
    std::shared_ptr<FakeNotesGenerator> notesGenerator = std::make_shared<FakeNotesGenerator>();
    std::shared_ptr<FakeCallDetector> callDetector = std::make_shared<FakeCallDetector>();
    std::shared_ptr<FakeMeetingPermissions> permissions = std::make_shared<FakeMeetingPermissions>();
    std::shared_ptr<FakeCaptureDeviceAuthorization> captureAuthorization =
        std::make_shared<FakeCaptureDeviceAuthorization>();

    /// A new engine over the fakes.
    std::shared_ptr<MeetingNotesEngine> engine() const
    {
        return std::make_shared<MeetingNotesEngine>(
            MeetingNotesEngine{transcription, notesGenerator, callDetector, permissions});
    }
};

}  // namespace lirva::test
