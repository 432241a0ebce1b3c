#include "Meetings/MeetingNotesController.hpp"

#include "App/ObservedValue.hpp"
#include "Meetings/Capture/PulseAudioCaptureDeviceAuthorization.hpp"
#include "Meetings/Meeting.hpp"
#include "ObjectStore/ModelContext.hpp"

#include <QPointer>

#include <algorithm>
#include <tuple>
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

}  // namespace

const QString MeetingNotesController::saveFailedMessage = QStringLiteral("Lirva couldn't save the meeting. Try again.");
const QString MeetingNotesController::speechModelEnableFailedMessage =
    QStringLiteral("The speech model couldn't be downloaded. Try again from Settings.");
const QString MeetingNotesController::speechModelDownloadFailedMessage =
    QStringLiteral("The speech model couldn't be downloaded. Check your connection and try again.");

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
    , m_now(environment.now ? std::move(environment.now) : systemWallClock())
    , m_captureAuthorization(environment.captureAuthorization
                                 ? std::move(environment.captureAuthorization)
                                 : std::make_shared<PulseAudioCaptureDeviceAuthorization>())
{
    if (m_engine && m_engine->callDetector) {
        m_engine->callDetector->onEvent = [weak = QPointer<MeetingNotesController>(this)](
                                              const CallDetectionEvent& event) {
            if (weak) {
                weak->handleCallDetectionEvent(event);
            }
        };
    }
}

MeetingNotesController::~MeetingNotesController()
{
    // The detector may outlive this controller; it reports to nobody then.
    if (m_engine && m_engine->callDetector) {
        m_engine->callDetector->onEvent = nullptr;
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

bool MeetingNotesController::saveContext()
{
    if (!m_modelContext) {
        return true;
    }
    if (m_modelContext->save()) {
        return true;
    }
    m_modelContext->rollback();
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
        if (weak && weak->m_recording && weak->m_recording->meetingID == meetingID) {
            weak->m_callEndTask.cancel();
            weak->stopRecording();
        }
    });
}

// MARK: - Recording

bool MeetingNotesController::addJot(const QString&)
{
    // A jot belongs to a running recording, and nothing records yet.
    return false;
}

void MeetingNotesController::startRecording(const std::optional<CallApp>&)
{
    // Recording arrives with the session life cycle; until then nothing starts.
}

void MeetingNotesController::stopRecording()
{
    // Only a recording with its session and its record can be stopped, and
    // none is made yet.
    if (!m_recording || !m_activeMeeting || !m_session) {
        return;
    }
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
        const bool hadReady = m_readyMeetingID.has_value() || m_readyMeetingState.has_value();
        m_readyMeetingID.reset();
        m_readyMeetingState.reset();
        if (hadReady) {
            emit readyMeetingChanged();
        }
        reportStateChange();
    }
}

void MeetingNotesController::recoverInterruptedMeetings()
{
    // Taking up unfinished meetings comes with the recording life cycle.
}

}  // namespace lirva
