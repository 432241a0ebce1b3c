#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace lirva {

class Meeting;
class MeetingFinisher;

/// Takes up, at launch, every meeting that a quit or crash left unfinished
/// in the finisher's context: it has the audio that was saved transcribed,
/// has notes written from the transcript and jots that were saved, or fails
/// the meeting when nothing was. The finisher takes each meeting the rest of
/// the way.
///
/// Main thread only. The work it starts runs after the scan has returned and
/// does nothing once the recovery is gone.
class InterruptedMeetingRecovery : public QObject {
    Q_OBJECT

public:
    // Reasons a recovered meeting carries.
    static inline const QString interruptedTranscriptionFailedReason =
        QStringLiteral("The interrupted recording couldn't be transcribed.");
    static inline const QString interruptedWithoutAudioReason =
        QStringLiteral("The recording was interrupted before any audio was saved.");
    /// Earlier versions stored a meeting whose end could not be saved as
    /// failed with this reason; it is unfinished work too.
    static inline const QString unsavedEndReason =
        QStringLiteral("Lirva couldn't save this meeting. It will be finished the next time Lirva opens.");

    /// `saveContext` saves the scan's changes, says so when that fails and
    /// answers whether it worked; without one the finisher saves them
    /// without a word.
    InterruptedMeetingRecovery(MeetingFinisher& finisher, std::function<bool()> saveContext,
                               QObject* parent = nullptr);

    /// Takes up every meeting left recording, finishing its transcript or
    /// generating its notes (or failed for an unsaved end); nothing without
    /// a context.
    void recoverInterruptedMeetings();
    /// The newest modification date of the meeting's audio files: when the
    /// capture last wrote them.
    static std::optional<QDateTime> latestAudioModificationDate(const QUuid& meetingID);
    /// Transcribes the saved audio of an interrupted meeting and finishes it.
    void transcribeInterruptedMeeting(std::shared_ptr<Meeting> meeting, std::function<void()> done = {});

private:
    MeetingFinisher& m_finisher;
    std::function<bool()> m_saveContext;
};

}  // namespace lirva
