#include "Meetings/MeetingNotesController.hpp"

namespace lirva {

MeetingNotesController::MeetingNotesController(std::shared_ptr<MeetingNotesEngine> engine,
                                               std::shared_ptr<MeetingNotesPreferences> preferences, QObject* parent)
    : QObject(parent)
    , m_engine(std::move(engine))
    , m_preferences(std::move(preferences))
{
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
    if (!m_recording && m_elapsedSeconds != 0) {
        m_elapsedSeconds = 0;
        emit elapsedSecondsChanged();
    }
    emit recordingChanged();
}

void MeetingNotesController::setPendingCallPrompt(const std::optional<CallApp>& app)
{
    if (app == m_pendingCallPrompt) {
        return;
    }
    m_pendingCallPrompt = app;
    emit pendingCallPromptChanged();
}

void MeetingNotesController::setErrorMessage(const std::optional<QString>& message)
{
    if (message == m_errorMessage) {
        return;
    }
    m_errorMessage = message;
    emit errorMessageChanged();
}

bool MeetingNotesController::addJot(const QString&)
{
    // A jot needs a running recording, which needs the engine.
    return false;
}

void MeetingNotesController::startRecording(const std::optional<CallApp>&)
{
    // Recording starts only with an engine, and none exists on this system yet.
}

void MeetingNotesController::stopRecording()
{
    if (!m_recording) {
        return;
    }
    setRecording(std::nullopt);
    reportStateChange();
}

void MeetingNotesController::dismissCallPrompt()
{
    if (!m_pendingCallPrompt) {
        return;
    }
    setPendingCallPrompt(std::nullopt);
    reportStateChange();
}

void MeetingNotesController::scheduleCallPromptDismissal()
{
    // Call prompts come from call detection, which needs the engine.
}

void MeetingNotesController::reviewMeeting(const std::optional<QUuid>& meetingID)
{
    m_requestedMeetingID = meetingID;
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

void MeetingNotesController::refreshPermissions()
{
    // Without an engine there is nothing to ask.
}

void MeetingNotesController::updateCallDetection()
{
    // Without an engine there is no call detector.
}

void MeetingNotesController::recoverInterruptedMeetings()
{
    // Recovery runs only with an engine.
}

}  // namespace lirva
