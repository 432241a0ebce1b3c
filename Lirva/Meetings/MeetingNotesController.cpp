#include "Meetings/MeetingNotesController.hpp"

#include "App/ObservedValue.hpp"
#include "Meetings/Capture/PulseAudioCaptureDeviceAuthorization.hpp"
#include "Meetings/Meeting.hpp"
#include "Meetings/MeetingElapsedTime.hpp"
#include "Meetings/MeetingListDate.hpp"
#include "ObjectStore/ModelContext.hpp"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

namespace lirva {
namespace {

std::unique_ptr<DebounceTimer> makeTimer(const MeetingNotesController::Environment& environment)
{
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
    return MeetingPermissionState::notDetermined;
}

/// Smallest display name first; the identifiers only make the order total.
bool offeredBefore(const CallApp& left, const CallApp& right)
{
    return std::tie(left.displayName, left.bundleIdentifier, left.processIdentifier)
           < std::tie(right.displayName, right.bundleIdentifier, right.processIdentifier);
}

void finish(const std::function<void()>& done)
{
    if (done) {
        done();
    }
}

void setState(Meeting& meeting, MeetingState state)
{
    meeting.stateRawValue = rawValue(state);
}

/// The meeting's audio folder as the transcription service takes it; the
/// null identifier has none, which the service reports as no audio.
QString audioFolder(const QUuid& meetingID)
{
    return Meeting::recordingDirectory(meetingID).value_or(QString());
}

/// The meeting with this identifier in `context`; none when it is not there.
std::shared_ptr<Meeting> fetchMeeting(ModelContext* context, const QUuid& id)
{
    if (!context) {
        return nullptr;
    }
    FetchDescriptor<Meeting> descriptor;
    descriptor.predicate = Meeting::withID(id);
    const auto found = context->fetch(descriptor);
    return found && !found->empty() ? found->front() : nullptr;
}

/// Seconds from `from` to `to`, to the millisecond.
double secondsBetween(const QDateTime& from, const QDateTime& to)
{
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
const QString MeetingNotesController::waitingForRoomMessage =
    QStringLiteral("Waiting for disk space. The meeting is saved when there's room.");
const QString MeetingNotesController::noSpeechReason = QStringLiteral("No speech was detected.");
const QString MeetingNotesController::notesFailedReason = QStringLiteral("Notes couldn't be generated. Try again.");
const QString MeetingNotesController::transcriptionFailedReason =
    QStringLiteral("The recording couldn't be transcribed.");
const QString MeetingNotesController::interruptedTranscriptionFailedReason =
    QStringLiteral("The interrupted recording couldn't be transcribed.");
const QString MeetingNotesController::interruptedWithoutAudioReason =
    QStringLiteral("The recording was interrupted before any audio was saved.");
const QString MeetingNotesController::unsavedEndReason =
    QStringLiteral("Lirva couldn't save this meeting. It will be finished the next time Lirva opens.");

// MARK: - Timed tasks

MeetingNotesController::TimedTask::TimedTask(std::unique_ptr<DebounceTimer> timer)
    : m_timer(std::move(timer))
{
}

void MeetingNotesController::TimedTask::start(std::chrono::nanoseconds delay, std::function<void()> work)
{
    m_timer->cancel();
    const quint64 started = ++*m_generation;
    m_isPresent = true;
    m_timer->start(delay, [generation = std::weak_ptr<quint64>(m_generation), started, work = std::move(work)] {
        // A cancel may come after the wait has ended but before this runs.
        if (const auto current = generation.lock(); current && *current == started) {
            work();
        }
    });
}

void MeetingNotesController::TimedTask::cancel()
{
    ++*m_generation;
    m_isPresent = false;
    m_timer->cancel();
}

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
    , m_unsavedEndTask(makeTimer(environment))
    , m_now(environment.now ? std::move(environment.now) : systemWallClock())
    , m_captureAuthorization(environment.captureAuthorization
                                 ? std::move(environment.captureAuthorization)
                                 : std::make_shared<PulseAudioCaptureDeviceAuthorization>())
    , m_pasteboard(std::move(environment.pasteboard))
{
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
    setObserved(this, m_errorMessage, message, &MeetingNotesController::errorMessageChanged);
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

void MeetingNotesController::setAudioUnsaved(bool unsaved)
{
    setObserved(this, m_isAudioUnsaved, unsaved, &MeetingNotesController::audioUnsavedChanged);
}

std::optional<QString> MeetingNotesController::storageNotice() const
{
    if (m_isAudioUnsaved) {
        return audioUnsavedMessage;
    }
    if (!m_waitingMeetingIDs.isEmpty()) {
        return waitingForRoomMessage;
    }
    return std::nullopt;
}

void MeetingNotesController::setModelContext(ModelContext* context)
{
    if (context == m_modelContext) {
        return;
    }
    if (m_modelContext) {
        m_modelContext->disconnect(this);
    }
    m_modelContext = context;
    if (!context) {
        return;
    }
    // Any feature's save stores the meetings' waiting changes with its own,
    // and any feature's failed save takes them back with its own.
    connect(context, &ModelContext::didSave, this, [this] { settleUnsavedMeetings(); });
    connect(context, &ModelContext::didRollback, this, [this] { reassignUnsavedMeetings(); });
}

void MeetingNotesController::setReadyMeeting(const std::optional<QUuid>& meetingID,
                                             const std::optional<MeetingState>& state)
{
    if (meetingID == m_readyMeetingID && state == m_readyMeetingState) {
        return;
    }
    m_readyMeetingID = meetingID;
    m_readyMeetingState = state;
    emit readyMeetingChanged();
}

bool MeetingNotesController::saveContext()
{
    if (saveContextQuietly()) {
        return true;
    }
    setErrorMessage(saveFailedMessage);
    return false;
}

bool MeetingNotesController::saveContextQuietly()
{
    if (!m_modelContext) {
        return true;
    }
    if (m_modelContext->save()) {
        // A save that had nothing to write says nothing: what waited is
        // stored all the same.
        settleUnsavedMeetings();
        return true;
    }
    m_modelContext->rollback();
    // The changes shown but not yet stored stay shown.
    reassignUnsavedMeetings();
    return false;
}

// MARK: - Call detection, the call prompt and the auto-stop

void MeetingNotesController::updateCallDetection()
{
    if (!m_engine) {
        return;
    }
    const MeetingNotesPreferences& settings = *m_preferences;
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
    m_isDetecting = false;
    if (m_engine) {
        m_engine->callDetector->stopMonitoring();
    }
    m_activeCallApps.clear();
    m_dismissedPromptBundleIDs.clear();
    m_callEndTask.cancel();
}

void MeetingNotesController::handleCallDetectionEvent(const CallDetectionEvent& event)
{
    const QSet<QString> enabled = m_preferences->enabledCallAppBundleIDs();
    QSet<CallApp> active;
    QSet<QString> activeIDs;
    for (const CallApp& app : event.activeCallApps) {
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

    m_activeCallApps = active;
    m_dismissedPromptBundleIDs.intersect(activeIDs);

    if (!m_recording) {
        if (m_pendingCallPrompt && !activeIDs.contains(m_pendingCallPrompt->bundleIdentifier)) {
            // The call ended before anyone answered: withdrawn, not declined.
            clearPendingCallPrompt();
            reportStateChange();
        }
        if (m_preferences->suggestsOnCallStart() && !m_pendingCallPrompt) {
            std::erase_if(newApps,
                          [&](const CallApp& app) { return m_dismissedPromptBundleIDs.contains(app.bundleIdentifier); });
            if (!newApps.empty()) {
                showCallPrompt(*std::min_element(newApps.cbegin(), newApps.cend(), offeredBefore));
            }
        }
    }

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
    m_promptDismissTask.cancel();
    reportStateChange();
}

void MeetingNotesController::scheduleCallPromptDismissal()
{
    if (!m_pendingCallPrompt || m_promptDismissTask.isPresent()) {
        return;
    }
    m_promptDismissTask.start(promptDuration,
                              [weak = QPointer<MeetingNotesController>(this), offered = *m_pendingCallPrompt] {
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
    m_dismissedPromptBundleIDs.insert(m_pendingCallPrompt->bundleIdentifier);
    clearPendingCallPrompt();
    reportStateChange();
}

void MeetingNotesController::clearPendingCallPrompt()
{
    m_promptDismissTask.cancel();
    setPendingCallPrompt(std::nullopt);
}

void MeetingNotesController::scheduleAutoStop(const QUuid& meetingID)
{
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
    if (sourceAppName) {
        return *sourceAppName + QStringLiteral(" call \u00B7 ") + time;
    }
    return QStringLiteral("Meeting \u00B7 ") + time;
}

void MeetingNotesController::startRecording(const std::optional<CallApp>& app)
{
    if (!m_engine || !m_preferences->isEnabled() || m_recording || !m_modelContext) {
        return;
    }

    std::optional<CallApp> source = app;
    if (!source && !m_activeCallApps.isEmpty()) {
        source = *std::min_element(m_activeCallApps.cbegin(), m_activeCallApps.cend(), offeredBefore);
    }

    refreshPermissions();
    if (m_microphonePermission != MeetingPermissionState::granted) {
        setErrorMessage(m_microphonePermission == MeetingPermissionState::noAudioServer ? noAudioServerMessage
                                                                                        : microphoneRequiredMessage);
        return;
    }

    const QDateTime startedAt = m_now();
    const std::optional<QString> sourceName = source ? std::optional(source->displayName) : std::nullopt;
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
    std::shared_ptr<MeetingRecordingSession> session = std::exchange(m_session, nullptr);
    std::shared_ptr<Meeting> meeting = std::exchange(m_activeMeeting, nullptr);
    setRecording(std::nullopt);
    stopTicker();
    // A call that ended while the capture started left its auto-stop here;
    // kept, it would hold off the auto-stop of the next recording.
    m_callEndTask.cancel();

    meeting->endedAt = m_now();
    setErrorMessage(recordingStartFailedPrefix + error.description());
    markFailed(*meeting, error.description());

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
    const double whole = std::trunc(seconds);
    const qint64 elapsed = whole >= 1 ? static_cast<qint64>(whole) : 0;

    const qsizetype widthBefore = formatMeetingElapsedTime(static_cast<double>(m_elapsedSeconds)).size();
    setElapsedSeconds(elapsed);
    setAudioUnsaved(m_session && m_session->isLosingAudio());
    // The notch sizes its recording wing by the text: it follows only when
    // the text changes its length (once, at the first hour).
    if (formatMeetingElapsedTime(static_cast<double>(elapsed)).size() != widthBefore) {
        reportStateChange();
    }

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
    setAudioUnsaved(false);
}

bool MeetingNotesController::addJot(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (!m_recording || !m_activeMeeting || trimmed.isEmpty()) {
        return false;
    }
    const double offset = secondsBetween(m_recording->startedAt, m_now());
    std::vector<MeetingJot> jots = m_activeMeeting->jots();
    jots.push_back(MeetingJot{trimmed, offset});
    if (!m_activeMeeting->setJots(jots)) {
        m_activeMeeting->jotsData = QByteArray();
    }
    // On a full disk the jot stays in the meeting and is saved with it.
    if (!saveMeeting(*m_activeMeeting)) {
        setErrorMessage(jotWaitingMessage);
    }
    if (m_recording) {
        ++m_recording->jotCount;
        emit recordingChanged();
    }
    return true;
}

MeetingNotesController::StoppedRecording MeetingNotesController::endRecordingAsStopped()
{
    StoppedRecording stopped{std::exchange(m_session, nullptr), std::exchange(m_activeMeeting, nullptr),
                             m_recording->meetingID};
    setRecording(std::nullopt);
    stopTicker();
    m_callEndTask.cancel();

    Meeting& meeting = *stopped.meeting;
    meeting.endedAt = m_now();
    setState(meeting, MeetingState::finishingTranscript);
    // Nothing to try again: the recording has stopped either way. A failed
    // save leaves the meeting showing its end, not "recording" with a
    // duration that grows with the clock; the transcript's save stores it,
    // or the next launch finds it recording and recovers it alike.
    saveEnding(meeting);
    reportStateChange();
    return stopped;
}

void MeetingNotesController::stopRecording()
{
    if (!m_recording || !m_activeMeeting || !m_session) {
        return;
    }
    StoppedRecording stopped = endRecordingAsStopped();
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

    // The session's finish closes the files before it answers, so they are
    // complete whatever happens after. A transcript it answers holds all
    // their audio: it is saved, and the audio goes with it. A live
    // transcript that missed audio fails instead, and the files stay.
    QEventLoop waiting;
    const auto answered = std::make_shared<bool>(false);
    stopped.session->finish([weak = QPointer<MeetingNotesController>(this), meeting = stopped.meeting, answered,
                             loop = QPointer<QEventLoop>(&waiting)](MeetingRecordingSession::FinishResult finished) {
        *answered = true;
        if (weak && finished && !weak->abandonIfGone(*meeting)) {
            storeSegments(*meeting, *finished);
            weak->completeTranscript(meeting, {});
        }
        if (loop) {
            loop->quit();
        }
    });
    QTimer::singleShot(deadline, &waiting, &QEventLoop::quit);
    if (!*answered) {
        waiting.exec();
    }
}

// MARK: - Transcript and notes

bool MeetingNotesController::abandonIfGone(const Meeting& meeting)
{
    if (!meeting.isDeleted() && (!m_modelContext || meeting.modelContext() == m_modelContext)) {
        return false;
    }
    // Nothing is assigned or saved for it any more; audio the capture wrote
    // late has no meeting to belong to.
    Meeting::deleteRecordingDirectory(meeting.id);
    return true;
}

void MeetingNotesController::storeSegments(Meeting& meeting, const std::vector<TranscriptSegment>& segments)
{
    if (!meeting.setSegments(segments)) {
        meeting.segmentsData = QByteArray();
    }
}

void MeetingNotesController::finishRecording(std::shared_ptr<MeetingRecordingSession> session,
                                             std::shared_ptr<Meeting> meeting, const QUuid& meetingID,
                                             std::function<void()> done)
{
    const QPointer<MeetingNotesController> weak(this);
    session->finish([weak, meeting, meetingID, done](MeetingRecordingSession::FinishResult finished) {
        if (!weak) {
            return;
        }
        if (weak->abandonIfGone(*meeting)) {
            finish(done);
            return;
        }
        if (finished) {
            storeSegments(*meeting, *finished);
            weak->completeTranscript(meeting, done);
            return;
        }
        // The live transcript failed: read the saved files instead.
        weak->transcribeSavedAudio(meeting, meetingID, transcriptionFailedReason, done);
    });
}

void MeetingNotesController::transcribeSavedAudio(std::shared_ptr<Meeting> meeting, const QUuid& meetingID,
                                                  const QString& failureReason, std::function<void()> done)
{
    // Without an engine nothing can read the files: the meeting keeps its
    // audio, its state and any transcript, for a launch that can.
    if (!m_engine) {
        finish(done);
        return;
    }
    m_engine->transcription->transcribeRecordedAudio(
        audioFolder(meetingID),
        [weak = QPointer<MeetingNotesController>(this), meeting, meetingID, failureReason,
         done](MeetingTranscriptionProviding::SegmentsResult transcribed) {
            if (!weak) {
                return;
            }
            if (weak->abandonIfGone(*meeting)) {
                finish(done);
                return;
            }
            if (!transcribed) {
                // The audio stays: it goes only with a transcript made from it.
                const QString why = transcribed.error().description();
                weak->markFailed(*meeting, why.isEmpty() ? failureReason : failureReason + u' ' + why);
                finish(done);
                return;
            }
            storeSegments(*meeting, *transcribed);
            weak->completeTranscript(meeting, done);
        });
}

void MeetingNotesController::completeTranscript(std::shared_ptr<Meeting> meeting, std::function<void()> done)
{
    // A transcript that could not be saved keeps its audio and its state
    // ("finishingTranscript"): the next launch takes it up again.
    if (!saveTranscriptAndDiscardAudio(*meeting)) {
        finish(done);
        return;
    }
    generateNotes(std::move(meeting), std::move(done));
}

bool MeetingNotesController::saveTranscriptAndDiscardAudio(Meeting& meeting)
{
    // A transcript the store cannot take yet is kept with the meeting:
    // once stored, its audio goes and the notes follow. Transcribing the
    // files then would lose what the capture could not write.
    if (!saveEnding(meeting, AfterSave::completeTranscript)) {
        return false;
    }
    // The audio exists only until its transcript is saved.
    Meeting::deleteRecordingDirectory(meeting.id);
    return true;
}

void MeetingNotesController::generateNotes(std::shared_ptr<Meeting> meeting, std::function<void()> done)
{
    if (!m_engine) {
        finish(done);
        return;
    }
    std::vector<TranscriptSegment> segments = meeting->segments();
    std::vector<MeetingJot> jots = meeting->jots();
    if (segments.empty() && jots.empty()) {
        setState(*meeting, MeetingState::transcriptOnly);
        meeting->failureReason = noSpeechReason;
        publishReady(*meeting);
        finish(done);
        return;
    }

    const MeetingNotesModelAvailability availability = m_engine->notesGenerator->availability();
    setNotesModelAvailability(availability);
    if (const auto& reason = availability.unavailableReason()) {
        setState(*meeting, MeetingState::transcriptOnly);
        meeting->failureReason = *reason;
        publishReady(*meeting);
        finish(done);
        return;
    }

    setState(*meeting, MeetingState::generatingNotes);
    meeting->failureReason = std::nullopt;
    // The result is saved when it is published; until then a failed save
    // waits with the meeting.
    saveEnding(*meeting);
    reportStateChange();

    m_engine->notesGenerator->generate(
        std::move(segments), std::move(jots),
        [weak = QPointer<MeetingNotesController>(this), meeting, done](MeetingNotesGenerating::Result generated) {
            if (!weak) {
                return;
            }
            if (weak->abandonIfGone(*meeting)) {
                finish(done);
                return;
            }
            if (generated) {
                meeting->setNotes(*generated);
                // A title the user gave the meeting is never replaced.
                const QString title = generated->title.value_or(QString()).trimmed();
                if (!title.isEmpty()
                    && meeting->title.get() == defaultTitle(meeting->sourceAppName, meeting->startedAt)) {
                    meeting->title = title;
                }
                setState(*meeting, MeetingState::ready);
            } else {
                // Notes of an earlier generation stay.
                setState(*meeting, MeetingState::transcriptOnly);
                meeting->failureReason = notesFailedReason;
            }
            weak->publishReady(*meeting);
            finish(done);
        });
}

void MeetingNotesController::markFailed(Meeting& meeting, const QString& reason)
{
    setState(meeting, MeetingState::failed);
    meeting.failureReason = reason;
    saveEnding(meeting);
    reportStateChange();
}

void MeetingNotesController::publishReady(Meeting& meeting)
{
    // Not ready while the store cannot take it: it becomes the ready
    // meeting once stored.
    if (saveEnding(meeting, AfterSave::publish)) {
        setReadyMeeting(meeting.id.get(), meeting.state());
    }
    reportStateChange();
}

bool MeetingNotesController::saveEnding(Meeting& meeting, AfterSave then)
{
    return saveMeeting(meeting, then);
}

MeetingNotesController::MeetingValues MeetingNotesController::MeetingValues::of(const Meeting& meeting)
{
    return {meeting.endedAt,  meeting.stateRawValue, meeting.failureReason, meeting.segmentsData,
            meeting.jotsData, meeting.notesData,     meeting.title};
}

void MeetingNotesController::MeetingValues::assign(Meeting& meeting) const
{
    meeting.endedAt = endedAt;
    meeting.stateRawValue = stateRawValue;
    meeting.failureReason = failureReason;
    meeting.segmentsData = segmentsData;
    meeting.jotsData = jotsData;
    meeting.notesData = notesData;
    meeting.title = title;
}

bool MeetingNotesController::saveMeeting(Meeting& meeting, AfterSave then)
{
    // Taken before the save: a failed one rolls the meeting back as last
    // stored, perhaps "recording" without an end, whose duration would grow
    // with the clock, and without its transcript or jots.
    const MeetingValues shown = MeetingValues::of(meeting);
    if (saveContextQuietly()) {
        return true;
    }
    const QUuid meetingID = meeting.id;
    auto unsaved = std::find_if(m_unsavedMeetings.begin(), m_unsavedMeetings.end(),
                                [&](const UnsavedMeeting& waiting) { return waiting.meetingID == meetingID; });
    if (unsaved == m_unsavedMeetings.end()) {
        m_unsavedMeetings.push_back({meetingID, shown, then});
    } else {
        unsaved->values = shown;
        // A later step of the same meeting replaces what was to follow; a
        // plain save of it keeps that.
        if (then != AfterSave::nothing) {
            unsaved->then = then;
        }
    }
    reassignUnsavedMeetings();
    updateWaitingMeetings();
    m_unsavedEndTask.start(unsavedEndRetryDelay, [this] { saveUnsavedMeetings(); });
    return false;
}

void MeetingNotesController::reassignUnsavedMeetings()
{
    for (const UnsavedMeeting& unsaved : m_unsavedMeetings) {
        if (m_activeMeeting && m_activeMeeting->id.get() == unsaved.meetingID) {
            unsaved.values.assign(*m_activeMeeting);
        } else if (const auto meeting = fetchMeeting(m_modelContext, unsaved.meetingID)) {
            unsaved.values.assign(*meeting);
        }
    }
}

void MeetingNotesController::saveUnsavedMeetings()
{
    if (m_unsavedMeetings.empty()) {
        return;
    }
    if (!saveContextQuietly()) {
        m_unsavedEndTask.start(unsavedEndRetryDelay, [this] { saveUnsavedMeetings(); });
    }
}

void MeetingNotesController::settleUnsavedMeetings()
{
    if (m_unsavedMeetings.empty()) {
        return;
    }
    // Every change of the context went into that save: what waited is stored.
    const std::vector<UnsavedMeeting> stored = std::exchange(m_unsavedMeetings, {});
    m_unsavedEndTask.cancel();
    if (m_errorMessage == std::optional(jotWaitingMessage)) {
        setErrorMessage(std::nullopt);
    }
    updateWaitingMeetings();
    // After the save has returned: what follows saves again.
    for (const UnsavedMeeting& unsaved : stored) {
        if (unsaved.then == AfterSave::nothing) {
            continue;
        }
        const auto meeting = fetchMeeting(m_modelContext, unsaved.meetingID);
        if (!meeting) {
            continue;
        }
        QTimer::singleShot(0, this, [this, meeting, then = unsaved.then] {
            if (abandonIfGone(*meeting)) {
                return;
            }
            switch (then) {
            case AfterSave::nothing:
                break;
            case AfterSave::completeTranscript:
                Meeting::deleteRecordingDirectory(meeting->id);
                generateNotes(meeting);
                break;
            case AfterSave::publish:
                setReadyMeeting(meeting->id.get(), meeting->state());
                reportStateChange();
                break;
            }
        });
    }
}

void MeetingNotesController::updateWaitingMeetings()
{
    QSet<QUuid> waiting;
    for (const UnsavedMeeting& unsaved : m_unsavedMeetings) {
        // The recording's own changes wait while it goes on; its views say so.
        if (!m_recording || m_recording->meetingID != unsaved.meetingID) {
            waiting.insert(unsaved.meetingID);
        }
    }
    if (waiting == m_waitingMeetingIDs) {
        return;
    }
    m_waitingMeetingIDs = std::move(waiting);
    emit waitingMeetingsChanged();
}

void MeetingNotesController::regenerateNotes(std::shared_ptr<Meeting> meeting)
{
    if (!m_engine || !meeting) {
        return;
    }
    switch (meeting->state()) {
    case MeetingState::recording:
    case MeetingState::finishingTranscript:
    case MeetingState::generatingNotes:
        return;
    case MeetingState::ready:
    case MeetingState::transcriptOnly:
    case MeetingState::failed:
        break;
    }
    if (meeting->segments().empty() && meeting->jots().empty()) {
        return;
    }
    // Without the model, generating would only swap the meeting's state and
    // reason for the model's, and a ready meeting would lose its state.
    refreshNotesModelAvailability();
    if (!m_notesModelAvailability->isAvailable()) {
        return;
    }
    QTimer::singleShot(0, this, [this, meeting = std::move(meeting)] {
        if (abandonIfGone(*meeting)) {
            return;
        }
        refreshNotesModelAvailability();
        if (m_notesModelAvailability->isAvailable()) {
            generateNotes(meeting);
        }
    });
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
    const auto folder = Meeting::recordingDirectory(meetingID);
    if (!folder) {
        return std::nullopt;
    }
    std::optional<QDateTime> latest;
    for (const char* name : {"me.caf", "them.caf"}) {
        const QFileInfo file(QDir(*folder).filePath(QString::fromLatin1(name)));
        if (!file.exists()) {
            continue;
        }
        const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
        if (modified.isValid() && (!latest || modified > *latest)) {
            latest = modified.toUTC();
        }
    }
    return latest;
}

void MeetingNotesController::recoverInterruptedMeetings()
{
    if (!m_modelContext) {
        return;
    }
    auto fetched = m_modelContext->fetch<Meeting>();
    const std::vector<std::shared_ptr<Meeting>> meetings =
        fetched ? std::move(*fetched) : std::vector<std::shared_ptr<Meeting>>{};

    // What the scan assigns and its final save must store.
    struct Assigned {
        std::shared_ptr<Meeting> meeting;
        QDateTime endedAt;
        bool transcribes = false;
    };
    std::vector<Assigned> assigned;

    const QPointer<MeetingNotesController> weak(this);
    for (const std::shared_ptr<Meeting>& meeting : meetings) {
        const QString& state = meeting->stateRawValue.get();
        // A meeting failed for an unsaved end may have been stored so by a
        // later save: it is unfinished work too.
        const bool unsavedEnd = state == rawValue(MeetingState::failed)
                                && meeting->failureReason.get() == std::optional(unsavedEndReason);
        if (state != rawValue(MeetingState::recording) && state != rawValue(MeetingState::finishingTranscript)
            && state != rawValue(MeetingState::generatingNotes) && !unsavedEnd) {
            continue;
        }
        const QUuid meetingID = meeting->id;
        // The audio was last written when the capture stopped.
        std::optional<QDateTime> endedAt = meeting->endedAt.get();
        if (!endedAt) {
            endedAt = latestAudioModificationDate(meetingID);
        }
        if (!endedAt) {
            endedAt = meeting->startedAt.get();
        }
        meeting->endedAt = endedAt;

        if (Meeting::hasRecordedAudio(meetingID)) {
            setState(*meeting, MeetingState::finishingTranscript);
            assigned.push_back({meeting, *endedAt, true});
            // After the scan has returned, and so after its save.
            QTimer::singleShot(0, this, [weak, meeting] {
                if (weak && !weak->abandonIfGone(*meeting)) {
                    weak->transcribeInterruptedMeeting(meeting);
                }
            });
        } else if (!meeting->segments().empty() || !meeting->jots().empty()) {
            assigned.push_back({meeting, *endedAt, false});
            QTimer::singleShot(0, this, [weak, meeting] {
                if (weak && !weak->abandonIfGone(*meeting)) {
                    weak->generateNotes(meeting);
                }
            });
        } else {
            assigned.push_back({meeting, *endedAt, false});
            markFailed(*meeting, interruptedWithoutAudioReason);
        }
    }

    if (!saveContext()) {
        // The rollback discarded the end dates and states: put them back, so
        // the saves of the work that follows store them.
        for (const Assigned& entry : assigned) {
            entry.meeting->endedAt = entry.endedAt;
            if (entry.transcribes) {
                setState(*entry.meeting, MeetingState::finishingTranscript);
            }
        }
    }
}

void MeetingNotesController::transcribeInterruptedMeeting(std::shared_ptr<Meeting> meeting, std::function<void()> done)
{
    const QUuid meetingID = meeting->id;
    transcribeSavedAudio(std::move(meeting), meetingID, interruptedTranscriptionFailedReason, std::move(done));
}

// MARK: - Settings, permissions and the speech model

void MeetingNotesController::enableMeetingNotes(std::function<void()> done)
{
    if (!m_engine) {
        finish(done);
        return;
    }
    m_preferences->setEnabled(true);
    setPreparing(true);

    const QPointer<MeetingNotesController> weak(this);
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
        weak->updateCallDetection();
        weak->reportStateChange();
        weak->setPreparing(false);
        finish(done);
    });
}

void MeetingNotesController::disableMeetingNotes()
{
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
    setMicrophonePermission(permissionState(m_captureAuthorization->audioAuthorizationStatus()));
    setSystemAudioPermission(m_engine->permissions->systemAudioPermission());
}

void MeetingNotesController::requestMicrophoneAccess(std::function<void()> done)
{
    if (!m_engine) {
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
        weak->setErrorMessage(installed ? std::nullopt : std::optional(speechModelDownloadFailedMessage));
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
    const bool withdrawsPrompt = !suggests && m_pendingCallPrompt.has_value();
    if (!suggests) {
        clearPendingCallPrompt();
    }
    updateCallDetection();
    // The notch would otherwise keep showing a prompt that no longer exists.
    if (withdrawsPrompt) {
        reportStateChange();
    }
}

void MeetingNotesController::setCallApp(const QString& bundleID, bool isEnabled)
{
    m_preferences->setCallAppDisabled(bundleID, !isEnabled);
    if (m_isDetecting) {
        stopCallDetection();
        updateCallDetection();
    }
}

// MARK: - Meetings

void MeetingNotesController::reviewMeeting(const std::optional<QUuid>& meetingID)
{
    setRequestedMeetingID(meetingID);
    ++m_meetingReviewRequest;
    emit meetingReviewRequestChanged();
    if (meetingID == m_readyMeetingID) {
        setReadyMeeting(std::nullopt, std::nullopt);
        reportStateChange();
    }
}

void MeetingNotesController::renameMeeting(Meeting& meeting, const QString& title)
{
    const QString trimmed = title.trimmed();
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
    const QUuid meetingID = meeting->id;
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
        deleted.push_back(meeting->id);
        m_modelContext->remove(meeting);
    }
    if (!saveContext()) {
        return;
    }
    std::optional<QString> leftover;
    for (const QUuid& meetingID : deleted) {
        auto problem = Meeting::deleteRecordingDirectory(meetingID);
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
    const QString text = owner ? task + QStringLiteral(" (") + *owner + QStringLiteral(")") : task;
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
