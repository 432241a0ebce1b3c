#pragma once

#include "App/WallClock.hpp"
#include "Meetings/ActiveMeetingRecording.hpp"
#include "Meetings/CallApp.hpp"
#include "Meetings/CancellableTask.hpp"
#include "Meetings/Capture/CallDetecting.hpp"
#include "Meetings/Capture/CaptureDeviceAuthorizing.hpp"
#include "Meetings/Capture/DebounceTimer.hpp"
#include "Meetings/MeetingFinisher.hpp"
#include "Meetings/MeetingNotesEngine.hpp"
#include "Meetings/MeetingNotesModelAvailability.hpp"
#include "Meetings/MeetingNotesPreferences.hpp"
#include "Meetings/MeetingPermissionState.hpp"
#include "Meetings/MeetingSpeechAssetStatus.hpp"
#include "Meetings/MeetingState.hpp"
#include "Meetings/Transcription/MeetingTranscriptionFailure.hpp"
#include "Pasteboard/Pasteboarding.hpp"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace lirva {

class InterruptedMeetingRecovery;
class Meeting;
class MeetingRecordingSession;
class ModelContext;

/// The one observable object of the meeting feature: the running recording,
/// its elapsed time, a pending call prompt, the meeting whose notes just
/// became ready, permissions, the speech model's status, the notes model's
/// availability and the last error text; and every meeting action. It
/// reaches the system only through its engine and the object store's main
/// context. Without an engine the feature is absent: the actions that need
/// the engine return without effect and without a message.
///
/// What follows a stop (the transcript, the notes, the meeting's end and
/// the saves that wait for room) is its `MeetingFinisher`'s, and the
/// meetings an earlier run left unfinished are its
/// `InterruptedMeetingRecovery`'s; the controller owns both and passes the
/// operations of these steps on to them.
///
/// Main thread only. Waiting work (permission requests, the speech model,
/// the session's start and finish, transcription, notes, timed waits)
/// resumes on the main thread and does nothing once the controller is gone.
/// Work that waits for a meeting holds the record itself, which knows when
/// its deletion was saved: after every wait such work stops without a trace
/// once its meeting is gone (see `MeetingFinisher::abandonIfGone`). The
/// asynchronous operations take an optional `done`, called when they have
/// finished (at once without an engine), but not once the controller is
/// gone.
class MeetingNotesController : public QObject {
    Q_OBJECT

public:
    /// Makes one single-shot timer for the controller's timed work.
    using TimerFactory = std::function<std::unique_ptr<DebounceTimer>()>;

    /// What the controller takes from the system besides its engine; each
    /// one left empty is the running application's.
    struct Environment {
        /// The wall clock; none uses the system's.
        WallClock now;
        /// The timers of the prompt expiry, the auto-stop and the ticker;
        /// none runs them on the main thread's event loop.
        TimerFactory makeTimer;
        /// Whether audio input may be captured; none asks the audio server.
        std::shared_ptr<CaptureDeviceAuthorizing> captureAuthorization;
        /// Where a meeting's Markdown is copied; without one, copies fail
        /// with their message.
        std::shared_ptr<Pasteboarding> pasteboard;
    };

    /// How long a call prompt stays once the notch shows it.
    static constexpr std::chrono::seconds promptDuration{8};
    /// How long a recording goes on after its call has ended.
    static constexpr std::chrono::seconds callEndGrace{30};
    /// How long a meeting whose changes the store did not take waits before
    /// they are saved again.
    static constexpr std::chrono::seconds unsavedEndRetryDelay = MeetingFinisher::retryDelay;
    /// The longest recording, in seconds.
    static constexpr double maximumDuration = 14400;

    /// Also what a jot or a finished meeting says whose save failed for a
    /// reason other than a full disk: it is kept, saved again, and the
    /// message goes once it is stored.
    static const QString saveFailedMessage;
    static const QString speechModelEnableFailedMessage;
    static const QString speechModelDownloadFailedMessage;
    static const QString microphoneRequiredMessage;
    /// Instead of `microphoneRequiredMessage` while no audio server answers:
    /// no permission would help then.
    static const QString noAudioServerMessage;
    /// Followed by the session's own description of what went wrong.
    static const QString recordingStartFailedPrefix;
    static const QString recordingLimitMessage;
    static const QString copyFailedMessage;
    static const QString actionItemFailedMessage;
    /// A jot whose save failed for want of room: it stays in the meeting and
    /// is saved with the meeting's next save; the message goes once it is
    /// stored.
    static const QString jotWaitingMessage;
    /// While the capture cannot write the recording's audio for want of room.
    static const QString audioUnsavedMessage;
    /// While the capture cannot write the recording's audio for another
    /// reason.
    static const QString audioWriteFailedMessage;
    /// What a meeting waiting for room to be saved shows.
    static const QString waitingForRoomMessage;

    // Reasons a meeting carries.
    static const QString noSpeechReason;
    static const QString notesFailedReason;
    static const QString transcriptionFailedReason;
    static const QString interruptedTranscriptionFailedReason;
    static const QString interruptedWithoutAudioReason;
    /// Earlier versions stored a meeting whose end could not be saved as
    /// failed with this reason; the next launch finishes it.
    static const QString unsavedEndReason;

    /// With an engine, its call detector reports to this controller from now
    /// on (holding it weakly).
    MeetingNotesController(std::shared_ptr<MeetingNotesEngine> engine,
                           std::shared_ptr<MeetingNotesPreferences> preferences, Environment environment = {},
                           QObject* parent = nullptr);
    ~MeetingNotesController() override;

    const std::shared_ptr<MeetingNotesEngine>& engine() const { return m_engine; }
    MeetingNotesPreferences& preferences() { return *m_preferences; }

    ModelContext* modelContext() const { return m_modelContext; }
    /// From now on the controller follows the context's saves and
    /// rollbacks, also those of other features: a rollback takes back
    /// meeting changes that are waiting to be saved, which are assigned
    /// again; a save stores them.
    void setModelContext(ModelContext* context);

    // Observed state.
    const std::optional<ActiveMeetingRecording>& recording() const { return m_recording; }
    bool isRecording() const { return m_recording.has_value(); }
    qint64 elapsedSeconds() const { return m_elapsedSeconds; }
    const std::optional<CallApp>& pendingCallPrompt() const { return m_pendingCallPrompt; }
    const std::optional<QUuid>& readyMeetingID() const { return m_readyMeetingID; }
    const std::optional<MeetingState>& readyMeetingState() const { return m_readyMeetingState; }
    const std::optional<QUuid>& requestedMeetingID() const { return m_requestedMeetingID; }
    qint64 meetingReviewRequest() const { return m_meetingReviewRequest; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    MeetingPermissionState microphonePermission() const { return m_microphonePermission; }
    MeetingPermissionState systemAudioPermission() const { return m_systemAudioPermission; }
    /// None until the first status refresh.
    const std::optional<MeetingSpeechAssetStatus>& speechAssetStatus() const { return m_speechAssetStatus; }
    /// None until the first status refresh or notes generation.
    const std::optional<MeetingNotesModelAvailability>& notesModelAvailability() const
    {
        return m_notesModelAvailability;
    }
    /// Enabling or a speech-model download runs.
    bool isPreparing() const { return m_isPreparing; }
    /// The running recording's capture cannot write its audio for want of
    /// room (the disk is full); the live transcript still hears it. Read
    /// once a second.
    bool isAudioUnsaved() const { return m_audioLoss == AudioLoss::wantOfRoom; }
    /// Why the running recording's capture cannot write its audio, as the
    /// sentence the recording's strips and page show; none while it can.
    std::optional<QString> audioNotice() const;
    /// The meetings, other than the one recording, whose changes the store
    /// had no room for: they show what they would be once saved, and are
    /// saved when there is room.
    const QSet<QUuid>& waitingMeetingIDs() const { return m_finisher->waitingMeetingIDs(); }
    bool isWaitingToSave(const QUuid& meetingID) const { return waitingMeetingIDs().contains(meetingID); }
    /// What the panel and the Meetings page say about saving: the
    /// recording's audio that cannot be written (for want of room or not),
    /// else the meetings waiting for room; none while all is saved.
    std::optional<QString> storageNotice() const;

    /// The pages dismiss an error banner with none.
    void setErrorMessage(const std::optional<QString>& message);
    /// The Meetings page clears the request once it has opened the meeting.
    void setRequestedMeetingID(const std::optional<QUuid>& meetingID);

    // Call state.
    bool isDetecting() const { return m_isDetecting; }
    /// The running call applications last reported, cut to the enabled ones.
    const QSet<CallApp>& activeCallApps() const { return m_activeCallApps; }
    /// Applications whose prompt was declined or expired while they stay active.
    const QSet<QString>& dismissedPromptBundleIDs() const { return m_dismissedPromptBundleIDs; }
    /// The pending prompt's expiry has been started.
    bool hasPromptDismissTask() const { return m_promptDismissTask.isPresent(); }
    /// The auto-stop of the recording has been started.
    bool hasCallEndTask() const { return m_callEndTask.isPresent(); }

    /// Recomputes the notch; installed by the application controller.
    std::function<void()> onStateChange;
    /// Files a text as an inbox to-do; installed by the application controller.
    std::function<bool(const QString&)> addToInbox;

    // Call detection, the call prompt and the auto-stop.

    /// Starts the call detector while meeting notes are on and prompts or
    /// the auto-stop want it; stops it otherwise. A running detector is not
    /// restarted.
    virtual void updateCallDetection();
    /// Stops the detector and forgets the active calls, the declined prompts
    /// and a pending auto-stop. A pending prompt stays.
    void stopCallDetection();
    /// Takes the complete set of running call applications from the detector.
    void handleCallDetectionEvent(const CallDetectionEvent& event);
    /// Offers to take notes for `app`.
    void showCallPrompt(const CallApp& app);
    /// Starts the pending prompt's expiry, once; called each time the notch
    /// presents the prompt, so the time counts from its first presentation.
    virtual void scheduleCallPromptDismissal();
    /// Stops the pending prompt's expiry while the notch shows something
    /// else over it, so that a prompt nobody could see is never declined by
    /// its expiry; its next presentation starts the count again.
    void suspendCallPromptDismissal();
    /// Declines the pending prompt ("Not now", or its expiry): that
    /// application prompts again only after its call has ended and come back.
    virtual void dismissCallPrompt();
    /// Stops the recording of `meetingID` once its call has been gone for
    /// `callEndGrace`; the first scheduling counts.
    void scheduleAutoStop(const QUuid& meetingID);

    // Recording.

    /// Starts recording `app`'s call, or without one the active call whose
    /// name sorts first, or all system audio. The meeting is saved before
    /// any audio exists; the capture starts in the background, and a start
    /// that fails ends the recording again (`handleRecordingStartFailure`).
    virtual void startRecording(const std::optional<CallApp>& app);
    /// Stops the recording; its transcript and notes follow in the background.
    virtual void stopRecording();
    /// Stops the recording as the application ends: the meeting is saved as
    /// stopped, the capture's files are finished and the live transcript is
    /// taken, waiting at most `deadline` for both. A transcript that holds
    /// all the audio is saved and the audio goes, as after a stop, so the
    /// next launch only writes the notes; one that missed audio, or that
    /// does not come in time, leaves the files to the next launch's recovery.
    void stopRecordingForQuit(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    /// Adds a jot, trimmed, at its offset into the recording; false when
    /// nothing records or the text is blank. A jot the store does not take
    /// stays in the meeting, is saved with it and says why it is not yet.
    virtual bool addJot(const QString& text);
    /// Counts the elapsed seconds, one pass a second, and stops the
    /// recording at `maximumDuration`.
    void startTicker();
    void stopTicker();
    /// Ends the recording of `meetingID` whose capture could not start:
    /// the meeting fails with the session's description and its audio goes.
    /// A failure of a recording that no longer runs is ignored.
    void handleRecordingStartFailure(const QUuid& meetingID, const MeetingTranscriptionFailure& error);
    /// "Zoom call · 2:05 PM" for a call, "Meeting · 2:05 PM" for system
    /// audio: the start's hour and minute as the Meetings list shows them
    /// (`meetingTimeText`).
    static QString defaultTitle(const std::optional<QString>& sourceAppName, const QDateTime& startedAt);

    // Transcript and notes.

    /// Takes the stopped session's transcript, or failing that the saved
    /// files', saves it, removes the audio and writes the notes.
    void finishRecording(std::shared_ptr<MeetingRecordingSession> session, std::shared_ptr<Meeting> meeting,
                         const QUuid& meetingID, std::function<void()> done = {});
    /// Saves the transcript and then removes the meeting's audio; a failed
    /// save keeps the audio and answers false.
    bool saveTranscriptAndDiscardAudio(Meeting& meeting);
    /// Writes notes from the transcript and jots, or ends the meeting with
    /// its transcript only and the reason; either way it becomes the ready
    /// meeting.
    void generateNotes(std::shared_ptr<Meeting> meeting, std::function<void()> done = {});
    void markFailed(Meeting& meeting, const QString& reason);
    /// Makes the meeting the ready meeting of the notch's notice.
    void publishReady(Meeting& meeting);
    /// Writes the notes again for a finished meeting with a transcript or jots.
    /// While the notes model is unavailable the meeting is left as it is: a
    /// ready meeting keeps its notes and its state.
    void regenerateNotes(std::shared_ptr<Meeting> meeting);
    /// Reads whether the notes model can write notes now into
    /// `notesModelAvailability`; nothing without an engine.
    void refreshNotesModelAvailability();

    // Settings, permissions and the speech model.

    /// Turns meeting notes on, asks for both permissions, installs the speech
    /// model when it is missing, refreshes the status and starts detection.
    /// Meeting notes stay on whatever the answers.
    void enableMeetingNotes(std::function<void()> done = {});
    /// Turns meeting notes off (a running recording is stopped and still
    /// finished), stops detection and withdraws a pending prompt.
    void disableMeetingNotes();
    /// Reads the permissions, the speech model's status and the notes
    /// model's availability.
    void refreshStatus(std::function<void()> done = {});
    /// Reads the microphone from the system's capture authorisation and the
    /// system-audio answer last stored.
    virtual void refreshPermissions();
    void requestMicrophoneAccess(std::function<void()> done = {});
    void requestSystemAudioAccess(std::function<void()> done = {});
    /// Installs the speech model and reads its status again.
    void downloadSpeechAssets(std::function<void()> done = {});
    /// Writes the setting; turning it off withdraws a pending prompt.
    void setSuggestsOnCallStart(bool suggests);
    /// Switches one call application on or off; a running detector is
    /// restarted over the new set.
    void setCallApp(const QString& bundleID, bool isEnabled);

    // Interrupted meetings.

    /// Takes up every meeting that a quit or crash left recording,
    /// finishing its transcript or generating its notes: it transcribes the
    /// audio that was saved, writes notes from what was saved, or fails the
    /// meeting when nothing was. Runs once, when the store is attached.
    virtual void recoverInterruptedMeetings();
    /// The newest modification date of the meeting's audio files: when the
    /// capture last wrote them.
    static std::optional<QDateTime> latestAudioModificationDate(const QUuid& meetingID);
    void transcribeInterruptedMeeting(std::shared_ptr<Meeting> meeting, std::function<void()> done = {});

    // Meetings.

    /// Asks the main window for the Meetings page, with this meeting or the
    /// list; asking for the ready meeting clears the ready notice.
    void reviewMeeting(const std::optional<QUuid>& meetingID);
    /// Renames to the trimmed text; a blank text keeps the title.
    void renameMeeting(Meeting& meeting, const QString& title);
    /// Deletes the meeting, then its audio; the meeting being recorded stays.
    void deleteMeeting(const std::shared_ptr<Meeting>& meeting);
    /// Deletes every meeting but the one being recorded, then their audio.
    void deleteAllMeetings();
    /// Puts the meeting's Markdown on the pasteboard.
    bool copyMarkdown(const Meeting& meeting);
    /// Files "task (owner)" as an inbox to-do through `addToInbox`.
    bool addActionItemToInbox(const QString& task, const std::optional<QString>& owner);
    /// Takes the ready notice away.
    void clearReadyMeeting();
    /// The recorded call application's name; "Meeting" for system audio or
    /// when nothing records.
    QString recordingSourceName() const;

    /// Saves the context; a failure rolls back every unsaved change of the
    /// context and shows the save message. True without a context.
    bool saveContext();

signals:
    void recordingChanged();
    void elapsedSecondsChanged();
    void pendingCallPromptChanged();
    /// The ready meeting or its state changed.
    void readyMeetingChanged();
    void requestedMeetingIDChanged();
    /// Every review request, also one for the same meeting.
    void meetingReviewRequestChanged();
    void errorMessageChanged();
    void microphonePermissionChanged();
    void systemAudioPermissionChanged();
    void speechAssetStatusChanged();
    void notesModelAvailabilityChanged();
    void preparingChanged();
    void audioUnsavedChanged();
    void waitingMeetingsChanged();

protected:
    /// Calls `onStateChange` when it is set.
    void reportStateChange();
    void setRecording(const std::optional<ActiveMeetingRecording>& recording);
    void setPendingCallPrompt(const std::optional<CallApp>& app);

private:
    void setElapsedSeconds(qint64 seconds);
    void setMicrophonePermission(MeetingPermissionState state);
    void setSystemAudioPermission(MeetingPermissionState state);
    void setSpeechAssetStatus(const std::optional<MeetingSpeechAssetStatus>& status);
    void setNotesModelAvailability(const std::optional<MeetingNotesModelAvailability>& availability);
    void setPreparing(bool preparing);
    void setReadyMeeting(const std::optional<QUuid>& meetingID, const std::optional<MeetingState>& state);
    void clearPendingCallPrompt();
    /// One pass of the ticker.
    void tick();
    /// The running recording, ended: its session, its meeting (shown and
    /// saved as stopped, with its end) and its identifier.
    struct StoppedRecording {
        std::shared_ptr<MeetingRecordingSession> session;
        std::shared_ptr<Meeting> meeting;
        QUuid meetingID;
    };
    StoppedRecording endRecordingAsStopped();
    /// Why the running recording's files miss the audio that comes now.
    enum class AudioLoss { none, wantOfRoom, writeFailed };
    void setAudioLoss(AudioLoss loss);
    /// Shows the message of a change that is kept for a later save: it goes
    /// once the change is stored, unless another message replaced it.
    void showKeptChangeMessage(const QString& message);
    /// The rest of enabling, after the speech model was looked after.
    void finishEnabling(std::function<void()> done);

    std::shared_ptr<MeetingNotesPreferences> m_preferences;
    std::optional<ActiveMeetingRecording> m_recording;
    qint64 m_elapsedSeconds = 0;
    std::optional<CallApp> m_pendingCallPrompt;
    std::optional<QUuid> m_readyMeetingID;
    std::optional<MeetingState> m_readyMeetingState;
    std::optional<QUuid> m_requestedMeetingID;
    qint64 m_meetingReviewRequest = 0;
    std::optional<QString> m_errorMessage;
    /// The message shown is that of a change kept for a later save.
    bool m_errorMessageIsForKeptChange = false;
    MeetingPermissionState m_microphonePermission = MeetingPermissionState::notDetermined;
    MeetingPermissionState m_systemAudioPermission = MeetingPermissionState::notDetermined;
    std::optional<MeetingSpeechAssetStatus> m_speechAssetStatus;
    std::optional<MeetingNotesModelAvailability> m_notesModelAvailability;
    bool m_isPreparing = false;

    std::shared_ptr<MeetingNotesEngine> m_engine;
    ModelContext* m_modelContext = nullptr;
    /// The running recording's session and record; set and cleared with `m_recording`.
    std::shared_ptr<MeetingRecordingSession> m_session;
    std::shared_ptr<Meeting> m_activeMeeting;
    CancellableTask m_tickerTask;
    CancellableTask m_callEndTask;
    CancellableTask m_promptDismissTask;
    AudioLoss m_audioLoss = AudioLoss::none;
    QSet<CallApp> m_activeCallApps;
    QSet<QString> m_dismissedPromptBundleIDs;
    bool m_isDetecting = false;
    WallClock m_now;
    std::shared_ptr<CaptureDeviceAuthorizing> m_captureAuthorization;
    std::shared_ptr<Pasteboarding> m_pasteboard;
    /// After the fields they report to, so they end first.
    std::unique_ptr<MeetingFinisher> m_finisher;
    std::unique_ptr<InterruptedMeetingRecovery> m_recovery;
};

}  // namespace lirva
