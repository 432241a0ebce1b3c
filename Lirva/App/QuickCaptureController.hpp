#pragma once

#include "App/MainThreadTask.hpp"
#include "App/WallClock.hpp"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace lirva {

class InboxModel;
class MeetingNotesController;
class PreviousApplicationRestorer;

/// Where an open quick capture lives.
enum class QuickCaptureDestination { notch, mainWindow };

/// Quick capture from end to end: where the field opens (in the notch, or
/// on the main window's Inbox page when the notch has no screen), where a
/// submitted text goes (a jot of the meeting being recorded, or the inbox),
/// the confirmation and its time, and the keyboard's return to the
/// application that was in front. Also files a meeting's action items in
/// the inbox.
///
/// Main thread only. Work it defers does nothing once it is gone.
class QuickCaptureController : public QObject {
    Q_OBJECT

public:
    /// What quick capture works with; every callback must be set.
    struct Collaborators {
        InboxModel& inbox;
        MeetingNotesController& meetings;
        PreviousApplicationRestorer& previousApplication;
        WallClock now;
        /// The notch panel has a screen to open the capture on.
        std::function<bool()> canOpenInNotch;
        /// Undoes a hiding of the application.
        std::function<void()> revealIfHidden;
        /// Shows the main window and brings the application forward.
        std::function<void()> showMainWindow;
        /// Ends Apple Music's poll loop while the capture is open.
        std::function<void()> stopAppleMusicPolling;
        /// Brings Apple Music's poll loop in line, reading it at once with true.
        std::function<void(bool refreshNow)> updateAppleMusicPolling;
        /// A text field of the notch holds the keyboard, or no longer.
        std::function<void(bool active)> setTextEntryActive;
        /// The expanded notch closes its tab.
        std::function<void()> clearSelectedTab;
        /// What the notch shows may have changed.
        std::function<void()> refreshNotchPresentation;
        /// A pending collapse of the notch after the pointer left is dropped.
        std::function<void()> cancelHoverCollapse;
    };

    /// `savedDuration` is how long the confirmation shows, in seconds.
    QuickCaptureController(Collaborators collaborators, double savedDuration, QObject* parent = nullptr);

    const std::optional<QuickCaptureDestination>& destination() const { return m_destination; }
    bool isCaptureSaved() const { return m_isCaptureSaved; }
    const QString& savedMessage() const { return m_savedMessage; }
    bool showsSavedInNotch() const { return m_showsSavedInNotch; }
    double savedDuration() const { return m_savedDuration; }
    /// The capture field's meeting chip: while a meeting records, a capture
    /// goes to the meeting.
    bool targetsMeeting() const { return m_targetsMeeting; }
    void setTargetsMeeting(bool value);

    /// The hot key: opens the capture on a later turn of the event loop.
    void handleGlobalShortcut();
    /// Opens the capture in the notch, or on the main window without a
    /// screen for the notch.
    void show();
    /// Files the draft; false leaves the capture open.
    bool submit(const QDateTime& now);
    /// Closes the capture and discards its draft.
    void cancel();
    /// Closes a capture open in the notch and discards its draft; answers
    /// whether one was open there. A capture in the main window stays.
    bool closeNotchCapture();
    /// Shows the confirmation for its time, in the notch or on the Inbox page.
    void showSaved(bool inNotch);
    void clearSaved();

    /// Files a meeting's action item as an inbox to-do.
    bool addMeetingActionItemToInbox(const QString& text);

signals:
    void destinationChanged();
    void captureSavedChanged();
    void targetsMeetingChanged();

private:
    void discardDraft();
    /// The capture has been filed or cancelled: the notch closes and the
    /// keyboard goes back.
    void finish();
    void setDestination(const std::optional<QuickCaptureDestination>& value);
    void setSavedState(bool saved, bool inNotch);

    Collaborators m_collaborators;
    double m_savedDuration = 1.2;
    std::optional<QuickCaptureDestination> m_destination;
    bool m_isCaptureSaved = false;
    bool m_showsSavedInNotch = false;
    QString m_savedMessage = QStringLiteral("Saved to Inbox");
    bool m_targetsMeeting = true;
    MainThreadTask m_savedTask;
};

}  // namespace lirva
