#pragma once

#include "Meetings/ActiveMeetingRecording.hpp"
#include "Meetings/CallApp.hpp"
#include "Meetings/MeetingNotesEngine.hpp"
#include "Meetings/MeetingNotesPreferences.hpp"
#include "Meetings/MeetingState.hpp"

#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace lirva {

class ModelContext;

enum class MeetingPermissionState { notDetermined, granted, denied };

/// The meeting-notes state the notch, the menu and the window read, and the
/// meeting actions. Without an engine the feature is absent: nothing records
/// and the actions that need the engine do nothing.
class MeetingNotesController : public QObject {
    Q_OBJECT

public:
    MeetingNotesController(std::shared_ptr<MeetingNotesEngine> engine,
                           std::shared_ptr<MeetingNotesPreferences> preferences, QObject* parent = nullptr);

    const std::shared_ptr<MeetingNotesEngine>& engine() const { return m_engine; }
    MeetingNotesPreferences& preferences() { return *m_preferences; }

    ModelContext* modelContext() const { return m_modelContext; }
    void setModelContext(ModelContext* context) { m_modelContext = context; }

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

    /// Recomputes the notch; installed by the application controller.
    std::function<void()> onStateChange;
    /// Files a text as an inbox to-do; installed by the application controller.
    std::function<bool(const QString&)> addToInbox;

    virtual bool addJot(const QString& text);
    virtual void startRecording(const std::optional<CallApp>& app);
    virtual void stopRecording();
    virtual void dismissCallPrompt();
    virtual void scheduleCallPromptDismissal();
    /// Asks the main window for the Meetings page, with this meeting or the list.
    void reviewMeeting(const std::optional<QUuid>& meetingID);
    virtual void refreshPermissions();
    virtual void updateCallDetection();
    virtual void recoverInterruptedMeetings();

signals:
    void recordingChanged();
    void elapsedSecondsChanged();
    void pendingCallPromptChanged();
    void readyMeetingChanged();
    void meetingReviewRequestChanged();
    void errorMessageChanged();
    void microphonePermissionChanged();

protected:
    void reportStateChange();
    void setRecording(const std::optional<ActiveMeetingRecording>& recording);
    void setPendingCallPrompt(const std::optional<CallApp>& app);
    void setErrorMessage(const std::optional<QString>& message);

private:

    std::shared_ptr<MeetingNotesEngine> m_engine;
    std::shared_ptr<MeetingNotesPreferences> m_preferences;
    ModelContext* m_modelContext = nullptr;
    std::optional<ActiveMeetingRecording> m_recording;
    qint64 m_elapsedSeconds = 0;
    std::optional<CallApp> m_pendingCallPrompt;
    std::optional<QUuid> m_readyMeetingID;
    std::optional<MeetingState> m_readyMeetingState;
    std::optional<QUuid> m_requestedMeetingID;
    qint64 m_meetingReviewRequest = 0;
    std::optional<QString> m_errorMessage;
    MeetingPermissionState m_microphonePermission = MeetingPermissionState::notDetermined;
};

}  // namespace lirva
