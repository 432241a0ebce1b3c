/*
 * Runs meeting recordings from the offer to the hand-over of the finished session. Call events
 * raise a prompt or end a recording; startRecording stores a new meeting, then starts its session
 * and a one second ticker. The recording, its session and its meeting are set together and given
 * up together, whether the end comes from a stop, the time limit, a failed start or a quit.
 * Transcript and notes are then the finisher's work, which reports back through callbacks set in
 * the constructor. A model context has to be set before a recording can start, and
 * updateCallDetection has to run before call events are expected.
 */
#include "Meetings/MeetingNotesController.hpp"

#include "App/ObservedValue.hpp"
#include "Meetings/Capture/PulseAudioCaptureDeviceAuthorization.hpp"
#include "Meetings/InterruptedMeetingRecovery.hpp"
#include "Meetings/Meeting.hpp"
#include "Meetings/MeetingElapsedTime.hpp"
#include "Meetings/MeetingListDate.hpp"
#include "ObjectStore/ModelContext.hpp"
#include "Paths/AppPaths.hpp"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

namespace lirva {
namespace {

std::unique_ptr<DebounceTimer> makeTimer(const MeetingNotesController::Environment& environment)
{
    // Without a factory in the environment, each caller gets a main thread timer of its own.
    return environment.makeTimer ? environment.makeTimer() : std::make_unique<MainThreadDebounceTimer>();
}

MeetingPermissionState permissionState(CaptureAuthorizationStatus status)
{
    switch (status) {
    case CaptureAuthorizationStatus::notDetermined:
        return MeetingPermissionState::notDetermined;
    case CaptureAuthorizationStatus::restricted:
    case CaptureAuthorizationStatus::denied:
        return MeetingPermissionState::denied;
    case CaptureAuthorizationStatus::authorized:
        return MeetingPermissionState::granted;
    case CaptureAuthorizationStatus::noAudioServer:
        return MeetingPermissionState::noAudioServer;
    }
    // Reached by a value that no case names. The switch has no default label, so a compiler can
    // warn when an enumerator is added.
    return MeetingPermissionState::notDetermined;
}

/// Smallest display name first; the identifiers only make the order total.
bool offeredBefore(const CallApp& left, const CallApp& right)
{
    // The candidates come out of a QSet, whose iteration order is unspecified, so the choice among
    // apps of the same name would otherwise vary from run to run.
    return std::tie(left.displayName, left.bundleIdentifier, left.processIdentifier)
           < std::tie(right.displayName, right.bundleIdentifier, right.processIdentifier);
}

// Calling an empty std::function throws, so completions that may have been left out are run
// through here.
void finish(const std::function<void()>& done)
{
    if (done) {
        done();
    }
}

/// Seconds from `from` to `to`, to the millisecond.
double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    // 1500 ms gives 1.5. The result is negative when `to` is the earlier time, which happens when
    // the wall clock is set back during a recording.
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

}  // namespace

const QString MeetingNotesController::saveFailedMessage = QStringLiteral("Lirva couldn't save the meeting. Try again.");
const QString MeetingNotesController::speechModelEnableFailedMessage =
    QStringLiteral("The speech model couldn't be downloaded. Try again from Settings.");
const QString MeetingNotesController::speechModelDownloadFailedMessage =
    QStringLiteral("The speech model couldn't be downloaded. Check your connection and try again.");
const QString MeetingNotesController::microphoneRequiredMessage =
    QStringLiteral("Allow microphone access in Settings to take meeting notes.");
const QString MeetingNotesController::noAudioServerMessage =
    QStringLiteral("No audio server answers. Start PulseAudio or PipeWire to take meeting notes.");
const QString MeetingNotesController::recordingStartFailedPrefix =
    QStringLiteral("Meeting notes couldn't start recording: ");
const QString MeetingNotesController::recordingLimitMessage =
    QStringLiteral("Meeting notes stopped after 4 hours. Start a new recording to continue.");
const QString MeetingNotesController::copyFailedMessage =
    QStringLiteral("Lirva couldn't copy the meeting notes. Try again.");
const QString MeetingNotesController::actionItemFailedMessage =
    QStringLiteral("Lirva couldn't add that action item to Inbox. Try again.");
const QString MeetingNotesController::jotWaitingMessage =
    QStringLiteral("The disk is full. Your note is kept and saved when there's room.");
const QString MeetingNotesController::audioUnsavedMessage =
    QStringLiteral("The disk is full. Lirva isn't saving this meeting's audio until there's room.");
const QString MeetingNotesController::audioWriteFailedMessage =
    QStringLiteral("Lirva can't save this meeting's audio. The transcript still includes it.");
const QString MeetingNotesController::waitingForRoomMessage =
    QStringLiteral("Waiting for disk space. The meeting is saved when there's room.");
// The reasons belong to the classes that write them. Their definitions are
// in headers included above, so they are made before these copies.
const QString MeetingNotesController::noSpeechReason = MeetingFinisher::noSpeechReason;
const QString MeetingNotesController::notesFailedReason = MeetingFinisher::notesFailedReason;
const QString MeetingNotesController::transcriptionFailedReason = MeetingFinisher::transcriptionFailedReason;
const QString MeetingNotesController::interruptedTranscriptionFailedReason =
    InterruptedMeetingRecovery::interruptedTranscriptionFailedReason;
const QString MeetingNotesController::interruptedWithoutAudioReason =
    InterruptedMeetingRecovery::interruptedWithoutAudioReason;
const QString MeetingNotesController::unsavedEndReason = InterruptedMeetingRecovery::unsavedEndReason;

// MARK: - Creation and observed state

MeetingNotesController::MeetingNotesController(std::shared_ptr<MeetingNotesEngine> engine,
                                               std::shared_ptr<MeetingNotesPreferences> preferences,
                                               Environment environment, QObject* parent)
    : QObject(parent)
    , m_preferences(std::move(preferences))
    , m_engine(std::move(engine))
    , m_tickerTask(makeTimer(environment))
    , m_callEndTask(makeTimer(environment))
    , m_promptDismissTask(makeTimer(environment))
    , m_now(environment.now ? std::move(environment.now) : systemWallClock())
    , m_captureAuthorization(environment.captureAuthorization
                                 ? std::move(environment.captureAuthorization)
                                 : std::make_shared<PulseAudioCaptureDeviceAuthorization>())
    , m_pasteboard(std::move(environment.pasteboard))
{
    // These callbacks capture plain `this`, unlike those given to the engine further down: the
    // finisher is created here and held by this controller, while the engine is shared and can
    // outlive it.
    MeetingFinisher::Collaborators finishing;
    finishing.engine = m_engine;
    // The initializer list has moved other members out of the environment, but the timer factory
    // was left in place and can still be used here.
    finishing.retryTimer = makeTimer(environment);
    // Read when the finisher asks, so it gets the meeting being recorded at that moment, or null
    // when there is none.
    finishing.recordedMeeting = [this] { return m_activeMeeting; };
    finishing.onStateChange = [this] { reportStateChange(); };
    finishing.onNotesModelAvailability = [this](const MeetingNotesModelAvailability& availability) {
        setNotesModelAvailability(availability);
    };
    finishing.onReady = [this](const QUuid& meetingID, MeetingState state) { setReadyMeeting(meetingID, state); };
    // The message of a change kept for a later save goes once it is stored.
    finishing.onWaitingStored = [this] {
        // Other messages stay up: setErrorMessage drops the mark, so it is set only while the
        // message from showKeptChangeMessage is the current one.
        if (m_errorMessageIsForKeptChange) {
            setErrorMessage(std::nullopt);
        }
    };
    // Kept and saved again all the same; a full disk is told by the
    // meetings waiting for room instead.
    finishing.onSaveFailed = [this] { showKeptChangeMessage(saveFailedMessage); };
    finishing.onWaitingMeetingsChanged = [this] { emit waitingMeetingsChanged(); };
    m_finisher = std::make_unique<MeetingFinisher>(std::move(finishing));
    // The recovery works through this same finisher, so the finisher has to exist first. Its saves
    // through the function passed here go to saveContext and tell the user when they are refused.
    m_recovery = std::make_unique<InterruptedMeetingRecovery>(*m_finisher, [this] { return saveContext(); });

    if (m_engine && m_engine->callDetector) {
        m_engine->callDetector->onEvent = [weak = QPointer<MeetingNotesController>(this)](
                                              const CallDetectionEvent& event) {
            if (weak) {
                weak->handleCallDetectionEvent(event);
            }
        };
    }
    // Permission answers that come later (a check in the background, an
    // audio server that starts) are read again at once.
    const auto permissionsChanged = [weak = QPointer<MeetingNotesController>(this)] {
        if (weak) {
            weak->refreshPermissions();
        }
    };
    // One callback serves both sources, because refreshPermissions reads both permissions again
    // whichever of them reported.
    m_captureAuthorization->onChange = permissionsChanged;
    if (m_engine && m_engine->permissions) {
        m_engine->permissions->onChange = permissionsChanged;
    }
}

MeetingNotesController::~MeetingNotesController()
{
    // The detector may outlive this controller; it reports to nobody then.
    if (m_engine && m_engine->callDetector) {
        m_engine->callDetector->onEvent = nullptr;
    }
    m_captureAuthorization->onChange = nullptr;
    if (m_engine && m_engine->permissions) {
        m_engine->permissions->onChange = nullptr;
    }
}

void MeetingNotesController::reportStateChange()
{
    if (onStateChange) {
        onStateChange();
    }
}

void MeetingNotesController::setRecording(const std::optional<ActiveMeetingRecording>& recording)
{
    if (recording == m_recording) {
        return;
    }
    m_recording = recording;
    // The elapsed time goes back to 0 before recordingChanged is emitted, so a listener that reads
    // both does not find the time of a recording that has ended.
    if (!m_recording) {
        setElapsedSeconds(0);
    }
    emit recordingChanged();
}

void MeetingNotesController::setElapsedSeconds(qint64 seconds)
{
    setObserved(this, m_elapsedSeconds, seconds, &MeetingNotesController::elapsedSecondsChanged);
}

void MeetingNotesController::setPendingCallPrompt(const std::optional<CallApp>& app)
{
    setObserved(this, m_pendingCallPrompt, app, &MeetingNotesController::pendingCallPromptChanged);
}

void MeetingNotesController::setErrorMessage(const std::optional<QString>& message)
{
    m_errorMessageIsForKeptChange = false;
    setObserved(this, m_errorMessage, message, &MeetingNotesController::errorMessageChanged);
}

void MeetingNotesController::showKeptChangeMessage(const QString& message)
{
    // The order matters: setErrorMessage clears the mark, so the mark can only be set after it.
    setErrorMessage(message);
    m_errorMessageIsForKeptChange = true;
}

void MeetingNotesController::setRequestedMeetingID(const std::optional<QUuid>& meetingID)
{
    setObserved(this, m_requestedMeetingID, meetingID, &MeetingNotesController::requestedMeetingIDChanged);
}

void MeetingNotesController::setMicrophonePermission(MeetingPermissionState state)
{
    setObserved(this, m_microphonePermission, state, &MeetingNotesController::microphonePermissionChanged);
}

void MeetingNotesController::setSystemAudioPermission(MeetingPermissionState state)
{
    setObserved(this, m_systemAudioPermission, state, &MeetingNotesController::systemAudioPermissionChanged);
}

void MeetingNotesController::setSpeechAssetStatus(const std::optional<MeetingSpeechAssetStatus>& status)
{
    setObserved(this, m_speechAssetStatus, status, &MeetingNotesController::speechAssetStatusChanged);
}

void MeetingNotesController::setNotesModelAvailability(
    const std::optional<MeetingNotesModelAvailability>& availability)
{
    setObserved(this, m_notesModelAvailability, availability, &MeetingNotesController::notesModelAvailabilityChanged);
}

void MeetingNotesController::setPreparing(bool preparing)
{
    setObserved(this, m_isPreparing, preparing, &MeetingNotesController::preparingChanged);
}

void MeetingNotesController::setAudioLoss(AudioLoss loss)
{
    setObserved(this, m_audioLoss, loss, &MeetingNotesController::audioUnsavedChanged);
}

std::optional<QString> MeetingNotesController::audioNotice() const
{
    switch (m_audioLoss) {
    case AudioLoss::wantOfRoom:
        return audioUnsavedMessage;
    case AudioLoss::writeFailed:
        return audioWriteFailedMessage;
    case AudioLoss::none:
        break;
    }
    return std::nullopt;
}

std::optional<QString> MeetingNotesController::storageNotice() const
{
    // Audio being lost in the running recording comes before meetings that merely wait to be
    // stored, as just one notice is returned.
    if (auto notice = audioNotice()) {
        return notice;
    }
    if (!waitingMeetingIDs().isEmpty()) {
        return waitingForRoomMessage;
    }
    return std::nullopt;
}

void MeetingNotesController::setModelContext(ModelContext* context)
{
    if (context == m_modelContext) {
        return;
    }
    m_modelContext = context;
    // Meetings are inserted and removed through the context held here, but saved through the
    // finisher. Both have to point at the same context, or a save would miss those changes.
    m_finisher->setModelContext(context);
}

void MeetingNotesController::setReadyMeeting(const std::optional<QUuid>& meetingID,
                                             const std::optional<MeetingState>& state)
{
    // The same meeting in another state counts as a change and is announced again.
    if (meetingID == m_readyMeetingID && state == m_readyMeetingState) {
        return;
    }
    m_readyMeetingID = meetingID;
    m_readyMeetingState = state;
    emit readyMeetingChanged();
}

bool MeetingNotesController::saveContext()
{
    // Besides showing the message, a refused save returns false so that callers can stop before a
    // step that relies on it: startRecording then makes no session, and the delete methods leave
    // the audio where it is.
    if (m_finisher->saveContextQuietly()) {
        return true;
    }
    setErrorMessage(saveFailedMessage);
    return false;
}

// MARK: - Call detection, the call prompt and the auto-stop

void MeetingNotesController::updateCallDetection()
{
    if (!m_engine) {
        return;
    }
    const MeetingNotesPreferences& settings = *m_preferences;
    // Detection runs while meeting notes are on and at least one of its two uses is wanted. A
    // detector that is already running is left alone, with the app list it was started with, which
    // is why setCallApp stops it first.
    if (settings.isEnabled() && (settings.suggestsOnCallStart() || settings.autoStopsOnCallEnd())) {
        if (m_isDetecting) {
            return;
        }
        m_isDetecting = true;
        m_engine->callDetector->startMonitoring(settings.enabledCallAppBundleIDs());
    } else if (m_isDetecting) {
        stopCallDetection();
    }
}

void MeetingNotesController::stopCallDetection()
{
    if (!m_isDetecting) {
        return;
    }
    // What was learned from events belongs to one monitoring run, so the first event after a
    // restart treats the calls it reports as new. A waiting auto-stop goes too: without events,
    // nothing could call it off if the call came back.
    m_isDetecting = false;
    if (m_engine) {
        m_engine->callDetector->stopMonitoring();
    }
    m_activeCallApps.clear();
    m_dismissedPromptBundleIDs.clear();
    m_callEndTask.cancel();
}

// Compares the event with the active apps kept from the one before, then updates the prompt or,
// during a recording, the auto-stop. Apps are matched by bundle identifier, so a second process of
// an app that is already active is not new. With A active before and A and B in the event, only B
// is new.
void MeetingNotesController::handleCallDetectionEvent(const CallDetectionEvent& event)
{
    const QSet<QString> enabled = m_preferences->enabledCallAppBundleIDs();
    QSet<CallApp> active;
    QSet<QString> activeIDs;
    for (const CallApp& app : event.activeCallApps) {
        // The enabled apps are read from the preferences for each event, so an app switched off
        // since monitoring began is ignored here.
        if (enabled.contains(app.bundleIdentifier)) {
            active.insert(app);
            activeIDs.insert(app.bundleIdentifier);
        }
    }

    QSet<QString> previousIDs;
    for (const CallApp& app : std::as_const(m_activeCallApps)) {
        previousIDs.insert(app.bundleIdentifier);
    }
    std::vector<CallApp> newApps;
    for (const CallApp& app : std::as_const(active)) {
        if (!previousIDs.contains(app.bundleIdentifier)) {
            newApps.push_back(app);
        }
    }

    // Stored before any observer is told, so a recording started in answer to the state change
    // already finds the current calls.
    m_activeCallApps = active;
    // A dismissal lasts as long as the app's call. Once the app is no longer active its mark goes,
    // and its next call is offered again.
    m_dismissedPromptBundleIDs.intersect(activeIDs);

    if (!m_recording) {
        if (m_pendingCallPrompt && !activeIDs.contains(m_pendingCallPrompt->bundleIdentifier)) {
            // The call ended before anyone answered: withdrawn, not declined.
            clearPendingCallPrompt();
            reportStateChange();
        }
        // Candidates are the apps that became active with this event. One that was active before,
        // for example during a recording that has since ended, is not offered late, and a prompt
        // already showing is not replaced.
        if (m_preferences->suggestsOnCallStart() && !m_pendingCallPrompt) {
            std::erase_if(newApps,
                          [&](const CallApp& app) { return m_dismissedPromptBundleIDs.contains(app.bundleIdentifier); });
            if (!newApps.empty()) {
                showCallPrompt(*std::min_element(newApps.cbegin(), newApps.cend(), offeredBefore));
            }
        }
    }

    // Only the app the recording was started for matters here; other calls may come and go. If it
    // returns within the grace time the waiting stop is cancelled, so a short drop does not end
    // the recording.
    if (m_recording && m_recording->autoStops && m_recording->sourceApp) {
        if (activeIDs.contains(m_recording->sourceApp->bundleIdentifier)) {
            m_callEndTask.cancel();
        } else {
            scheduleAutoStop(m_recording->meetingID);
        }
    }
}

void MeetingNotesController::showCallPrompt(const CallApp& app)
{
    setPendingCallPrompt(app);
    // No dismissal is started here; that takes a call to scheduleCallPromptDismissal. The cancel
    // makes sure a wait left from an earlier prompt does not keep the new one from getting its
    // own.
    m_promptDismissTask.cancel();
    reportStateChange();
}

void MeetingNotesController::scheduleCallPromptDismissal()
{
    // Repeated calls do not extend a wait that is already running. After
    // suspendCallPromptDismissal has cancelled it, the next call starts the full promptDuration
    // again.
    if (!m_pendingCallPrompt || m_promptDismissTask.isPresent()) {
        return;
    }
    m_promptDismissTask.start(promptDuration,
                              [weak = QPointer<MeetingNotesController>(this), offered = *m_pendingCallPrompt] {
                                  // The prompt is compared with the one the wait began for, so a
                                  // different offer showing by now is not dismissed in its place.
                                  // Running out of time counts as declining, because it goes
                                  // through dismissCallPrompt.
                                  if (weak && weak->m_pendingCallPrompt == offered) {
                                      weak->dismissCallPrompt();
                                  }
                              });
}

void MeetingNotesController::suspendCallPromptDismissal()
{
    m_promptDismissTask.cancel();
}

void MeetingNotesController::dismissCallPrompt()
{
    if (!m_pendingCallPrompt) {
        return;
    }
    // The mark has to be set while the prompt is still there to read; clearing it empties the
    // field. It keeps the app from being offered again during the same call.
    m_dismissedPromptBundleIDs.insert(m_pendingCallPrompt->bundleIdentifier);
    clearPendingCallPrompt();
    reportStateChange();
}

// Takes the prompt down without marking its app as declined. It does not report the state change,
// which is left to the callers.
void MeetingNotesController::clearPendingCallPrompt()
{
    m_promptDismissTask.cancel();
    setPendingCallPrompt(std::nullopt);
}

void MeetingNotesController::scheduleAutoStop(const QUuid& meetingID)
{
    // Events can keep arriving while the call is gone. The wait begun by the first of them counts,
    // so later ones do not push the stop back.
    if (m_callEndTask.isPresent()) {
        return;
    }
    m_callEndTask.start(callEndGrace, [weak = QPointer<MeetingNotesController>(this), meetingID] {
        if (!weak) {
            return;
        }
        // The wait is over either way: a task left in the field would hold
        // off the auto-stop of every later recording.
        weak->m_callEndTask.cancel();
        // The identifier was captured when the wait began. If another recording has started since,
        // it does not match and goes on.
        if (weak->m_recording && weak->m_recording->meetingID == meetingID) {
            weak->stopRecording();
        }
    });
}

// MARK: - Recording

QString MeetingNotesController::defaultTitle(const std::optional<QString>& sourceAppName, const QDateTime& startedAt)
{
    // The same time as the Meetings list gives beside the title.
    const QString time = meetingTimeText(startedAt);
    // A source named "Demo" gives a title that begins "Demo call · "; without a source it begins
    // "Meeting · ".
    if (sourceAppName) {
        return *sourceAppName + QStringLiteral(" call \u00B7 ") + time;
    }
    return QStringLiteral("Meeting \u00B7 ") + time;
}

void MeetingNotesController::startRecording(const std::optional<CallApp>& app)
{
    // One recording runs at a time, and without a model context there is nowhere to store the
    // meeting. These cases return without a message.
    if (!m_engine || !m_preferences->isEnabled() || m_recording || !m_modelContext) {
        return;
    }

    std::optional<CallApp> source = app;
    // A start that names no app takes the first active call in the order the prompt uses. With no
    // active call the source stays empty, and the session captures the system audio instead.
    if (!source && !m_activeCallApps.isEmpty()) {
        source = *std::min_element(m_activeCallApps.cbegin(), m_activeCallApps.cend(), offeredBefore);
    }

    // Read again here because access can change at any time. The check comes before anything is
    // inserted, so a refusal leaves no meeting behind; a permission not asked for yet is refused
    // as well.
    refreshPermissions();
    if (m_microphonePermission != MeetingPermissionState::granted) {
        setErrorMessage(m_microphonePermission == MeetingPermissionState::noAudioServer ? noAudioServerMessage
                                                                                        : microphoneRequiredMessage);
        return;
    }

    // The clock is read once, so the title, the stored meeting and the elapsed time all count from
    // the same moment.
    const QDateTime startedAt = m_now();
    const std::optional<QString> sourceName = source ? std::optional(source->displayName) : std::nullopt;
    // Fixed for this recording at its start; a later change of the preference does not alter the
    // flag. Without a source there is no call whose end could stop it.
    const bool autoStops = source.has_value() && m_preferences->autoStopsOnCallEnd();
    const QUuid meetingID = QUuid::createUuid();
    auto meeting = Meeting::make(meetingID, defaultTitle(sourceName, startedAt),
                                 source ? std::optional(source->bundleIdentifier) : std::nullopt, sourceName,
                                 startedAt, MeetingState::recording, autoStops);
    m_modelContext->insert(meeting);
    // The meeting exists before any audio does; a failed save leaves nothing.
    if (!saveContext()) {
        return;
    }

    auto session = m_engine->transcription->makeSession(
        meetingID, source ? MeetingCaptureTarget::of(*source) : MeetingCaptureTarget::systemAudio());
    // The session, the meeting and the recording are in place before start is called. The failure
    // handler ignores an error when it finds no matching recording, so a start that failed at once
    // would otherwise go unnoticed.
    m_session = session;
    m_activeMeeting = meeting;
    setRecording(ActiveMeetingRecording{meetingID, startedAt, source, autoStops, 0});

    setElapsedSeconds(0);
    setErrorMessage(std::nullopt);
    clearPendingCallPrompt();

    startTicker();
    reportStateChange();

    // The recording shows as running while the capture starts.
    session->start([weak = QPointer<MeetingNotesController>(this),
                    meetingID](MeetingRecordingSession::StartResult result) {
        if (!result && weak) {
            weak->handleRecordingStartFailure(meetingID, result.error());
        }
    });
}

void MeetingNotesController::handleRecordingStartFailure(const QUuid& meetingID,
                                                         const MeetingTranscriptionFailure& error)
{
    // A start that lost to a stop, or one of an older recording, is no failure of this one.
    if (!m_recording || m_recording->meetingID != meetingID || !m_activeMeeting) {
        return;
    }
    // Both are taken out of their fields before setRecording emits its signal, so a listener that
    // asks for a stop or adds a jot finds no recording and changes nothing.
    std::shared_ptr<MeetingRecordingSession> session = std::exchange(m_session, nullptr);
    std::shared_ptr<Meeting> meeting = std::exchange(m_activeMeeting, nullptr);
    setRecording(std::nullopt);
    stopTicker();
    // A call that ended while the capture started left its auto-stop here;
    // kept, it would hold off the auto-stop of the next recording.
    m_callEndTask.cancel();

    // The end is set before markFailed so that the save made there includes it.
    meeting->endedAt = m_now();
    markFailed(*meeting, error.description());
    // After the save: why the recording ended matters more than a save
    // that is kept and tried again.
    setErrorMessage(recordingStartFailedPrefix + error.description());

    // The folder goes once the session has let go of its files.
    const auto removeAudio = [meetingID] { Meeting::deleteRecordingDirectory(meetingID); };
    if (session) {
        session->cancel(removeAudio);
    } else {
        removeAudio();
    }
}

void MeetingNotesController::startTicker()
{
    // This arms a single pass. tick starts the next one itself at its end, so a pass that returns
    // early also ends the chain.
    m_tickerTask.cancel();
    // Each pass waits one second from its own end, so the passes drift by
    // the time each takes; the elapsed time is read from the wall clock.
    m_tickerTask.start(std::chrono::seconds(1), [weak = QPointer<MeetingNotesController>(this)] {
        if (weak) {
            weak->tick();
        }
    });
}

void MeetingNotesController::tick()
{
    if (!m_recording) {
        m_tickerTask.cancel();
        return;
    }
    const double seconds = secondsBetween(m_recording->startedAt, m_now());
    // Cut to whole seconds and held at 0 or above: 61.9 shows 61, 0.4 shows 0, and -3, after the
    // clock was set back, shows 0 as well.
    const double whole = std::trunc(seconds);
    const qint64 elapsed = whole >= 1 ? static_cast<qint64>(whole) : 0;

    // Taken before setElapsedSeconds replaces the old value, which the comparison below needs.
    const qsizetype widthBefore = formatMeetingElapsedTime(static_cast<double>(m_elapsedSeconds)).size();
    setElapsedSeconds(elapsed);
    // Asked on each pass, so the notice changes with the session's answer and goes away on the
    // first pass that finds 0 again. Having no session counts as no loss.
    const int writeError = m_session ? m_session->audioWriteError() : 0;
    setAudioLoss(writeError == 0                   ? AudioLoss::none
                 : paths::isWantOfRoom(writeError) ? AudioLoss::wantOfRoom
                                                   : AudioLoss::writeFailed);
    // The notch sizes its recording wing by the text: it follows only when
    // the text changes its length (once, at the first hour).
    if (formatMeetingElapsedTime(static_cast<double>(elapsed)).size() != widthBefore) {
        reportStateChange();
    }

    // Compares the time with its fraction, not the shown whole seconds. As it is checked once per
    // pass, the stop can come about a second after the limit.
    if (seconds >= maximumDuration) {
        stopRecording();
        // After the stop, which does not clear it, so the message stays.
        setErrorMessage(recordingLimitMessage);
        return;
    }
    startTicker();
}

void MeetingNotesController::stopTicker()
{
    m_tickerTask.cancel();
    setElapsedSeconds(0);
    // The audio notice speaks of the running recording, so it must not outlast it.
    setAudioLoss(AudioLoss::none);
}

bool MeetingNotesController::addJot(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Text of nothing but white space is refused like a jot without a recording, so no empty jot
    // is stored or counted.
    if (!m_recording || !m_activeMeeting || trimmed.isEmpty()) {
        return false;
    }
    // The jot's place in the meeting in seconds from its start, with milliseconds kept: one
    // written 2500 ms in gets 2.5.
    const double offset = secondsBetween(m_recording->startedAt, m_now());
    // The jots are read out as a list, extended and written back whole; appending to this copy
    // alone would not change the meeting.
    std::vector<MeetingJot> jots = m_activeMeeting->jots();
    jots.push_back(MeetingJot{trimmed, offset});
    if (!m_activeMeeting->setJots(jots)) {
        m_activeMeeting->jotsData = QByteArray();
    }
    // A jot the store does not take stays in the meeting and is saved with
    // it. A full disk says so here; any other refusal the finisher has told
    // as a failed save.
    if (!m_finisher->saveMeeting(*m_activeMeeting) && m_finisher->lastRefusalWasForWantOfRoom()) {
        showKeptChangeMessage(jotWaitingMessage);
    }
    // Checked again because the save and its message can run callbacks, and one of them may have
    // ended the recording.
    if (m_recording) {
        ++m_recording->jotCount;
        emit recordingChanged();
    }
    // True even when the store refused the save, since the jot is already held by the meeting.
    return true;
}

// The ending shared by a normal stop and a stop for quitting. The caller must have checked that
// recording, meeting and session are there, because they are used here without a check.
MeetingNotesController::StoppedRecording MeetingNotesController::endRecordingAsStopped()
{
    // Braced initializers run in order, and the identifier is copied here because setRecording
    // empties m_recording on the next line.
    StoppedRecording stopped{std::exchange(m_session, nullptr), std::exchange(m_activeMeeting, nullptr),
                             m_recording->meetingID};
    setRecording(std::nullopt);
    stopTicker();
    m_callEndTask.cancel();

    Meeting& meeting = *stopped.meeting;
    meeting.endedAt = m_now();
    MeetingFinisher::setState(meeting, MeetingState::finishingTranscript);
    // Nothing to try again: the recording has stopped either way. A failed
    // save leaves the meeting showing its end, not "recording" with a
    // duration that grows with the clock; the transcript's save stores it,
    // or the next launch finds it recording and recovers it alike.
    m_finisher->saveEnding(meeting);
    reportStateChange();
    return stopped;
}

void MeetingNotesController::stopRecording()
{
    // The first stop empties these fields, so a second one does nothing. That lets the user's
    // stop, the call's end and the time limit fall together without finishing a meeting twice.
    if (!m_recording || !m_activeMeeting || !m_session) {
        return;
    }
    StoppedRecording stopped = endRecordingAsStopped();
    // Session and meeting are moved on and the controller keeps neither, so a new recording can
    // start while this one is still being finished.
    finishRecording(std::move(stopped.session), std::move(stopped.meeting), stopped.meetingID);
}

void MeetingNotesController::stopRecordingForQuit(std::chrono::milliseconds deadline)
{
    if (!m_recording || !m_activeMeeting || !m_session) {
        return;
    }
    // Saved as a stop saves it: without a transcript, the next launch
    // transcribes the files.
    StoppedRecording stopped = endRecordingAsStopped();

    // Goes to the finisher with a deadline, not through finishRecording, which has no time limit
    // to pass on.
    m_finisher->finishBeforeQuit(std::move(stopped.session), std::move(stopped.meeting), deadline);
}

// MARK: - Transcript and notes

void MeetingNotesController::finishRecording(std::shared_ptr<MeetingRecordingSession> session,
                                             std::shared_ptr<Meeting> meeting, const QUuid& meetingID,
                                             std::function<void()> done)
{
    // This and the next methods only pass the work on. What comes of it returns through the
    // callbacks set in the constructor, such as setReadyMeeting and reportStateChange.
    m_finisher->finishRecording(std::move(session), std::move(meeting), meetingID, std::move(done));
}

bool MeetingNotesController::saveTranscriptAndDiscardAudio(Meeting& meeting)
{
    return m_finisher->saveTranscriptAndDiscardAudio(meeting);
}

void MeetingNotesController::generateNotes(std::shared_ptr<Meeting> meeting, std::function<void()> done)
{
    m_finisher->generateNotes(std::move(meeting), std::move(done));
}

void MeetingNotesController::markFailed(Meeting& meeting, const QString& reason)
{
    m_finisher->markFailed(meeting, reason);
}

void MeetingNotesController::publishReady(Meeting& meeting)
{
    m_finisher->publishReady(meeting);
}

void MeetingNotesController::regenerateNotes(std::shared_ptr<Meeting> meeting)
{
    m_finisher->regenerateNotes(std::move(meeting));
}

void MeetingNotesController::refreshNotesModelAvailability()
{
    if (m_engine) {
        setNotesModelAvailability(m_engine->notesGenerator->availability());
    }
}

// MARK: - Interrupted meetings

std::optional<QDateTime> MeetingNotesController::latestAudioModificationDate(const QUuid& meetingID)
{
    return InterruptedMeetingRecovery::latestAudioModificationDate(meetingID);
}

void MeetingNotesController::recoverInterruptedMeetings()
{
    m_recovery->recoverInterruptedMeetings();
}

void MeetingNotesController::transcribeInterruptedMeeting(std::shared_ptr<Meeting> meeting, std::function<void()> done)
{
    m_recovery->transcribeInterruptedMeeting(std::move(meeting), std::move(done));
}

// MARK: - Settings, permissions and the speech model

void MeetingNotesController::enableMeetingNotes(std::function<void()> done)
{
    if (!m_engine) {
        finish(done);
        return;
    }
    // Switched on before any permission is answered, so the setting stays on even when access is
    // refused. Preparing then lasts until finishEnabling ends it.
    m_preferences->setEnabled(true);
    setPreparing(true);

    const QPointer<MeetingNotesController> weak(this);
    // The steps run one after another, each from the callback of the one before: microphone,
    // system audio, speech model status and, if needed, the download. A refused permission is
    // recorded but does not break the chain. The callbacks share ownership of the engine but hold
    // this controller weakly; if it is gone, the chain ends there and `done` is not called.
    const std::shared_ptr<MeetingNotesEngine> engine = m_engine;
    engine->permissions->requestMicrophoneAccess([weak, engine, done](MeetingPermissionState microphone) {
        if (!weak) {
            return;
        }
        weak->setMicrophonePermission(microphone);
        engine->permissions->requestSystemAudioAccess([weak, engine, done](MeetingPermissionState systemAudio) {
            if (!weak) {
                return;
            }
            weak->setSystemAudioPermission(systemAudio);
            engine->transcription->speechAssetStatus([weak, engine, done](MeetingSpeechAssetStatus status) {
                if (!weak) {
                    return;
                }
                // Only a model that is not installed leads to a download; with any other status
                // enabling goes straight to its last step.
                if (status != MeetingSpeechAssetStatus::notInstalled) {
                    weak->finishEnabling(done);
                    return;
                }
                engine->transcription->installSpeechAssets(
                    [weak, done](MeetingTranscriptionProviding::InstallResult installed) {
                        if (!weak) {
                            return;
                        }
                        // A successful install leaves an earlier message alone.
                        if (!installed) {
                            weak->setErrorMessage(speechModelEnableFailedMessage);
                        }
                        // Runs after a failed download too, so that preparing ends and `done` is
                        // called with the error message on show.
                        weak->finishEnabling(done);
                    });
            });
        });
    });
}

void MeetingNotesController::finishEnabling(std::function<void()> done)
{
    refreshStatus([weak = QPointer<MeetingNotesController>(this), done] {
        if (!weak) {
            return;
        }
        // Detection starts only after the status has been read again, and preparing ends last, so
        // a view that waits for it finds the new permissions and model status in place.
        weak->updateCallDetection();
        weak->reportStateChange();
        weak->setPreparing(false);
        finish(done);
    });
}

void MeetingNotesController::disableMeetingNotes()
{
    // A running recording ends as in a normal stop, so what was captured so far still goes to the
    // finisher.
    if (m_recording) {
        stopRecording();
    }
    m_preferences->setEnabled(false);
    stopCallDetection();
    clearPendingCallPrompt();
    reportStateChange();
}

void MeetingNotesController::refreshStatus(std::function<void()> done)
{
    if (!m_engine) {
        finish(done);
        return;
    }
    // The permissions are updated before this method returns; the speech model status and the
    // notes model availability follow in the callback.
    refreshPermissions();
    const std::shared_ptr<MeetingNotesEngine> engine = m_engine;
    engine->transcription->speechAssetStatus(
        [weak = QPointer<MeetingNotesController>(this), engine, done](MeetingSpeechAssetStatus status) {
            if (!weak) {
                return;
            }
            weak->setSpeechAssetStatus(status);
            weak->setNotesModelAvailability(engine->notesGenerator->availability());
            finish(done);
        });
}

void MeetingNotesController::refreshPermissions()
{
    if (!m_engine) {
        return;
    }
    // The two permissions come from different places: the microphone's from the capture
    // authorization, the system audio's from the engine.
    setMicrophonePermission(permissionState(m_captureAuthorization->audioAuthorizationStatus()));
    setSystemAudioPermission(m_engine->permissions->systemAudioPermission());
}

void MeetingNotesController::requestMicrophoneAccess(std::function<void()> done)
{
    if (!m_engine) {
        // With no engine there is nothing to ask, but the completion still runs so that a caller
        // waiting for it can go on.
        finish(done);
        return;
    }
    m_engine->permissions->requestMicrophoneAccess(
        [weak = QPointer<MeetingNotesController>(this), done](MeetingPermissionState state) {
            if (weak) {
                weak->setMicrophonePermission(state);
                finish(done);
            }
        });
}

void MeetingNotesController::requestSystemAudioAccess(std::function<void()> done)
{
    if (!m_engine) {
        finish(done);
        return;
    }
    m_engine->permissions->requestSystemAudioAccess(
        [weak = QPointer<MeetingNotesController>(this), done](MeetingPermissionState state) {
            if (weak) {
                weak->setSystemAudioPermission(state);
                finish(done);
            }
        });
}

void MeetingNotesController::downloadSpeechAssets(std::function<void()> done)
{
    if (!m_engine) {
        finish(done);
        return;
    }
    setPreparing(true);
    const QPointer<MeetingNotesController> weak(this);
    const std::shared_ptr<MeetingNotesEngine> engine = m_engine;
    engine->transcription->installSpeechAssets([weak, engine, done](MeetingTranscriptionProviding::InstallResult installed) {
        if (!weak) {
            return;
        }
        // Unlike enabling, a success here also clears the message, so the text of an earlier
        // failed attempt goes.
        weak->setErrorMessage(installed ? std::nullopt : std::optional(speechModelDownloadFailedMessage));
        // The status is asked for after a failed download too, so the one shown is the provider's
        // own answer. Preparing ends only once that answer is in.
        engine->transcription->speechAssetStatus([weak, done](MeetingSpeechAssetStatus status) {
            if (!weak) {
                return;
            }
            weak->setSpeechAssetStatus(status);
            weak->setPreparing(false);
            finish(done);
        });
    });
}

void MeetingNotesController::setSuggestsOnCallStart(bool suggests)
{
    m_preferences->setSuggestsOnCallStart(suggests);
    // Worked out before the prompt is cleared, since afterwards there is no telling whether one
    // was showing.
    const bool withdrawsPrompt = !suggests && m_pendingCallPrompt.has_value();
    if (!suggests) {
        clearPendingCallPrompt();
    }
    // Can start or stop the detector: with suggestions switched off it keeps running only if
    // auto-stop still needs it.
    updateCallDetection();
    // The notch would otherwise keep showing a prompt that no longer exists.
    if (withdrawsPrompt) {
        reportStateChange();
    }
}

void MeetingNotesController::setCallApp(const QString& bundleID, bool isEnabled)
{
    // The preference records which apps are disabled, hence the negation.
    m_preferences->setCallAppDisabled(bundleID, !isEnabled);
    if (m_isDetecting) {
        // The detector got its app list when monitoring started, and updateCallDetection returns
        // early while it runs, so a new list needs a stop first. The stop also forgets active
        // calls and dismissals, so a call in progress counts as new at the next event.
        stopCallDetection();
        updateCallDetection();
    }
}

// MARK: - Meetings

void MeetingNotesController::reviewMeeting(const std::optional<QUuid>& meetingID)
{
    setRequestedMeetingID(meetingID);
    // The count makes a repeated request visible: asking for the same meeting twice leaves the
    // requested identifier as it was, but still raises the count and emits the signal.
    ++m_meetingReviewRequest;
    emit meetingReviewRequestChanged();
    // Opening the meeting that was announced as ready answers the announcement, so it is taken
    // down. Another meeting's announcement stays.
    if (meetingID == m_readyMeetingID) {
        setReadyMeeting(std::nullopt, std::nullopt);
        reportStateChange();
    }
}

void MeetingNotesController::renameMeeting(Meeting& meeting, const QString& title)
{
    const QString trimmed = title.trimmed();
    // A blank title is ignored and the meeting keeps the one it has.
    if (trimmed.isEmpty()) {
        return;
    }
    meeting.title = trimmed;
    saveContext();
}

void MeetingNotesController::deleteMeeting(const std::shared_ptr<Meeting>& meeting)
{
    if (!meeting) {
        return;
    }
    // Copied now because the audio folder and the ready mark are looked up by it after the meeting
    // has been removed.
    const QUuid meetingID = meeting->id;
    // The meeting being recorded cannot be deleted: its session is still at work, and the stop
    // will need the meeting.
    if (m_recording && m_recording->meetingID == meetingID) {
        return;
    }
    if (m_modelContext) {
        m_modelContext->remove(meeting);
    }
    // The audio goes only with a saved deletion: a failed save brings the
    // meeting back, and its audio with it.
    if (!saveContext()) {
        return;
    }
    // The meeting is gone as asked; audio left behind is named.
    if (auto leftover = Meeting::deleteRecordingDirectory(meetingID)) {
        setErrorMessage(QStringLiteral("Lirva deleted the meeting but couldn't remove all of its audio. ") + *leftover);
    }
    if (m_readyMeetingID == meetingID) {
        setReadyMeeting(std::nullopt, std::nullopt);
    }
}

void MeetingNotesController::deleteAllMeetings()
{
    if (!m_modelContext) {
        return;
    }
    auto fetched = m_modelContext->fetch<Meeting>();
    const std::vector<std::shared_ptr<Meeting>> meetings =
        fetched ? std::move(*fetched) : std::vector<std::shared_ptr<Meeting>>{};
    std::vector<QUuid> deleted;
    for (const std::shared_ptr<Meeting>& meeting : meetings) {
        if (m_recording && m_recording->meetingID == meeting->id.get()) {
            continue;
        }
        // The identifiers are collected because the folders are removed only after the one save
        // that covers all the deletions. If it is refused, no audio is touched.
        deleted.push_back(meeting->id);
        m_modelContext->remove(meeting);
    }
    if (!saveContext()) {
        return;
    }
    std::optional<QString> leftover;
    for (const QUuid& meetingID : deleted) {
        auto problem = Meeting::deleteRecordingDirectory(meetingID);
        // Only the first problem is kept for the message, but the loop goes on, so one folder that
        // cannot be removed does not keep the others.
        if (problem && !leftover) {
            leftover = std::move(problem);
        }
    }
    if (leftover) {
        setErrorMessage(QStringLiteral("Lirva deleted the meetings but couldn't remove all of their audio. ")
                        + *leftover);
    }
    setReadyMeeting(std::nullopt, std::nullopt);
}

bool MeetingNotesController::copyMarkdown(const Meeting& meeting)
{
    // Stays false without a pasteboard, so that case ends in the same message as a refused copy.
    bool copied = false;
    if (m_pasteboard) {
        m_pasteboard->clearContents();
        copied = m_pasteboard->setString(meeting.markdown());
    }
    setErrorMessage(copied ? std::nullopt : std::optional(copyFailedMessage));
    return copied;
}

bool MeetingNotesController::addActionItemToInbox(const QString& task, const std::optional<QString>& owner)
{
    // Task "Send report" with owner "Ana" gives "Send report (Ana)", the form
    // actionItemsFromMarkdown documents for a line with an owner.
    const QString text = owner ? task + QStringLiteral(" (") + *owner + QStringLiteral(")") : task;
    // The hook may be unset; that is reported like a refusal by the Inbox.
    if (addToInbox && addToInbox(text)) {
        setErrorMessage(std::nullopt);
        return true;
    }
    setErrorMessage(actionItemFailedMessage);
    return false;
}

void MeetingNotesController::clearReadyMeeting()
{
    setReadyMeeting(std::nullopt, std::nullopt);
    reportStateChange();
}

QString MeetingNotesController::recordingSourceName() const
{
    if (m_recording && m_recording->sourceApp) {
        return m_recording->sourceApp->displayName;
    }
    return QStringLiteral("Meeting");
}

}  // namespace lirva
